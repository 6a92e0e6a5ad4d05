// Any bytes as an EXR image, read by the EXR reader through its half conversion into an output pool
// of one of the layouts the pipeline gives it, and inspected by the reader's two probes. The first
// byte picks the pool, whether the ticket carries a full scale (picked by the second byte), whether
// the same file is read a second time (the converter keeps its buffers between reads) and whether the
// probes run. Each read fills the frame or gives an error text, and never writes outside the frame.
#include "ExrReader.h"
#include "ExrReaderTicketSection.h"
#include "Frame.h"
#include "FramePool.h"
#include "FuzzQtSupport.h"
#include "ReadableFrame.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

struct Output
{
    int32_t layout;
    int32_t channels;
    int32_t containerBits;
    int32_t bitDepth;
    int32_t sampleType;
    int32_t width;
    int32_t height;
};

constexpr int32_t depth = ExrReader::singleChannelLayout;
constexpr int32_t uintSamples = Dimensions::UInt;
constexpr int32_t floatSamples = Dimensions::Float;
// The pools an EXR image is read into: the same-size copies, the 2:1 depth reduction, resampling
// into float frames and scaling into 16-bit ones, and the pools each of them refuses.
constexpr Output outputs[16] = {
    {Dimensions::Packed, 3, 16, 16, uintSamples, 8, 4},
    {Dimensions::Packed, 3, 16, 12, uintSamples, 16, 8},
    {Dimensions::Packed, 4, 16, 16, uintSamples, 8, 4},
    {Dimensions::Packed, 4, 16, 16, uintSamples, 16, 8},
    {depth, 1, 32, 32, floatSamples, 6, 6},
    {depth, 1, 32, 32, floatSamples, 1024, 1024},
    {depth, 1, 16, 16, uintSamples, 6, 6},
    {depth, 1, 32, 32, floatSamples, 16, 16},
    {Dimensions::Packed, 3, 32, 32, floatSamples, 8, 4},
    {Dimensions::Packed, 3, 32, 32, floatSamples, 16, 8},
    {Dimensions::Packed, 3, 8, 8, uintSamples, 8, 4},
    {Dimensions::Packed, 3, 8, 8, uintSamples, 16, 8},
    {Dimensions::Packed, 3, 16, 16, Dimensions::Int, 16, 8},
    {Dimensions::Planar, 3, 16, 16, uintSamples, 8, 4},
    {Dimensions::Packed, 2, 16, 16, uintSamples, 8, 4},
    {Dimensions::Packed, 3, 16, 16, uintSamples, 1, 1},
};
constexpr float fullScales[8] = {
    0.0f,  0.5f, 1.0f, 4096.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
    1e-30f};

struct Scratch
{
    QTemporaryDir dir{fuzzScratchFolderTemplate()};
    QString file = dir.filePath(QStringLiteral("image.exr"));
    // A pool per output, made once: each read gives its one frame back before the next.
    std::shared_ptr<FramePool> pools[16];

    Scratch()
    {
        for (int i = 0; i < 16; ++i) {
            const Output& o = outputs[i];
            Dimensions d;
            d.layout = o.layout;
            d.channels = o.channels;
            d.containerBits = o.containerBits;
            d.bitDepth = o.bitDepth;
            d.sampleType = o.sampleType;
            d.width = o.width;
            d.height = o.height;
            pools[i] = FramePool::create("Exr");
            pools[i]->setDimensions(d);
            pools[i]->setup(1, -2, false, false);
        }
    }
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

// One read as the clip selector makes it; a failed frame is handed on as written.
void readOnce(ExrReader& reader, const Ticket& ticket, const std::shared_ptr<FramePool>& pool)
{
    const std::shared_ptr<WritableFrame> frame = pool->getFreeFrame(-1);
    if (!frame) {
        std::abort();
    }
    Ticket copy = ticket;
    reader.read(copy, frame);
    if (dynamic_cast<Frame&>(*frame).state == Writing) {
        frame->writeDone(true);
    }
    const std::shared_ptr<ReadableFrame> ready = pool->getReadyFrame();
    if (!ready) {
        std::abort();
    }
    ready->readDone();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    dropQtMessages();
    scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const uint8_t control = data[0];
    const Scratch& s = scratch();
    writeFuzzFile(s.file, data + 2, size - 2);
    const std::shared_ptr<FramePool>& pool = s.pools[control & 15];
    ExrReader reader;
    reader.outputPool = pool;
    Ticket ticket;
    ticket.clipName = s.file.toStdString();
    if (control & 0x10) {
        auto scale = std::make_shared<ExrReaderTicketSection>();
        scale->fullScale = fullScales[data[1] & 7];
        ticket.addSection(scale);
    }
    readOnce(reader, ticket, pool);
    if (control & 0x20) {
        ticket.frameNumber = 1;
        readOnce(reader, ticket, pool);
    }
    if (control & 0x40) {
        const char* letters[] = {"RGB", "RGBA", "Z", ""};
        exrCheckChannels(s.file, QLatin1String(letters[data[1] >> 3 & 3]));
        const ExrImageSize imageSize = exrImageSize(s.file);
        if (!imageSize.error.isEmpty() && (imageSize.width != 0 || imageSize.height != 0)) {
            std::abort();
        }
    }
    return 0;
}
