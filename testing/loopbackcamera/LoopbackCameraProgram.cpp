// loopback_camera_program [protocol version]: the loopback camera as a process of its own, for runs
// of the whole program. It listens on 127.0.0.1, writes "port <n>" on its first line, answers the
// reads a client makes on its way to connected (colour temperature, camera settings, rate control),
// the state request, powering up and down and starting and stopping a capture, and writes
// "request <id>" for every request it receives, so that a run can see what the program asked for.
// It ends when its standard input closes.
#include "LoopbackCamera.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int version = argc > 1 ? QByteArray(argv[1]).toInt() : 20;
    LoopbackCamera camera(version > 0 ? version : 20);
    if (!camera.listen()) {
        std::fprintf(stderr, "loopback_camera_program: cannot listen on 127.0.0.1\n");
        return 1;
    }
    QObject::connect(&camera, &LoopbackCamera::requestReceived, &camera, [&camera](quint32 id) {
        std::printf("request %u\n", id);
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
            camera.send(LoopbackCamera::fixedMessage(
                CameraProtocol::MESSAGE_ID_SSD_INFO_NOTIFICATION,
                CameraWireWriter().u32(0x3).u64(1000000000000ULL).u64(500000000000ULL).zeros(32).bytes()));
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
    std::printf("port %u\n", unsigned(camera.port()));
    std::fflush(stdout);

    // The run that started it holds its input open; when that run ends, so does the camera.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
