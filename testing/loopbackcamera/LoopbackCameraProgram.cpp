// loopback_camera_program [protocol version]: the loopback camera as a process of its own, for runs
// of the whole program. It listens on 127.0.0.1, writes "port <n>" on its first line, answers the
// reads a client makes on its way to connected (colour temperature, camera settings, rate control)
// and of its status (battery, storage module, temperatures), and writes "request <id>" for every
// request it receives, so that a run can see what the program asked for. It ends when its standard
// input closes.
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
