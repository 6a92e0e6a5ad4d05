// loopback_camera_program [protocol version [preview frames per second]]: the loopback camera as a
// process of its own, for runs of the whole program. It listens on 127.0.0.1, writes "port <n>" on
// its first line and "preview <n>" on its second (its control and preview ports), answers the
// reads a client makes on its way to connected (colour temperature, camera settings, rate control),
// its exposure read and its status (battery, storage module, temperatures), the state request,
// powering up and down and starting and stopping a capture, and writes "request <id>" for every
// request it receives, followed by the values of an exposure settings write or the kelvin of a colour
// temperature write, so that a run can see what the program asked for, and "connected" and
// "disconnected" as a client's control connection opens and closes ("preview connected" and
// "preview disconnected" for its preview connection). Its preview channel streams the camera's live
// picture at the given rate (10 frames a second by default): eight cameras of J2I coded parts a
// frame, each camera's block with its lens's orientation in the rig, stamped with the time, the
// camera's serial and a running counter. Lines on its standard
// input play the camera's reports: "power <0|1>" (standby or broadcasting) and
// "exposure <time us> <shift> <mode> <sensor 1> <sensor 2>" (its exposure answer); "stream stop"
// takes the preview channel away and "stream start" gives it back on the same port; "stream serial
// <serial>" (such as PC01004711) stamps the frames from then on with another camera's serial, as a
// picture of another camera than the controlled one arrives, while the control channel keeps its own.
// It ends when its standard input closes.
#include "LiveCameraFrames.h"
#include "LoopbackCamera.h"
#include "LoopbackLiveStream.h"

#include <QCoreApplication>
#include <QList>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// Bytes of each J2I coded part: small pictures cost the program little to decode, yet every camera
// shows a real one. The frame on the wire has its fixed size whatever the parts hold.
constexpr int PreviewPartBytes = 12000;
constexpr double DefaultPreviewRate = 10.0;

// The device block's model and serial number of a serial such as "PC01000042".
LiveTest::FrameSpec cameraSpec(const QString& serialNumber)
{
    LiveTest::FrameSpec spec;
    spec.model = serialNumber.startsWith(QLatin1String("PC01")) ? 2 : 1;
    spec.serial = serialNumber.mid(4).toUInt();
    return spec;
}

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// A serial such as "PC01000042": "PC", the model's two digits and six of the number.
bool isSerial(const QByteArray& text)
{
    static const QRegularExpression form(QStringLiteral("^PC0[01][0-9]{6}$"));
    return form.match(QString::fromLatin1(text)).hasMatch();
}

// "stream stop" and "stream start": the preview channel taken away and given back; "stream serial
// <serial>": the camera its frames are stamped with.
bool playStreamCommand(LoopbackLiveStream& preview, LiveTest::FrameSpec& identity, const QList<QByteArray>& words)
{
    if (words.value(0) != "stream" || words.size() < 2) {
        return false;
    }
    if (words.at(1) == "serial" && words.size() == 3 && isSerial(words.at(2))) {
        identity = cameraSpec(QString::fromLatin1(words.at(2)));
    } else if (words.size() != 2) {
        std::fprintf(stderr, "loopback_camera_program: unknown stream command \"%s\"\n", words.join(' ').constData());
    } else if (words.at(1) == "stop") {
        preview.stop();
    } else if (words.at(1) == "start") {
        if (!preview.start()) {
            std::fprintf(stderr, "loopback_camera_program: cannot listen on preview port %u again\n",
                         unsigned(preview.port()));
        }
    } else {
        std::fprintf(stderr, "loopback_camera_program: unknown stream command \"%s\"\n", words.join(' ').constData());
    }
    return true;
}

// One line of the run's input: a report of the camera. Anything else is said and ignored.
void playReport(LoopbackCamera& camera, const QList<QByteArray>& words)
{
    QList<int> values;
    for (int i = 1; i < words.size(); ++i) {
        bool ok = false;
        values.append(words.at(i).toInt(&ok));
        if (!ok) {
            std::fprintf(stderr, "loopback_camera_program: not a number in \"%s\"\n", words.join(' ').constData());
            return;
        }
    }
    const QByteArray command = words.value(0);
    if (command == "power" && values.size() == 1) {
        camera.send(LoopbackCamera::fixedMessage(CameraProtocol::MESSAGE_ID_STATE_RESPONSE,
                                                 CameraWireWriter().i32(values.at(0) ? 2 : 1).bytes()));
    } else if (command == "exposure" && values.size() == 5) {
        camera.send(
            LoopbackCamera::variantMessage(CameraProtocol::MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE,
                                           {values.at(0), values.at(1), values.at(2), values.at(3), values.at(4)}));
    } else {
        std::fprintf(stderr, "loopback_camera_program: unknown report \"%s\"\n", words.join(' ').constData());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int version = argc > 1 ? QByteArray(argv[1]).toInt() : 20;
    const double rate = argc > 2 ? QByteArray(argv[2]).toDouble() : DefaultPreviewRate;
    LoopbackCamera camera(version > 0 ? version : 20);
    LoopbackLiveStream preview(rate > 0 ? rate : DefaultPreviewRate);
    if (!camera.listen() || !preview.start()) {
        std::fprintf(stderr, "loopback_camera_program: cannot listen on 127.0.0.1\n");
        return 1;
    }
    // The camera the frames are stamped with; read and changed on this thread only, where the frame
    // maker and the input run.
    LiveTest::FrameSpec identity = cameraSpec(camera.serialNumber);
    // The parts take a few seconds to code: the channel serves frames once they are there.
    std::thread coder([&preview, &identity] {
        auto frames = std::make_shared<const LiveCameraFrames>(PreviewPartBytes);
        QMetaObject::invokeMethod(
            &preview,
            [&preview, &identity, frames] {
                if (!frames->ready()) {
                    std::fprintf(stderr, "loopback_camera_program: the preview's parts could not be coded\n");
                    return;
                }
                preview.setFrameMaker([frames, &identity](qint64 timeUs, quint32 counter) {
                    LiveTest::FrameSpec stamped = identity;
                    stamped.timeUs = timeUs;
                    stamped.counter = counter;
                    return frames->frame(stamped);
                });
            },
            Qt::QueuedConnection);
    });
    QObject::connect(&camera, &LoopbackCamera::requestReceived, &camera, [&camera](quint32 id) {
        QByteArray line = "request " + QByteArray::number(id);
        if (id == CameraProtocol::MESSAGE_ID_EXPOSURE_SETTINGS_WRITE_REQUEST) {
            for (const QVariant& value : camera.lastOf(id).payload())
                line += ' ' + QByteArray::number(value.toInt());
        } else if (id == CameraProtocol::MESSAGE_ID_COLOR_TEMPERATURE_WRITE_REQUEST) {
            line += ' ' + QByteArray::number(camera.lastOf(id).int32At(0));
        }
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
        switch (id) {
        case CameraProtocol::MESSAGE_ID_COLOR_TEMPERATURE_READ_REQUEST:
            camera.send(LoopbackCamera::fixedMessage(CameraProtocol::MESSAGE_ID_COLOR_TEMPERATURE_READ_RESPONSE,
                                                     CameraWireWriter().i32(4500).bytes()));
            break;
        case CameraProtocol::MESSAGE_ID_CAMERA_SETTINGS_READ_REQUEST:
            camera.send(LoopbackCamera::fixedMessage(
                CameraProtocol::MESSAGE_ID_CAMERA_SETTINGS_READ_RESPONSE,
                CameraWireWriter().i32(0).i32(33333).i32(40).i32(3).i32(0).i32(0).i32(0).bytes()));
            break;
        case CameraProtocol::MESSAGE_ID_RATE_CONTROL_READ_REQUEST:
            camera.send(
                camera.sizedMessage(CameraProtocol::MESSAGE_ID_RATE_CONTROL_RESPONSE,
                                    CameraWireWriter().u8(126).u8(126).u8(126).u8(126).u8(126).u8(0).u16(0).bytes()));
            break;
        case CameraProtocol::MESSAGE_ID_EXPOSURE_SETTINGS_READ_REQUEST:
            // 1/30 s set by hand, no compensation, metered over all sensors.
            camera.send(LoopbackCamera::variantMessage(CameraProtocol::MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE,
                                                       {33333, 0, 0, -1, -1}));
            break;
        // Its status: half its battery, a 512 GB module with 100 GB free, shell 38 and processor 60 °C.
        case CameraProtocol::MESSAGE_ID_BATTERY_INFO_REQUEST:
            camera.send(LoopbackCamera::batteryMessage(false, true, 50, 60));
            break;
        case CameraProtocol::MESSAGE_ID_SSD_INFO_REQUEST:
            camera.send(LoopbackCamera::storageMessage(true, 1, 100000000000ULL, 512000000000ULL, 0));
            break;
        case CameraProtocol::MESSAGE_ID_TEMPERATURE_DATA_REQUEST:
            camera.send(LoopbackCamera::temperaturesMessage(38, 60));
            break;
        // Powering, standby and captures are answered as the camera reports them; the state request
        // with standby and a ready storage module.
        case CameraProtocol::MESSAGE_ID_POWER_CAMERA_REQUEST:
            camera.send(LoopbackCamera::fixedMessage(CameraProtocol::MESSAGE_ID_POWER_CAMERA_RESPONSE, {}));
            break;
        case CameraProtocol::MESSAGE_ID_STANDBY_CAMERA_REQUEST:
            camera.send(LoopbackCamera::fixedMessage(CameraProtocol::MESSAGE_ID_STANDBY_CAMERA_RESPONSE, {}));
            break;
        case CameraProtocol::MESSAGE_ID_STATE_REQUEST:
            camera.send(LoopbackCamera::fixedMessage(CameraProtocol::MESSAGE_ID_STATE_RESPONSE,
                                                     CameraWireWriter().i32(1).bytes()));
            camera.send(LoopbackCamera::storageMessage(true, 1, 100000000000ULL, 512000000000ULL, 0));
            break;
        case CameraProtocol::MESSAGE_ID_START_CAPTURE_REQUEST:
        case CameraProtocol::MESSAGE_ID_STOP_CAPTURE_REQUEST:
            camera.send(camera.sizedMessage(
                CameraProtocol::MESSAGE_ID_CAPTURE_STATUS_RESPONSE,
                CameraWireWriter().u32(id == CameraProtocol::MESSAGE_ID_START_CAPTURE_REQUEST ? 1 : 0).u32(0).bytes()));
            break;
        default:
            break;
        }
    });
    QObject::connect(&camera, &LoopbackCamera::clientConnected, &camera, [] { say("connected"); });
    QObject::connect(&camera, &LoopbackCamera::clientDisconnected, &camera, [] { say("disconnected"); });
    QObject::connect(&preview, &LoopbackLiveStream::clientConnected, &preview, [] { say("preview connected"); });
    QObject::connect(&preview, &LoopbackLiveStream::clientDisconnected, &preview, [] { say("preview disconnected"); });
    std::printf("port %u\npreview %u\n", unsigned(camera.port()), unsigned(preview.port()));
    std::fflush(stdout);

    // The run that started it holds its input open; when that run ends, so does the camera.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input, &pending, &camera, &preview, &identity] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, int(got));
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QList<QByteArray> words = pending.left(end).simplified().split(' ');
            if (!playStreamCommand(preview, identity, words)) {
                playReport(camera, words);
            }
            pending.remove(0, end + 1);
        }
    });
    const int result = app.exec();
    coder.join();
    return result;
}
