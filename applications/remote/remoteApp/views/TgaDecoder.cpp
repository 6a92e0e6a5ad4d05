#include "TgaDecoder.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int HeaderSize = 18;
constexpr quint8 RawTrueColour = 2;
constexpr quint8 RunLengthTrueColour = 10;
// Image descriptor bits: pixels stored right to left, rows stored top down.
constexpr quint8 RightToLeft = 0x10;
constexpr quint8 TopDown = 0x20;

quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}

TgaDecoder::Result failure(const QString& error)
{
    return {QImage(), error};
}

// Stored blue, green, red (, alpha) to red, green, blue, alpha.
void storePixel(const uchar* in, int depth, uchar* out)
{
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = depth == 4 ? in[3] : 0xFF;
}

// A run's pixel stored once and then copied in doubling blocks: a run of 128 takes eight copies
// instead of 128.
void fillWithPixel(const uchar* in, int depth, uchar* out, qint64 count)
{
    storePixel(in, depth, out);
    const qint64 bytes = count * 4;
    for (qint64 filled = 4; filled < bytes;) {
        const qint64 block = std::min(filled, bytes - filled);
        std::memcpy(out + filled, out, size_t(block));
        filled += block;
    }
}

} // namespace

TgaDecoder::Result TgaDecoder::decode(const QByteArray& data, const QSize& expected)
{
    const auto* in = reinterpret_cast<const uchar*>(data.constData());
    const qint64 length = data.size();
    if (length < HeaderSize) {
        return failure(QStringLiteral("the picture is shorter than its %1-byte header").arg(HeaderSize));
    }
    const int idLength = in[0];
    const int colourMapType = in[1];
    const int imageType = in[2];
    const int colourMapLength = le16(in + 5);
    const int colourMapEntryBits = in[7];
    const int width = le16(in + 12);
    const int height = le16(in + 14);
    const int bitsPerPixel = in[16];
    const int descriptor = in[17];

    if (imageType != RawTrueColour && imageType != RunLengthTrueColour) {
        return failure(QStringLiteral("image type %1 is not a true-colour picture").arg(imageType));
    }
    if (bitsPerPixel != 24 && bitsPerPixel != 32) {
        return failure(QStringLiteral("%1 bits per pixel are not supported").arg(bitsPerPixel));
    }
    if (QSize(width, height) != expected) {
        return failure(QStringLiteral("the picture is %1 x %2, not %3 x %4")
                           .arg(width)
                           .arg(height)
                           .arg(expected.width())
                           .arg(expected.height()));
    }
    // A picture of no pixels has no rows to fill: QImage gives a null image and no scan lines.
    if (width == 0 || height == 0) {
        return failure(QStringLiteral("the picture has no pixels"));
    }
    // A colour map in a true-colour picture carries nothing we draw: skip it.
    const qint64 colourMapBytes = colourMapType == 1 ? qint64(colourMapLength) * ((colourMapEntryBits + 7) / 8) : 0;
    qint64 pos = HeaderSize + idLength + colourMapBytes;
    if (pos > length) {
        return failure(QStringLiteral("the picture ends inside its header fields"));
    }

    const int depth = bitsPerPixel / 8;
    const qint64 total = qint64(width) * height;
    // No more pixels are allocated than the rest of the input can give: a raw picture stores each
    // one, and a packet of 1 + depth bytes gives at most 128.
    if (imageType == RawTrueColour && length - pos < total * depth) {
        return failure(QStringLiteral("the picture ends after %1 of %2 pixels").arg((length - pos) / depth).arg(total));
    }
    if (imageType == RunLengthTrueColour && (length - pos) / (1 + depth) * 128 < total) {
        return failure(
            QStringLiteral("the picture's %1 bytes of packets cannot hold its %2 pixels").arg(length - pos).arg(total));
    }
    // The pixels in file order, four bytes each.
    QByteArray pixels(int(total * 4), Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(pixels.data());
    qint64 done = 0;
    if (imageType == RawTrueColour) {
        for (; done < total; ++done, pos += depth) {
            storePixel(in + pos, depth, out + done * 4);
        }
    } else {
        // Packets may run on across rows; none may run past the picture or the input.
        while (done < total) {
            if (pos >= length) {
                return failure(QStringLiteral("the picture ends after %1 of %2 pixels").arg(done).arg(total));
            }
            const uchar packet = in[pos++];
            const qint64 count = (packet & 0x7F) + 1;
            if (count > total - done) {
                return failure(QStringLiteral("a packet of %1 pixels at pixel %2 runs past the end of the picture")
                                   .arg(count)
                                   .arg(done));
            }
            const bool run = packet & 0x80;
            const qint64 needed = run ? depth : count * depth;
            if (length - pos < needed) {
                return failure(QStringLiteral("the picture ends inside the packet at pixel %1").arg(done));
            }
            if (run) {
                fillWithPixel(in + pos, depth, out + done * 4, count);
            } else {
                for (qint64 i = 0; i < count; ++i) {
                    storePixel(in + pos + i * depth, depth, out + (done + i) * 4);
                }
            }
            pos += needed;
            done += count;
        }
    }

    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull()) {
        return failure(QStringLiteral("no memory for a picture of %1 x %2").arg(width).arg(height));
    }
    const bool topDown = descriptor & TopDown;
    const bool rightToLeft = descriptor & RightToLeft;
    for (int row = 0; row < height; ++row) {
        const uchar* source = out + qint64(topDown ? row : height - 1 - row) * width * 4;
        uchar* target = image.scanLine(row);
        if (!rightToLeft) {
            std::memcpy(target, source, size_t(width) * 4);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            std::memcpy(target + x * 4, source + (width - 1 - x) * 4, 4);
        }
    }
    return {image, QString()};
}
