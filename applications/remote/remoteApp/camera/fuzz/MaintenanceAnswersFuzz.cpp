// Any bytes as the camera's answers on the maintenance channel, read by the maintenance client as it
// reads its socket, in two arrivals cut where the first byte says.
#include "MaintenanceClient.h"

#include <QBuffer>
#include <QCoreApplication>
#include <cstdint>

namespace {

MaintenanceClient& client()
{
    static int argc = 1;
    static char name[] = "maintenance_answers_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    // Requests go out on a socket that never connected; Qt's warnings about it say nothing here.
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    (void)previous;
    static MaintenanceClient* client = [] {
        auto* made = new MaintenanceClient;
        // The end of a cycle after a reboot report runs within the input, not seconds later.
        made->setRebootDelay(0);
        return made;
    }();
    return *client;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    MaintenanceClient& reader = client();
    const QByteArray stream(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const int cut = int(qint64(stream.size()) * data[0] / 255);

    QBuffer input;
    input.buffer() = stream.left(cut);
    input.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    reader.setStreamInput(&input);
    reader.dataAvailable();
    input.buffer().append(stream.mid(cut));
    reader.dataAvailable();
    reader.setStreamInput(nullptr);
    QCoreApplication::processEvents();
    return 0;
}
