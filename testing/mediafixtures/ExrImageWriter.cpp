/*
 * Splits pixel-interleaved floats into one vector per channel, converting to half where the
 * channel is not float, and passes those vectors to OpenEXR as frame buffer slices. Slices hold
 * raw pointers, so the vectors must stay alive and unmoved until writePixels returns. Exceptions
 * from the library become the returned text.
 */
#include "ExrImageWriter.h"

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <exception>

QString ExrImageWriter::write(const QString& path, int width, int height, const std::vector<Channel>& channels,
                              const std::vector<float>& values, int minX, int minY)
{
    const size_t count = channels.size();
    if (values.size() != size_t(width) * height * count) {
        return QStringLiteral("wrong sample count");
    }
    try {
        // Box2i bounds are inclusive, hence the - 1: width 4 at minX 10 covers x 10 to 13.
        const Imath::Box2i window(Imath::V2i(minX, minY), Imath::V2i(minX + width - 1, minY + height - 1));
        Imf::Header header(window, window);
        std::vector<std::vector<half>> halves(count);
        std::vector<std::vector<float>> floats(count);
        Imf::FrameBuffer buffer;
        for (size_t c = 0; c < count; ++c) {
            const bool isFloat = channels[c].isFloat;
            header.channels().insert(channels[c].name, Imf::Channel(isFloat ? Imf::FLOAT : Imf::HALF));
            // Starting at c and stepping by count picks out one channel: with three channels,
            // channel 1 takes values 1, 4, 7.
            for (size_t i = c; i < values.size(); i += count) {
                if (isFloat) {
                    floats[c].push_back(values[i]);
                } else {
                    halves[c].push_back(half(values[i]));
                }
            }
            // The slice base is shifted so that the data window's first pixel lands at element 0.
            const ptrdiff_t origin = ptrdiff_t(minY) * width + minX;
            // Taken after the vector is full, since push_back may move its storage. OpenEXR
            // addresses samples by absolute coordinates: width 4, minX 10, minY 2 gives origin 18,
            // and pixel (10, 2) lies at 2 * 4 + 10 - 18 = 0.
            char* base = isFloat ? reinterpret_cast<char*>(floats[c].data() - origin)
                                 : reinterpret_cast<char*>(halves[c].data() - origin);
            const size_t sampleBytes = isFloat ? sizeof(float) : sizeof(half);
            buffer.insert(channels[c].name,
                          Imf::Slice(isFloat ? Imf::FLOAT : Imf::HALF, base, sampleBytes, sampleBytes * size_t(width)));
        }
        Imf::OutputFile file(path.toUtf8().constData(), header);
        file.setFrameBuffer(buffer);
        file.writePixels(height);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}
