// Any bytes as the camera's answers on the maintenance channel, read by the maintenance client as it
// reads its socket, in two arrivals cut where the first byte says.
#include "FuzzQtSupport.h"
#include "MaintenanceClient.h"

#include <QBuffer>
#include <QCoreApplication>
#include <cstdint>

namespace {

MaintenanceClient& client()
{
    static MaintenanceClient* client = [] {
        auto* made = new MaintenanceClient;
        // The deadline of the reboot notice after a report of the installation passes within the input.
        made->setRebootDeadline(0);
        return made;
    }();
    return *client;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startFuzzApplication("maintenance_answers_fuzz");
    dropQtMessages();
    return 0;
}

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
