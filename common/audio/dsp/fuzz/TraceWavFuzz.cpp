// The WAV trace reader on arbitrary files: the first byte picks the sample type (16- or 32-bit) and
// the values per block, the rest is the file. Opening must refuse what does not fit the file, and
// reading must stop at its end, without touching memory outside the channel buffers.

#include "trace/FioWFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const std::string dir = "/tmp/";
    static const std::string name = "audio_trace_wav_fuzz_" + std::to_string(getpid()) + ".wav";
    FILE* out = std::fopen((dir + name).c_str(), "wb");
    if (!out) {
        return 0;
    }
    std::fwrite(data + 1, 1, size - 1, out);
    std::fclose(out);

    const int32_t sampleType = data[0] & 1;
    const uint64_t valuesPerBlock = 1 + (data[0] >> 1) % 16;
    FIO_WFILE reader(sampleType, valuesPerBlock);
    std::string error;
    if (reader.open(dir, dir, name, "rb", 'b', nullptr, error) == 0) {
        std::vector<std::vector<int32_t>> buffers(reader.channelCount, std::vector<int32_t>(valuesPerBlock));
        reader.channels.clear();
        for (auto& b : buffers) {
            reader.channels.push_back(b.data());
        }
        for (int block = 0; block < 4096; ++block) {
            if (reader.read_trace(block, nullptr, error) != 0) {
                break;
            }
        }
        std::vector<int16_t> raw16(4 * reader.channelCount);
        std::vector<int16_t*> pointers;
        for (uint16_t c = 0; c < reader.channelCount; ++c) {
            pointers.push_back(raw16.data() + 4 * c);
        }
        reader.read_int16(pointers.data(), 4, error);
    }
    std::remove((dir + name).c_str());
    return 0;
}
