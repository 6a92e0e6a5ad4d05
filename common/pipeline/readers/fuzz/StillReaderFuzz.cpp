// Any bytes as the images of a DPX, TIFF or PNG sequence, read by the still image reader into an
// output pool of one of the layouts the pipeline gives it. The first byte picks the extension, the
// pool and whether the sequence holds a second file; the second the frames asked for, whether the
// ticket names the sequence or its first file alone, and whether the reader is drained at the end;
// with a second file, the next two bytes say where the first one ends. The reader fills a frame or
// gives an error text for each read, and never writes outside the frames it is given.
#include "FramePool.h"
#include "FuzzQtSupport.h"
#include "StillReader.h"
#include "StillReaderTicketSection.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

namespace {

struct Output
{
    int32_t layout;
    int32_t channels;
    int32_t containerBits;
    int32_t bitDepth;
    int32_t width;
    int32_t height;
};

// The pools a still sequence is read into: each conversion of the reader, copies without one, a
// layout it cannot prepare, and sizes an image may or may not have.
constexpr Output outputs[16] = {
    {Dimensions::Packed, 3, 16, 16, 16, 8},     {Dimensions::Packed, 3, 8, 8, 16, 8},
    {Dimensions::Packed, 4, 8, 8, 16, 8},       {Dimensions::Packed, 4, 16, 16, 16, 8},
    {Dimensions::Planar, 1, 16, 16, 16, 8},     {Dimensions::Planar, 1, 8, 8, 16, 8},
    {Dimensions::Packed, 3, 8, 24, 16, 8},      {Dimensions::PlanarYUV, 3, 8, 8, 16, 8},
    {Dimensions::PlanarYUV, 3, 16, 16, 16, 8},  {Dimensions::PlanarYUV420, 3, 8, 8, 16, 8},
    {Dimensions::PlanarYUV420, 3, 8, 8, 15, 7}, {Dimensions::Planar, 3, 16, 16, 16, 8},
    {Dimensions::Packed, 3, 16, 12, 16, 8},     {Dimensions::Packed, 3, 8, 8, 1, 1},
    {Dimensions::Packed, 3, 16, 16, 64, 64},    {Dimensions::Planar, 1, 16, 16, 10, 10},
};
constexpr int maxReads = 4;

struct Folder
{
    QTemporaryDir dir{fuzzScratchFolderTemplate()};
    QString path(const QString& name) const { return dir.filePath(name); }
};

Folder& folder()
{
    static Folder f;
    return f;
}

std::shared_ptr<FramePool> poolFor(const Output& o)
{
    Dimensions d;
    d.layout = o.layout;
    d.channels = o.channels;
    d.containerBits = o.containerBits;
    d.bitDepth = o.bitDepth;
    d.width = o.width;
    d.height = o.height;
    auto pool = FramePool::create("Still");
    pool->setDimensions(d);
    // One frame for every read of an input: a read never waits for a frame, and frames whose
    // picture has not come are simply left with the reader.
    pool->setup(maxReads, -2, false, false);
    return pool;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    dropQtMessages();
    // The reader also writes its conversion failures to std::cerr, a line for nearly every input;
    // libFuzzer's own output goes through C's stderr and stays.
    std::cerr.rdbuf(nullptr);
    folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    const uint8_t control = data[0];
    const uint8_t requests = data[1];
    const char* extensions[] = {"dpx", "tiff", "png", "tiff"};
    const QString extension = QLatin1String(extensions[control & 3]);
    const Output& output = outputs[control >> 2 & 15];
    const bool twoFiles = control & 0x40;
    const uint8_t* image = data + 2;
    size_t imageBytes = size - 2;
    size_t firstBytes = imageBytes;
    if (twoFiles) {
        image += 2;
        imageBytes -= 2;
        firstBytes = std::min<size_t>(imageBytes, size_t(data[2]) | size_t(data[3]) << 8);
    }

    const Folder& f = folder();
    const QString first = f.path(QStringLiteral("still_0.") + extension);
    const QString second = f.path(QStringLiteral("still_1.") + extension);
    writeFuzzFile(first, image, firstBytes);
    if (twoFiles) {
        writeFuzzFile(second, image + firstBytes, imageBytes - firstBytes);
    } else {
        QFile::remove(second);
    }

    const std::shared_ptr<FramePool> pool = poolFor(output);
    {
        StillReader reader;
        reader.outputPool = pool;
        Ticket ticket;
        ticket.clipName = (requests & 4 ? first : f.path(QStringLiteral("still_%d.") + extension)).toStdString();
        if (requests & 8) {
            // A sequence that starts at its first file's number, told so.
            auto start = std::make_shared<StillReaderTicketSection>();
            start->startNumber = 0;
            ticket.addSection(start);
        }
        const int frameNumbers[maxReads] = {0, requests & 1, requests >> 1 & 1, 2};
        for (int i = 0; i < maxReads; ++i) {
            ticket.frameNumber = frameNumbers[i];
            const std::shared_ptr<WritableFrame> frame = pool->getFreeFrame(-1);
            if (!frame) {
                std::abort();
            }
            Ticket copy = ticket;
            reader.read(copy, frame);
        }
        if (requests & 0x10) {
            reader.finish();
        }
    }
    return 0;
}
