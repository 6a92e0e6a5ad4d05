// Any bytes as the headset's notice picture. The first byte picks the size the caller expects:
// the notice's own (one input in eight), or the size the header gives when it is small, so that
// damaged packets of pictures of every shape reach the pixel loops at the pace of small pictures;
// a whole notice takes a hundred times as long and runs through the same loops. A picture comes
// out whole or not at all.
#include "TgaDecoder.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

namespace {

// OculusHSWItem::NoticeSize, without the item's Qt Quick.
const QSize NoticeSize(1024, 512);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    QSize expected = NoticeSize;
    if ((data[0] & 7) != 0 && bytes.size() >= 16) {
        const int width = uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8;
        const int height = uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8;
        if (qint64(width) * height <= 256 * 256) {
            expected = QSize(width, height);
        }
    }
    const TgaDecoder::Result result = TgaDecoder::decode(bytes, expected);
    if (result.image.isNull() == result.error.isEmpty()) {
        std::abort();
    }
    if (!result.image.isNull() && result.image.size() != expected) {
        std::abort();
    }
    return 0;
}
