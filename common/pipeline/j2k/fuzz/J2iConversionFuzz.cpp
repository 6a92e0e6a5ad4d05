// Any bytes as a J2I part's pass records, converted into a code-stream the way a conversion job
// does: the part's bytes at the start of the job's work buffer and the codec's 0xFFFF filler
// behind them, written into a part buffer of the capacity the engine reserves for the part's
// chunks. The first byte picks the coding option and shrinks that buffer, so that streams also
// run out of room. The writer never writes past the buffer and says what it wrote.
#include "J2IConversionEngine.h"
#include "J2kEncoder.h"
#include "SdiMetadataCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// The writer reports corrupt records on standard output, a line per damaged input; libFuzzer's
// own reports go to standard error.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return std::freopen("/dev/null", "w", stdout) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr std::size_t workBytes = J2IConversionEngine::workBufferSize;
    if (size < 1 || size - 1 > workBytes) {
        return 0;
    }
    // The buffer is the job's, reused from part to part; only what the last input wrote is refilled.
    static std::vector<uint8_t> work(workBytes, 0xFF);
    static std::size_t dirty = 0;
    std::memset(work.data(), 0xFF, dirty);
    std::memcpy(work.data(), data + 1, size - 1);
    dirty = size - 1;

    static J2kEncoder encoders[2];
    J2kEncoder& encoder = encoders[data[0] & 1];
    encoder.setOption(data[0] & 1);
    // The chunks the part's bytes need, at least the five that make a part converted at all.
    const std::size_t chunks =
        std::max<std::size_t>(5, (size - 1 + SdiMetadataCodec::maxChunkBytes - 1) / SdiMetadataCodec::maxChunkBytes);
    std::size_t capacity = std::size_t(double(chunks) * 1.2 * 1200.0);
    capacity = capacity >> (data[0] >> 1 & 7);
    const std::unique_ptr<uint8_t[]> part(new uint8_t[capacity]);
    const int result = encoder.encode(work.data(), workBytes, part.get(), capacity);
    if (result == 0 && (encoder.codestreamLength() == 0 || encoder.codestreamLength() + 2 > capacity)) {
        std::abort();
    }
    return 0;
}
