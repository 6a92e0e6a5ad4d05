#include "SaveFrame.h"

#include "Ticket.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// CRC-32 of the PNG chunks, eight bytes a step.
class Crc32
{
public:
    Crc32()
    {
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            }
            tables[0][n] = c;
        }
        for (quint32 n = 0; n < 256; ++n) {
            for (size_t t = 1; t < tables.size(); ++t) {
                tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xff];
            }
        }
    }
    quint32 update(quint32 crc, const uchar* data, size_t size) const
    {
        crc = ~crc;
        while (size >= 8) {
            quint32 low;
            quint32 high;
            std::memcpy(&low, data, 4);
            std::memcpy(&high, data + 4, 4);
            low = qFromLittleEndian(low) ^ crc;
            high = qFromLittleEndian(high);
            crc = tables[7][low & 0xff] ^ tables[6][(low >> 8) & 0xff] ^ tables[5][(low >> 16) & 0xff] ^
                  tables[4][low >> 24] ^ tables[3][high & 0xff] ^ tables[2][(high >> 8) & 0xff] ^
                  tables[1][(high >> 16) & 0xff] ^ tables[0][high >> 24];
            data += 8;
            size -= 8;
        }
        while (size-- > 0) {
            crc = tables[0][(crc ^ *data++) & 0xff] ^ (crc >> 8);
        }
        return ~crc;
    }

private:
    std::array<std::array<quint32, 256>, 8> tables;
};

const Crc32& crc32()
{
    static const Crc32 crc;
    return crc;
}

bool writeChunk(QIODevice& out, const char* type, const uchar* data, size_t size)
{
    uchar head[8];
    qToBigEndian(quint32(size), head);
    std::memcpy(head + 4, type, 4);
    quint32 crc = crc32().update(0, head + 4, 4);
    crc = crc32().update(crc, data, size);
    uchar tail[4];
    qToBigEndian(crc, tail);
    return out.write(reinterpret_cast<const char*>(head), 8) == 8 &&
           (size == 0 || out.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size)) &&
           out.write(reinterpret_cast<const char*>(tail), 4) == 4;
}

inline int magnitude(uchar filtered)
{
    const int v = filtered;
    return v < 128 ? v : 256 - v;
}

// The PNG filter types tried on every line, in the order ties are decided.
enum Filter
{
    Sub = 1,     // difference to the pixel on the left
    Up = 2,      // to the pixel above
    Average = 3, // to the mean of those two
    Paeth = 4,   // to whichever of left, above and above-left the gradient points at
    Filters = 4,
};

inline uchar paethPredictor(uchar a, uchar b, uchar c)
{
    const int pa = std::abs(int(b) - int(c));
    const int pb = std::abs(int(a) - int(c));
    const int pc = std::abs(int(a) + int(b) - 2 * int(c));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

#if defined(__SSE2__)
inline __m128i magnitudes(__m128i filtered, __m128i zero, __m128i colours)
{
    // The magnitude of a byte taken as signed is the smaller of it and its negation.
    return _mm_and_si128(_mm_min_epu8(filtered, _mm_sub_epi8(zero, filtered)), colours);
}

inline __m128i absolute16(__m128i v, __m128i zero)
{
    return _mm_max_epi16(v, _mm_sub_epi16(zero, v));
}

inline __m128i select(__m128i mask, __m128i whenSet, __m128i otherwise)
{
    return _mm_or_si128(_mm_and_si128(mask, whenSet), _mm_andnot_si128(mask, otherwise));
}

// The Paeth predictor of eight samples widened to 16 bits.
inline __m128i paethPredictor16(__m128i a, __m128i b, __m128i c, __m128i zero)
{
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pa = absolute16(bc, zero);
    const __m128i pb = absolute16(ac, zero);
    const __m128i pc = absolute16(_mm_add_epi16(bc, ac), zero);
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i notB = _mm_cmpgt_epi16(pb, pc);
    return select(notA, select(notB, c, b), a);
}
#endif

// One RGBX line filtered with every filter, still four bytes a pixel, into rows[filter - 1];
// answers the filter that leaves the smallest R, G and B bytes, which deflate packs best (the
// choice libpng makes for an RGB picture).
int filterLine(const uchar* line, const uchar* above, int width, uchar* const* rows)
{
    const size_t size = size_t(width) * 4;
    size_t i = 0;
    quint64 sums[Filters] = {};
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i colours = _mm_set1_epi32(0x00ffffff);
    const __m128i ones = _mm_set1_epi8(1);
    __m128i previous = zero;
    __m128i previousAbove = zero;
    __m128i totals[Filters] = {zero, zero, zero, zero};
    for (; i + 16 <= size; i += 16) {
        const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
        const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i));
        const __m128i left = _mm_or_si128(_mm_slli_si128(current, 4), _mm_srli_si128(previous, 12));
        const __m128i upLeft = _mm_or_si128(_mm_slli_si128(up, 4), _mm_srli_si128(previousAbove, 12));
        // The mean rounded down: the rounded-up one less the lost half.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(left, up), _mm_and_si128(_mm_xor_si128(left, up), ones));
        const __m128i predicted =
            _mm_packus_epi16(paethPredictor16(_mm_unpacklo_epi8(left, zero), _mm_unpacklo_epi8(up, zero),
                                              _mm_unpacklo_epi8(upLeft, zero), zero),
                             paethPredictor16(_mm_unpackhi_epi8(left, zero), _mm_unpackhi_epi8(up, zero),
                                              _mm_unpackhi_epi8(upLeft, zero), zero));
        const __m128i filtered[Filters] = {_mm_sub_epi8(current, left), _mm_sub_epi8(current, up),
                                           _mm_sub_epi8(current, mean), _mm_sub_epi8(current, predicted)};
        for (int f = 0; f < Filters; ++f) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[f] + i), filtered[f]);
            totals[f] = _mm_add_epi64(totals[f], _mm_sad_epu8(magnitudes(filtered[f], zero, colours), zero));
        }
        previous = current;
        previousAbove = up;
    }
    for (int f = 0; f < Filters; ++f) {
        sums[f] = quint64(_mm_cvtsi128_si64(totals[f])) +
                  quint64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(totals[f], totals[f])));
    }
#endif
    for (; i < size; ++i) {
        const uchar left = i >= 4 ? line[i - 4] : 0;
        const uchar upLeft = i >= 4 ? above[i - 4] : 0;
        const uchar filtered[Filters] = {uchar(line[i] - left), uchar(line[i] - above[i]),
                                         uchar(line[i] - ((int(left) + int(above[i])) >> 1)),
                                         uchar(line[i] - paethPredictor(left, above[i], upLeft))};
        for (int f = 0; f < Filters; ++f) {
            rows[f][i] = filtered[f];
            if (i % 4 != 3) {
                sums[f] += quint64(magnitude(filtered[f]));
            }
        }
    }
    int best = 0;
    for (int f = 1; f < Filters; ++f) {
        if (sums[f] < sums[best]) {
            best = f;
        }
    }
    return best + 1;
}

// The R, G and B bytes of an RGBX line. Each pixel is stored as four bytes whose last is
// overwritten by the next pixel, so out needs one byte of room past the line.
void packRgb(const uchar* rgbx, int width, uchar* out)
{
    for (int x = 0; x < width; ++x) {
        quint32 pixel;
        std::memcpy(&pixel, rgbx + size_t(x) * 4, 4);
        std::memcpy(out + size_t(x) * 3, &pixel, 4);
    }
}

} // namespace

SaveFrame::SaveFrame(std::shared_ptr<ReadableTextureFrame> savedFrame, QSemaphore* semaphore, QString timeText)
    : frame(std::move(savedFrame))
    , done(semaphore)
    , time(std::move(timeText))
{
    setAutoDelete(true);
}

QString SaveFrame::fileSafeDevice(const std::string& device)
{
    const QString text = QString::fromStdString(device);
    for (const QChar c : text) {
        if (c.unicode() > 127 || !c.isLetterOrNumber()) {
            return QString();
        }
    }
    return text;
}

QString SaveFrame::pathFor(const QString& folder, const std::string& device, int camera, const QString& time)
{
    return QStringLiteral("%1/%2_sensor%3_%4.png").arg(folder, fileSafeDevice(device), QString::number(camera), time);
}

QString SaveFrame::save(ReadableFrame& source, const QString& folder, const QString& time, QString* writtenPath)
{
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot create the folder %1").arg(folder);
    }
    const Ticket& ticket = source.ticket();
    const QString base = pathFor(folder, ticket.deviceId, ticket.sourceId, time);
    const int width = source.width();
    const int height = source.height();
    const qint64 bytesPerLine = qint64(width) * 4;
    if (width <= 0 || height <= 0 || !source.hostData() || bytesPerLine * height > qint64(source.byteSize())) {
        return QStringLiteral("the frame of %1 x %2 does not hold %3 bytes per line")
            .arg(width)
            .arg(height)
            .arg(bytesPerLine);
    }
    // An existing file is never replaced: the name gets a number instead. NewOnly makes the
    // check and the creation one step, so two saves cannot pick the same name.
    QFile file;
    QString path = base;
    for (int n = 1;; ++n) {
        file.setFileName(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            break;
        }
        if (!file.exists() || n > 9999) {
            return QStringLiteral("cannot create %1: %2").arg(path, file.errorString());
        }
        path = base.left(base.size() - 4) + QStringLiteral("_%1.png").arg(n);
    }
    qDebug() << "Save" << path;
    if (writtenPath) {
        *writtenPath = path;
    }
    // The resolution a saved QImage would carry.
    const QImage wrapped(static_cast<const uchar*>(source.hostData()), width, height, int(bytesPerLine),
                         QImage::Format_RGBX8888);
    if (!writePng(file, wrapped.constBits(), width, height, bytesPerLine, wrapped.dotsPerMeterX(),
                  wrapped.dotsPerMeterY())) {
        file.close();
        file.remove();
        return QStringLiteral("cannot write %1").arg(path);
    }
    return QString();
}

bool SaveFrame::writePng(QIODevice& out, const uchar* rgbx, int width, int height, qint64 bytesPerLine,
                         int dotsPerMeterX, int dotsPerMeterY)
{
    if (width <= 0 || height <= 0 || bytesPerLine < qint64(width) * 4) {
        return false;
    }
    const size_t lineSize = size_t(width) * 3;
    const size_t filteredSize = (lineSize + 1) * size_t(height);
    // qCompress takes the whole picture in one call, counted in int.
    if (filteredSize > size_t(INT_MAX)) {
        return false;
    }
    // One byte of room past the last line for the packing's overlapping stores; not cleared, as
    // every byte is written.
    std::unique_ptr<uchar[]> filtered(new uchar[filteredSize + 1]);
    const std::vector<uchar> zeroLine(size_t(width) * 4, 0);
    std::vector<uchar> candidates(size_t(width) * 4 * Filters);
    uchar* const rows[Filters] = {&candidates[0], &candidates[size_t(width) * 4], &candidates[size_t(width) * 8],
                                  &candidates[size_t(width) * 12]};
    for (int y = 0; y < height; ++y) {
        const uchar* line = rgbx + qint64(y) * bytesPerLine;
        const uchar* above = y > 0 ? line - bytesPerLine : zeroLine.data();
        uchar* out = filtered.get() + size_t(y) * (lineSize + 1);
        const int filter = filterLine(line, above, width, rows);
        // The filter type goes in after the packing, which overwrote it with the line before's spill.
        packRgb(rows[filter - 1], width, out + 1);
        out[0] = uchar(filter);
    }
    // zlib's default level, as QImage writes a PNG at its default quality.
    const QByteArray compressed = qCompress(filtered.get(), int(filteredSize), -1);
    // qCompress puts the input's length in front of the zlib stream.
    if (compressed.size() <= 4) {
        return false;
    }
    filtered.reset();

    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    uchar header[13];
    qToBigEndian(quint32(width), header);
    qToBigEndian(quint32(height), header + 4);
    header[8] = 8;  // bits per sample
    header[9] = 2;  // RGB
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering
    header[12] = 0; // not interlaced
    if (out.write(reinterpret_cast<const char*>(signature), 8) != 8 || !writeChunk(out, "IHDR", header, 13)) {
        return false;
    }
    if (dotsPerMeterX > 0 || dotsPerMeterY > 0) {
        uchar physical[9];
        qToBigEndian(quint32(std::max(dotsPerMeterX, 0)), physical);
        qToBigEndian(quint32(std::max(dotsPerMeterY, 0)), physical + 4);
        physical[8] = 1; // per metre
        if (!writeChunk(out, "pHYs", physical, 9)) {
            return false;
        }
    }
    return writeChunk(out, "IDAT", reinterpret_cast<const uchar*>(compressed.constData()) + 4,
                      size_t(compressed.size()) - 4) &&
           writeChunk(out, "IEND", nullptr, 0);
}

void SaveFrame::run()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString failure = save(*frame, folder, time, nullptr);
    if (!failure.isEmpty()) {
        qWarning() << "Save failed:" << failure;
    }
    done->release();
}
