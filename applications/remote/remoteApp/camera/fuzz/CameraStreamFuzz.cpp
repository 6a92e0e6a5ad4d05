// Any bytes as the camera's control stream after the handshake, read by the control client as it
// reads its socket. The first byte picks the protocol version the handshake settled on (7, 8, 24 or
// 28: before and from the sized framing, with the calibration range and with the time-lapse answers)
// and where the stream is cut into two arrivals, so that messages split across arrivals are read too.
#include "DivraCameraClient.h"
#include "FuzzQtSupport.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

namespace {

const int Versions[] = {7, 8, 24, 28};

DivraCameraClient& client()
{
    // One client for the run: its 14 MB of frame buffers would cost most of an input's time.
    static DivraCameraClient* client = new DivraCameraClient;
    return *client;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startFuzzApplication("camera_stream_fuzz");
    dropQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    DivraCameraClient& reader = client();
    const QByteArray stream(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const int cut = int(qint64(stream.size()) * (data[0] >> 2) / 63);

    QBuffer input;
    input.buffer() = stream.left(cut);
    input.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    reader.setStreamInput(&input, Versions[data[0] & 3]);
    reader.dataAvailable();
    // An unknown message closes the connection: nothing after it arrives.
    if (input.isOpen()) {
        input.buffer().append(stream.mid(cut));
        reader.dataAvailable();
    }
    reader.setStreamInput(nullptr, reader.protocolId());

    if (reader.cameraSerialNumbers().size() != 8) {
        std::abort();
    }
    return 0;
}
