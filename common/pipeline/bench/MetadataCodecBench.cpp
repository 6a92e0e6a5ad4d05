// Frame codec speed beside a plain copy of one frame, measured in the same run.
#include "RatioReporter.h"
#include "SdiMetadataCodec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Codec = SdiMetadataCodec;

constexpr int cameras = 8;
constexpr int partsPerCamera = 4;
// The chunks left after the metadata are shared out over 8 x 4 = 32 parts; the integer division
// can leave up to 31 chunks unused.
constexpr int chunksPerPart = (Codec::dataChunkCount - Codec::metadataChunkCount) / (cameras * partsPerCamera);

// The encoded frame and its damaged copy that the benchmarks start from. They decode copies of
// these, so both must stay unchanged once built.
struct Frames
{
    std::vector<uint32_t> clean = std::vector<uint32_t>(Codec::frameWords);
    std::vector<uint32_t> damaged; // one correctable bit error in every chunk
    std::vector<uint8_t> bytes;
    SdiMetadata record;

    Frames()
    {
        bytes.resize(std::size_t(chunksPerPart) * 1100);
        // The fixed start value gives the same bytes in every run; the unsigned arithmetic wraps,
        // and the top byte of each state is kept.
        uint32_t x = 12345;
        for (uint8_t& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = uint8_t(x >> 24);
        }
        // The size is found by trial: 100 bytes come off until the content fits the chunks of one
        // part.
        while (Codec::chunksForBytes(bytes.data(), bytes.size()) > chunksPerPart)
            bytes.resize(bytes.size() - 100);
        record.blockStart[0] = 1;
        record.appendBlock(SdiDeviceBlock::create());
        std::vector<SdiCodedPart> parts;
        // Parts lie end to end from the first chunk after the metadata. Camera 1, part 2 therefore
        // starts 4 + 2 = 6 parts further on.
        int next = Codec::metadataChunkCount;
        for (int camera = 0; camera < cameras; ++camera) {
            SdiCameraBlock block = SdiCameraBlock::create(camera);
            for (int letter = 0; letter < partsPerCamera; ++letter) {
                block.setLocation(letter, next, chunksPerPart);
                // All 32 parts point at the same bytes, so the vector must not be resized before
                // encodeFrame has run.
                parts.push_back({next, chunksPerPart, bytes.data(), bytes.size()});
                next += chunksPerPart;
            }
            record.appendBlock(block);
        }
        Codec::encodeFrame(clean.data(), Codec::frameBytes, record, parts);
        damaged = clean;
        for (int c = 0; c < Codec::chunkCount; ++c) {
            // k counts words through the chunks alone, without the row layout. The offset grows by
            // 7 from chunk to chunk, and the remainder keeps it within the chunk's data words.
            const int k = Codec::chunkWords * c + (c * 7) % Codec::chunkDataWords;
            // Each of the first 20 rows has 16 other words before its 1264 chunk words; after
            // those rows the chunk words follow without gaps. So k = 1269 is row 1, word 16 + 5 =
            // 21.
            const int word = k < 20 * 1264 ? (k / 1264) * Codec::rowWords + 16 + k % 1264 : Codec::headerWords + k;
            // Flips one of bits 0 to 29: chunk 31 gets bit 1.
            damaged[std::size_t(word)] ^= 1u << (c % 30);
        }
    }
};

Frames& frames()
{
    static Frames f;
    return f;
}

// The reference of every printed ratio: a copy of the whole encoded frame.
void BM_FrameMemcpy(benchmark::State& state)
{
    const Frames& f = frames();
    std::vector<uint32_t> target(Codec::frameWords);
    for (auto _ : state) {
        std::memcpy(target.data(), f.clean.data(), Codec::frameBytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameMemcpy);

// Decoding compacts rows 0-19 in place; they are restored outside the timed part.
void decodeBench(benchmark::State& state, const std::vector<uint32_t>& source)
{
    std::vector<uint32_t> frame = source;
    auto codec = std::make_unique<Codec>();
    for (auto _ : state) {
        state.PauseTiming();
        // 25600 words are 20 rows of 16 + 1264 words.
        std::memcpy(frame.data(), source.data(), 25600 * 4);
        state.ResumeTiming();
        const int result = codec->decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080);
        if (result != 0)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(result);
    }
}

void BM_DecodeClean(benchmark::State& state)
{
    decodeBench(state, frames().clean);
}
BENCHMARK(BM_DecodeClean);

void BM_DecodeCorrected(benchmark::State& state)
{
    decodeBench(state, frames().damaged);
}
BENCHMARK(BM_DecodeCorrected);

// The frame is decoded once before the loop, so only the four part reads of one camera are timed.
void readCameraBench(benchmark::State& state, const std::vector<uint32_t>& source)
{
    std::vector<uint32_t> frame = source;
    auto codec = std::make_unique<Codec>();
    if (codec->decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080) != 0) {
        state.SkipWithError("decode failed");
        return;
    }
    // The device block was appended first, as block 0, so block 1 is the first camera.
    const auto* camera = static_cast<const SdiCameraBlock*>(codec->metadata().block(1));
    // Sized for the largest content of a part's chunks. The elements are 16 bits wide, so the byte
    // size passed on is twice the count.
    std::vector<uint16_t> out(std::size_t(chunksPerPart) * Codec::maxChunkBytes / 2);
    for (auto _ : state) {
        for (int part = 0; part < partsPerCamera; ++part) {
            const auto location = SdiMetadata::partLocation(*camera, 5, part);
            const int result = codec->readSubFrame(out.data(), int(out.size() * 2), location.first, location.second);
            if (result != 0)
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
}

void BM_ReadSubFrameCamera(benchmark::State& state)
{
    readCameraBench(state, frames().clean);
}
BENCHMARK(BM_ReadSubFrameCamera);

void BM_ReadSubFrameCameraCorrected(benchmark::State& state)
{
    readCameraBench(state, frames().damaged);
}
BENCHMARK(BM_ReadSubFrameCameraCorrected);

// The whole data content: open the frame, then read every part of every camera.
void BM_DecodeWholeFrameClean(benchmark::State& state)
{
    const std::vector<uint32_t>& source = frames().clean;
    std::vector<uint32_t> frame = source;
    auto codec = std::make_unique<Codec>();
    std::vector<uint16_t> out(std::size_t(chunksPerPart) * Codec::maxChunkBytes / 2);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(frame.data(), source.data(), 25600 * 4);
        state.ResumeTiming();
        if (codec->decodeFrame(frame.data(), Codec::frameBytes, 1920, 1080) != 0)
            state.SkipWithError("decode failed");
        const SdiMetadata& record = codec->metadata();
        // Eight cameras of four parts make 32 reads in each iteration, after the decode.
        for (int b = 1; b <= cameras; ++b) {
            const auto* camera = static_cast<const SdiCameraBlock*>(record.block(b));
            for (int part = 0; part < partsPerCamera; ++part) {
                const auto location = SdiMetadata::partLocation(*camera, 5, part);
                codec->readSubFrame(out.data(), int(out.size() * 2), location.first, location.second);
                benchmark::DoNotOptimize(out.data());
            }
        }
    }
}
BENCHMARK(BM_DecodeWholeFrameClean);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Builds the shared frames now, so that encoding them does not fall into the first benchmark
    // that uses them.
    frames();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Row name first, printed label second. The names must match the registered functions, since a
    // row that is not found prints no line.
    const std::pair<const char*, const char*> lines[] = {
        {"BM_DecodeClean", "decode clean / memcpy"},
        {"BM_DecodeCorrected", "decode one error per chunk / memcpy"},
        {"BM_ReadSubFrameCamera", "readSubFrame one camera / memcpy"},
        {"BM_DecodeWholeFrameClean", "decode whole frame clean / memcpy"},
        {"BM_ReadSubFrameCameraCorrected", "readSubFrame one camera one error per chunk / memcpy"},
    };
    for (const auto& line : lines) {
        reporter.printRatio(line.second, line.first, "BM_FrameMemcpy");
    }
    benchmark::Shutdown();
    return 0;
}
