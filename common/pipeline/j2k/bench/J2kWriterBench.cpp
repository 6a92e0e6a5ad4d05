// The code-stream writer per plane beside a plain copy of the same pass bytes, measured in the same run.
#include "J2kCodestreamWriter.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t workBufferSize = 302400;

// A plane as the camera sends it: all 256 code-blocks, each with 10 coded bit-planes (28 passes)
// of lengths that grow towards the lower planes, about 250 KB of pass bytes; the rest is filler.
struct Plane
{
    std::vector<uint8_t> records = std::vector<uint8_t>(workBufferSize, 0xFF);
    std::size_t passBytes = 0;

    Plane()
    {
        uint32_t x = 2463534242u;
        std::size_t p = 0;
        for (int block = 0; block < 256; ++block) {
            for (int pass = 27; pass >= 0; --pass) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                const std::size_t length = (27 - pass) + 8 + (x % (2 * std::size_t(27 - pass) + 8));
                records[p++] = uint8_t(block);
                records[p++] = uint8_t(((length >> 8) << 6) | std::size_t(pass));
                records[p++] = uint8_t(length & 0xFF);
                for (std::size_t i = 0; i < length; ++i) {
                    records[p++] = uint8_t((x >> (i % 24)) & 0x7F);
                }
                passBytes += length;
            }
        }
        records[p++] = 0;
        records[p++] = 0;
        records[p++] = 0;
    }
};

const Plane& plane()
{
    static const Plane p;
    return p;
}

void BM_WriterPerPlane(benchmark::State& state)
{
    const Plane& p = plane();
    auto writer = J2kCodestreamWriter::create(0);
    std::vector<uint8_t> destination(std::size_t(double(252) * 1.2 * 1200.0));
    for (auto _ : state) {
        if (writer->encode(p.records.data(), p.records.size(), destination.data(), destination.size(), 0) != 0) {
            state.SkipWithError("the writer refused the plane");
            break;
        }
        writer->reset();
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.passBytes));
}
BENCHMARK(BM_WriterPerPlane);

void BM_PassBytesMemcpy(benchmark::State& state)
{
    const Plane& p = plane();
    std::vector<uint8_t> destination(p.passBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), p.records.data(), p.passBytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.passBytes));
}
BENCHMARK(BM_PassBytesMemcpy);

} // namespace

int main(int argc, char** argv)
{
    return RatioReporter::runAndPrintRatio(&argc, argv, "writer per plane / memcpy", "BM_WriterPerPlane",
                                           "BM_PassBytesMemcpy");
}
