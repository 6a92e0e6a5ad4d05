/*
 * Moves two-component flow fields between OpenCL images, interleaved u, v float arrays on the
 * host, and files holding a short header followed by the u, v pairs. Saving reads the image back,
 * multiplies by a normalization factor, serialises into memory and optionally compresses before
 * writing. Loading runs the other way: sizes are checked before the pixel array is allocated,
 * values are divided by the factor, and the array is uploaded as an image. Host arrays come from
 * calloc and must be released with free, either by the caller or by a function told to through
 * freeBuffer.
 */
#include "FlowFiles.h"

#include "ImageFormatMapping.h"
#include "ResourceManager.h"
#include "StitcherLogging.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QtCore/qfloat16.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr float flowTag = 202021.25f;
// Tag, width and height take four bytes each; eight bytes per pixel follow, so a 3 x 2 flow makes
// 12 + 6 * 8 = 60 bytes.
constexpr qint64 headerBytes = 12;

// The extremes start at zero, so the logged range always includes zero: u values between 2 and 5
// give minu 0 and maxu 5.
struct FlowStatistics
{
    float minU = 0.0f;
    float maxU = 0.0f;
    float minV = 0.0f;
    float maxV = 0.0f;
    float maxMotion = 0.0f;

    // The running value stands first in each min and max, so a NaN component compares false and
    // leaves the extremes as they were. The motion is the vector's length: (3, 4) counts as 5.
    void add(float u, float v)
    {
        minU = std::min(minU, u);
        maxU = std::max(maxU, u);
        minV = std::min(minV, v);
        maxV = std::max(maxV, v);
        maxMotion = std::max(maxMotion, std::sqrt(u * u + v * v));
    }
    void log(const char* first, const char* second, const QString& path, size_t width, size_t height,
             float normalization) const
    {
        qCDebug(lcStitcher).noquote() << first;
        qCDebug(lcStitcher).noquote() << second;
        qCDebug(lcStitcher).noquote() << path;
        qCDebug(lcStitcher).noquote() << "w: " << width;
        qCDebug(lcStitcher).noquote() << "h: " << height;
        qCDebug(lcStitcher).noquote() << "minu: " << minU;
        qCDebug(lcStitcher).noquote() << "maxu: " << maxU;
        qCDebug(lcStitcher).noquote() << "minv: " << minV;
        qCDebug(lcStitcher).noquote() << "maxv: " << maxV;
        qCDebug(lcStitcher).noquote() << "normalization: " << normalization;
        qCDebug(lcStitcher).noquote() << "max motion: " << maxMotion;
        qCDebug(lcStitcher).noquote() << "--------------";
    }
};

} // namespace

// Fills pixels with width * height interleaved u, v pairs, so it must have room for twice that
// many floats. The format is queried first because the image may have been made with more channels
// than the flow needs.
cl_int readFlowPixels(cl_command_queue queue, cl_mem image, size_t width, size_t height, float* pixels)
{
    const cl_image_format asked{CL_RG, CL_FLOAT};
    cl_image_format made{};
    cl_int status = clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof(made), &made, nullptr);
    if (status != CL_SUCCESS) {
        return status;
    }
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    if (made.image_channel_order == CL_RG && made.image_channel_data_type == CL_FLOAT) {
        // The row pitch is two floats per pixel, and the blocking read means the array is complete
        // on return.
        return clEnqueueReadImage(queue, image, CL_TRUE, origin, region, width * 8, 0, pixels, 0, nullptr, nullptr);
    }
    // Held wider than asked: read the whole pixels and keep their first two channels.
    if (made.image_channel_data_type != CL_FLOAT || ImageFormatMapping::pixelBytes(made) < 8) {
        // Half floats are refused here, as are float formats under eight bytes a pixel, which have
        // no room for a second component.
        return CL_IMAGE_FORMAT_MISMATCH;
    }
    std::vector<uint8_t> staging(width * height * ImageFormatMapping::pixelBytes(made));
    // A row pitch of 0 means tightly packed rows, which matches the size of the staging array.
    status = clEnqueueReadImage(queue, image, CL_TRUE, origin, region, 0, 0, staging.data(), 0, nullptr, nullptr);
    if (status == CL_SUCCESS) {
        const std::vector<uint8_t> plain = ImageFormatMapping::unpack(asked, made, width, height, staging.data());
        std::memcpy(pixels, plain.data(), plain.size());
    }
    return status;
}

// Gives the largest absolute u or v, not the vector length: (3, -4) yields 4. A failed query or
// read, an unsupported format or a non-finite component yields INFINITY, so a comparison with a
// finite limit treats them all as too large.
float largestFlowComponent(cl_command_queue queue, cl_mem image)
{
    cl_image_format made{};
    size_t width = 0;
    size_t height = 0;
    cl_int status = clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof(made), &made, nullptr);
    // CL_SUCCESS is zero, so or-ing keeps any failure visible; the combined value is only good for
    // that test, not as an error code.
    status |= clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof(width), &width, nullptr);
    status |= clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof(height), &height, nullptr);
    const size_t channels = ImageFormatMapping::channelCount(made.image_channel_order);
    const bool half = made.image_channel_data_type == CL_HALF_FLOAT;
    if (status != CL_SUCCESS || channels < 2 || (!half && made.image_channel_data_type != CL_FLOAT)) {
        return INFINITY;
    }
    const size_t values = width * height * channels;
    std::vector<uint8_t> staging(values * (half ? sizeof(qfloat16) : sizeof(float)));
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    if (clEnqueueReadImage(queue, image, CL_TRUE, origin, region, 0, 0, staging.data(), 0, nullptr, nullptr) !=
        CL_SUCCESS) {
        return INFINITY;
    }
    float largest = 0.0f;
    // Steps a whole pixel at a time and looks at the first two channels, so extra channels do not
    // count.
    for (size_t i = 0; i < values; i += channels) {
        for (size_t c = 0; c < 2; ++c) {
            float v = 0.0f;
            if (half) {
                qfloat16 h;
                std::memcpy(&h, staging.data() + (i + c) * sizeof(qfloat16), sizeof(h));
                v = static_cast<float>(h);
            } else {
                std::memcpy(&v, staging.data() + (i + c) * sizeof(float), sizeof(v));
            }
            // Has to come before the max, which would drop a NaN and hide it.
            if (!std::isfinite(v)) {
                return INFINITY;
            }
            largest = std::max(largest, std::fabs(v));
        }
    }
    return largest;
}

// The array starts zeroed and is returned even when the read fails; a refused format therefore
// gives a field of zero motion, with the error only in the log. The caller frees it.
float* downloadFlowBuffer(cl_command_queue queue, cl_mem image, size_t width, size_t height)
{
    auto* buffer = static_cast<float*>(std::calloc(width * height * 2, sizeof(float)));
    const cl_int status = readFlowPixels(queue, image, width, height, buffer);
    if (status != CL_SUCCESS) {
        qCDebug(lcStitcher).noquote() << "downloadFlowBuffere err = " << status;
    }
    return buffer;
}

// Scales while writing and leaves the values in buffer unchanged. With freeBuffer set the array is
// released whether or not the file could be opened.
void saveFlowBuffer(QString path, float* buffer, float normalization, size_t width, size_t height, bool freeBuffer,
                    bool verbose, bool compress)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setByteOrder(QDataStream::LittleEndian);
        // QDataStream otherwise writes floats as doubles, which would break the eight bytes per
        // pixel the parser checks for.
        stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
        stream << flowTag << static_cast<qint32>(width) << static_cast<qint32>(height);
        FlowStatistics statistics;
        for (size_t i = 0; i < width * height; ++i) {
            const float u = normalization * buffer[2 * i];
            const float v = normalization * buffer[2 * i + 1];
            stream << u << v;
            statistics.add(u, v);
        }
        if (verbose) {
            statistics.log("- saveFlowBuffer -", "------------------ ", path, width, height, normalization);
        }
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // qCompress puts the uncompressed length in four big-endian bytes before the stream, which
        // parseFlowBytes reads back; level 1 favours speed over size.
        file.write(compress ? qCompress(bytes, 1) : bytes);
        file.close();
    }
    if (freeBuffer) {
        std::free(buffer);
    }
}

// The downloaded array is handed over with freeBuffer true, so saveFlowBuffer ends its life.
void saveFlowImage(cl_command_queue queue, cl_mem image, QString path, float normalization, size_t width, size_t height,
                   bool verbose, bool compress)
{
    saveFlowBuffer(path, downloadFlowBuffer(queue, image, width, height), normalization, width, height, true, verbose,
                   compress);
}

// Returns a calloc'd array the caller frees, or null, in which case width and height are not
// written. The compressed flag must match how the bytes were saved, as it is not detected.
// Dividing undoes the scaling on save: a stored 6 with normalization 2 becomes 3.
float* parseFlowBytes(const QByteArray& fileBytes, float normalization, size_t* width, size_t* height, bool compressed)
{
    const qint64 largest = headerBytes + static_cast<qint64>(maxFlowFilePixels) * 8;
    QByteArray plain;
    if (compressed) {
        // qUncompress would allocate whatever the length in front of the stream says.
        if (fileBytes.size() < 4) {
            return nullptr;
        }
        const auto* b = reinterpret_cast<const uchar*>(fileBytes.constData());
        // Each byte is widened before shifting, so a high first byte cannot turn the length
        // negative. Bytes 0, 0, 0, 60 give 60.
        const qint64 declared = (qint64(b[0]) << 24) | (qint64(b[1]) << 16) | (qint64(b[2]) << 8) | qint64(b[3]);
        // Deflate inflates at most 1032 bytes per byte of stream: a larger length is a lie, and
        // qUncompress would allocate it before finding out.
        constexpr qint64 inflationLimit = 1032;
        if (declared < headerBytes || declared > largest || declared > (fileBytes.size() - 4) * inflationLimit) {
            return nullptr;
        }
        plain = qUncompress(fileBytes);
        // Corrupt data makes qUncompress return an empty array, which fails here too because
        // declared is at least the header size.
        if (plain.size() != declared) {
            return nullptr;
        }
    } else {
        plain = fileBytes;
    }
    if (plain.size() < headerBytes) {
        return nullptr;
    }
    QDataStream stream(plain);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.setFloatingPointPrecision(QDataStream::SinglePrecision);
    float tag = 0.0f;
    qint32 w = 0;
    qint32 h = 0;
    stream >> tag >> w >> h;
    // Two positive 32-bit sizes cannot overflow the 64-bit product. Demanding the exact byte count
    // also ensures the loop below never reads past the end.
    if (w <= 0 || h <= 0 || static_cast<quint64>(w) * static_cast<quint64>(h) > maxFlowFilePixels ||
        plain.size() != headerBytes + qint64(w) * qint64(h) * 8) {
        return nullptr;
    }
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    auto* buffer = static_cast<float*>(std::calloc(pixels * 2, sizeof(float)));
    if (buffer == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < pixels; ++i) {
        float u = 0.0f;
        float v = 0.0f;
        stream >> u >> v;
        buffer[2 * i] = u / normalization;
        buffer[2 * i + 1] = v / normalization;
    }
    *width = static_cast<size_t>(w);
    *height = static_cast<size_t>(h);
    return buffer;
}

float* createFlowBuffer(QString path, float normalization, size_t* width, size_t* height, bool verbose, bool compressed)
{
    if (path.startsWith(QLatin1String("file://"))) {
        path.remove(0, 7);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcStitcher).noquote() << "createFlowBuffer(): Open file failed! " + path;
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    // Local sizes keep the caller's variables untouched when parsing fails.
    size_t w = 0;
    size_t h = 0;
    float* buffer = parseFlowBytes(bytes, normalization, &w, &h, compressed);
    if (buffer == nullptr) {
        qCDebug(lcStitcher).noquote() << "createFlowBuffer(): Not a flow file! " + path;
        return nullptr;
    }
    if (verbose) {
        FlowStatistics statistics;
        for (size_t i = 0; i < w * h; ++i) {
            // Multiplied back to the file's scale, so the figures are comparable with those logged
            // on saving.
            statistics.add(buffer[2 * i] * normalization, buffer[2 * i + 1] * normalization);
        }
        statistics.log("- createFlowBuffer -", "--------------------", path, w, h, normalization);
    }
    *width = w;
    *height = h;
    return buffer;
}

cl_mem uploadFlowBuffer(cl_context context, float* buffer, size_t width, size_t height, bool freeBuffer)
{
    const cl_image_format format{CL_RG, CL_FLOAT};
    cl_int status = CL_SUCCESS;
    cl_mem image =
        ResourceManager::createImage2D(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &format, width, height,
                                       width * 8, buffer, &status, QStringLiteral("uploadFlowBuffer"));
    // CL_MEM_COPY_HOST_PTR has the pixels copied while the image is created, so the array is no
    // longer needed, even if creation failed.
    if (freeBuffer) {
        std::free(buffer);
    }
    return image;
}

cl_mem loadFlowBuffer(cl_context context, QString path, float normalization, bool verbose, bool compressed)
{
    size_t width = 0;
    size_t height = 0;
    float* buffer = createFlowBuffer(path, normalization, &width, &height, verbose, compressed);
    // A file that is no flow makes no image (rather than an image of no size).
    if (buffer == nullptr) {
        return nullptr;
    }
    // Passes ownership of the array on; the caller receives just the image and has to ask it for
    // its size.
    return uploadFlowBuffer(context, buffer, width, height, true);
}
