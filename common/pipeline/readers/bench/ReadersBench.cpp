/*
 * Times three frame readers, each against a bare system or library call that reads the same file,
 * and prints the ratio of each pair. The input files are made on the first call of files() and
 * shared by the benchmarks. Each benchmark sets up its reader or baseline before the timed loop
 * and reports a failure through SkipWithError. main() runs them with a reporter that sees the
 * results, so the ratios can only be printed after the run.
 */
#include "Dimensions.h"
#include "ExrImageWriter.h"
#include "ExrReader.h"
#include "FramePool.h"
#include "MovClipWriter.h"
#include "MovReader.h"
#include "RatioReporter.h"
#include "ReadableFrame.h"
#include "RecordFileWriter.h"
#include "SdiFrameReader.h"
#include "SdiMetadata.h"
#include "SdiMetadataCodec.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <OpenEXR/ImfArray.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <QByteArray>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int frameCount = 8;
// Width and height of the EXR fixture, of the pool's frames and of the baseline's pixel array,
// which must agree.
constexpr int exrSize = 1024;

// Camera frames of one device block and one camera block, told apart by their serial.
std::vector<QByteArray> cameraFrames()
{
    std::vector<QByteArray> frames;
    for (int i = 0; i < frameCount; ++i) {
        SdiMetadata record;
        record.clear();
        SdiDeviceBlock device = SdiDeviceBlock::create();
        device.setU32(4, 2);
        device.setU32(8, uint32_t(100 + i));
        record.appendBlock(device);
        record.appendBlock(SdiCameraBlock::create(0));
        frames.push_back(SdiMetadataCodec::encodeFrame(record, {}));
    }
    return frames;
}

// The files of the run, written once.
struct Files
{
    Files()
    {
        const std::vector<QByteArray> frames = cameraFrames();
        capture = dir.filePath("take.ixaraw").toStdString();
        clip = dir.filePath("take.mov").toStdString();
        exr = dir.filePath("image.exr").toStdString();
        // The writers return an error text, empty on success. Once one fails, the && chain skips
        // the later ones and ok stays false.
        ok = RecordFileWriter::writeCapture(QString::fromStdString(capture), frames).isEmpty();
        MovClipWriter writer;
        ok = ok && writer.write(QString::fromStdString(clip), frames).isEmpty();
        std::vector<float> values(size_t(exrSize) * exrSize * 3);
        // A ramp from 0 to 1020/1021, below 1, that restarts every 1021 samples. A row has 3072
        // samples, 9 more than three ramps, so each row starts 9 steps further on and neighbouring
        // rows differ.
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = float(i % 1021) / 1021.0f;
        }
        ok = ok && ExrImageWriter::write(QString::fromStdString(exr), exrSize, exrSize, {{"R"}, {"G"}, {"B"}}, values)
                       .isEmpty();
    }
    // Belongs to the static instance, so the folder and its files last until the program exits and
    // are then removed.
    QTemporaryDir dir;
    std::string capture;
    std::string clip;
    std::string exr;
    bool ok = false;
};

const Files& files()
{
    static const Files instance;
    return instance;
}

Ticket ticketFor(const std::string& clip, int frame)
{
    Ticket t;
    t.clipName = clip;
    t.frameNumber = frame;
    t.sourceId = 0;
    return t;
}

void sdiFrameReader(benchmark::State& state)
{
    if (!files().ok) {
        state.SkipWithError("fixtures not written");
        return;
    }
    SdiFrameReader reader;
    int frame = 0;
    for (auto _ : state) {
        Ticket t = ticketFor(files().capture, frame);
        if (!reader.loadFrame(t).isEmpty()) {
            state.SkipWithError("load failed");
            return;
        }
        // Cycles through 0 to 7, so two passes in a row never ask for the same frame, which a
        // reader could answer from what it still holds.
        frame = (frame + 1) % frameCount;
    }
}

void pread(benchmark::State& state)
{
    const int fd = ::open(files().capture.c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("cannot open the capture");
        return;
    }
    std::vector<char> buffer(sdiFrameBytes);
    int frame = 0;
    for (auto _ : state) {
        // The capture is whole frames back to back with no file header, so frame 2 starts at 2 *
        // sdiFrameBytes.
        const ssize_t got = ::pread(fd, buffer.data(), sdiFrameBytes, off_t(frame) * sdiFrameBytes);
        if (got != sdiFrameBytes) {
            state.SkipWithError("short read");
            // Leaves the loop rather than the function, so that the descriptor is still closed.
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        frame = (frame + 1) % frameCount;
    }
    ::close(fd);
}

void movReader(benchmark::State& state)
{
    if (!files().ok) {
        state.SkipWithError("fixtures not written");
        return;
    }
    MovReader reader;
    int frame = 0;
    for (auto _ : state) {
        Ticket t = ticketFor(files().clip, frame);
        if (!reader.loadFrame(t).isEmpty()) {
            state.SkipWithError("load failed");
            return;
        }
        frame = (frame + 1) % frameCount;
    }
}

void libavformat(benchmark::State& state)
{
    AVFormatContext* context = nullptr;
    // A failed open leaves context null and a failed stream search leaves it open;
    // avformat_close_input accepts both.
    if (avformat_open_input(&context, files().clip.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(context, nullptr) < 0) {
        state.SkipWithError("cannot open the clip");
        avformat_close_input(&context);
        return;
    }
    AVPacket* packet = av_packet_alloc();
    int frame = 0;
    for (auto _ : state) {
        // The same walk as the reader's: forward packet by packet, back to the start after the last.
        if (frame == 0 && av_seek_frame(context, 0, 0, 0) < 0) {
            state.SkipWithError("seek failed");
            break;
        }
        for (;;) {
            if (av_read_frame(context, packet) < 0) {
                state.SkipWithError("read failed");
                break;
            }
            // Must be taken before the unref, which resets the packet's fields, stream_index among
            // them.
            const bool video = packet->stream_index == 0;
            benchmark::DoNotOptimize(packet->data);
            av_packet_unref(packet);
            if (video) {
                break;
            }
        }
        frame = (frame + 1) % frameCount;
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
}

void exrReader(benchmark::State& state)
{
    if (!files().ok) {
        state.SkipWithError("fixtures not written");
        return;
    }
    Dimensions d;
    d.width = exrSize;
    d.height = exrSize;
    d.channels = 3;
    d.layout = Dimensions::Packed;
    d.containerBits = 16;
    d.bitDepth = 16;
    auto pool = FramePool::create("ExrBench");
    pool->setDimensions(d);
    // The pool holds a single frame, so each pass has to give it back with readDone() before the
    // next one asks for a free frame.
    pool->setup(1, -2, false, false);
    ExrReader reader;
    reader.outputPool = pool;
    for (auto _ : state) {
        Ticket t = ticketFor(files().exr, 0);
        auto frame = pool->getFreeFrame(-1);
        const ReadResult result = reader.read(t, frame);
        if (!result.error.isEmpty()) {
            state.SkipWithError("read failed");
            // After an error the frame is marked as written here, so that it can be taken out as
            // ready and returned to the pool. The success path below needs no such call.
            frame->writeDone(true);
            pool->getReadyFrame()->readDone();
            return;
        }
        auto ready = pool->getReadyFrame();
        benchmark::DoNotOptimize(ready->hostData());
        ready->readDone();
    }
}

void rgbaInputFile(benchmark::State& state)
{
    Imf::Array2D<Imf::Rgba> pixels(exrSize, exrSize);
    for (auto _ : state) {
        // Opened anew in each pass, so reading the header is timed along with decoding, which may
        // use three threads.
        Imf::RgbaInputFile file(files().exr.c_str(), 3);
        const Imath::Box2i window = file.dataWindow();
        const int width = window.max.x - window.min.x + 1;
        // Strides count pixels: pixel (2, 3) lands at 3 * 1024 + 2 = 3074 from the base, which
        // fits a data window starting at (0, 0).
        file.setFrameBuffer(&pixels[0][0], 1, size_t(width));
        file.readPixels(window.min.y, window.max.y);
        benchmark::DoNotOptimize(&pixels[0][0]);
    }
}

} // namespace

// Each benchmark is registered under its function's name, and main() looks the pairs up by the
// same text, so a renamed function needs its printRatio() call changed too.
BENCHMARK(sdiFrameReader)->Unit(benchmark::kMillisecond);
BENCHMARK(pread)->Unit(benchmark::kMillisecond);
BENCHMARK(movReader)->Unit(benchmark::kMillisecond);
BENCHMARK(libavformat)->Unit(benchmark::kMillisecond);
BENCHMARK(exrReader)->Unit(benchmark::kMillisecond);
BENCHMARK(rgbaInputFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reader comes first and its baseline second, matching the order in the label.
    reporter.printRatio("SdiFrameReader / pread", "sdiFrameReader", "pread");
    reporter.printRatio("MovReader / libavformat", "movReader", "libavformat");
    reporter.printRatio("ExrReader / RgbaInputFile", "exrReader", "rgbaInputFile");
    benchmark::Shutdown();
    return 0;
}
