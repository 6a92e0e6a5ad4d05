/*
 * Stores blocks from several objects as the interleaved channels of one WAV file and splits them
 * again on reading. For writing, open is followed by write_header, then the owner fills channels
 * with one value pointer per object, trace_write appends blocks, and the destructor patches the
 * sizes that were unknown at the start. For reading, open parses the header and leaves the stream
 * at the first sample, from where readFrames serves both trace blocks and direct reads. dataBytes
 * is shared by both directions: it grows with samples written and shrinks with samples read.
 */
#include "FioWFile.h"

#include <cstring>
#include <limits>

namespace {

void put16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xff);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// WAV fields are little-endian whatever the host is, so the bytes are placed by shifting; 48000
// (0xBB80) becomes 80 BB 00 00.
void put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
    }
}

uint32_t get32(const unsigned char* p)
{
    // Each byte is widened to unsigned before shifting: as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t get16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

int bytesOf(int32_t sampleType)
{
    return sampleType == 0 ? 2 : sampleType == 1 || sampleType == 2 ? 4 : 0;
}

// Finds the chunk id from just after "WAVE", skipping others; its size must lie within the file.
bool findChunk(FILE* file, long fileLength, const char* id, uint32_t* size)
{
    // Every search restarts behind the 12-byte RIFF header, so chunks are found in whatever order
    // the file holds them.
    if (std::fseek(file, 12, SEEK_SET) != 0) {
        return false;
    }
    long position = 12;
    unsigned char header[8];
    while (position + 8 <= fileLength) {
        if (std::fread(header, 1, 8, file) != 8) {
            return false;
        }
        position += 8;
        const uint32_t chunkSize = get32(header + 4);
        // The loop condition keeps position at or below fileLength, so the difference cannot go
        // negative; the check also makes the later cast of chunkSize to long fit.
        if (static_cast<uint64_t>(chunkSize) > static_cast<uint64_t>(fileLength - position)) {
            return false;
        }
        // On a match the stream stands at the first payload byte, which readHeader relies on for
        // its next read.
        if (std::memcmp(header, id, 4) == 0) {
            *size = chunkSize;
            return true;
        }
        // Chunks are padded to even length: a size of 5 skips 6 bytes.
        const long skip = static_cast<long>(chunkSize) + static_cast<long>(chunkSize & 1u);
        position += skip;
        if (position > fileLength || std::fseek(file, position, SEEK_SET) != 0) {
            return false;
        }
    }
    return false;
}

} // namespace

FIO_WFILE::FIO_WFILE(int32_t type, uint64_t values)
    : sampleType(type)
    , valuesPerBlock(values)
{
}

FIO_WFILE::~FIO_WFILE()
{
    // The sizes go in while the stream is still open, before the base destructor runs. With 1920
    // sample bytes the file is 1964 bytes long, so offset 4 gets 1956 (all but the first 8 bytes)
    // and offset 40 gets 1920. A file shorter than 44 bytes has no full header and is left as it
    // is.
    if (file && direction == 1 && std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length >= 44) {
            unsigned char size[4];
            put32(size, static_cast<uint32_t>(length - 8));
            if (std::fseek(file, 4, SEEK_SET) == 0) {
                std::fwrite(size, 1, 4, file);
            }
            put32(size, dataBytes);
            if (std::fseek(file, 40, SEEK_SET) == 0) {
                std::fwrite(size, 1, 4, file);
            }
        }
    }
    channels.clear();
}

int FIO_WFILE::bytes_per_sample() const
{
    return bytesOf(sampleType);
}

int FIO_WFILE::open(const std::string& readPrefix, const std::string& writePrefix, const std::string& name,
                    const char* mode, char traceLetter, const FioFormatter* traceFormatter, std::string& errorOut)
{
    const int result = FIO_FILE::open(readPrefix, writePrefix, name, mode, traceLetter, traceFormatter, errorOut);
    // The header for writing waits for write_header, since the channel count and rate are not
    // known here.
    if (result != 0 || direction != 0) {
        return result;
    }
    return readHeader(errorOut);
}

int FIO_WFILE::readHeader(std::string& errorOut)
{
    const std::string failure = "Cannot read wav file " + path;
    long fileLength = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        fileLength = std::ftell(file);
    }
    unsigned char riff[12];
    if (fileLength < 12 || std::fseek(file, 0, SEEK_SET) != 0 || std::fread(riff, 1, 12, file) != 12 ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        errorOut = failure;
        return 1;
    }
    uint32_t size = 0;
    unsigned char fmt[16];
    if (!findChunk(file, fileLength, "fmt ", &size) || size != 16 || std::fread(fmt, 1, 16, file) != 16) {
        errorOut = failure;
        return 1;
    }
    const uint16_t tag = get16(fmt);
    const uint16_t channelsInFile = get16(fmt + 2);
    const uint16_t bits = get16(fmt + 14);
    // Only integer PCM of 16 or 32 bits passes, so a float file written by this class (format 3)
    // cannot be read back by it.
    if (tag != 1 || (bits != 16 && bits != 32) || channelsInFile == 0) {
        errorOut = failure;
        return 1;
    }
    channelCount = channelsInFile;
    sampleRate = get32(fmt + 4);
    if (!findChunk(file, fileLength, "data", &size)) {
        errorOut = failure;
        return 1;
    }
    dataBytes = size;
    fileSampleType = bits == 16 ? 0 : 1;
    return 0;
}

int FIO_WFILE::write_header(uint16_t count, uint32_t rate, std::string& errorOut)
{
    channelCount = count;
    sampleRate = rate;
    // Null pointers until the opener fills them; trace_write refuses to write while one is
    // missing.
    channels.assign(count, nullptr);
    const uint32_t bytes = static_cast<uint32_t>(bytes_per_sample());
    unsigned char header[44] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    put32(header + 16, 16);
    put16(header + 20, sampleType == 2 ? 3 : 1);
    put16(header + 22, count);
    put32(header + 24, rate);
    // For two int16 channels at 48000 Hz this is 192000 bytes per second, at 4 bytes per frame.
    put32(header + 28, count * bytes * rate);
    put16(header + 32, static_cast<uint16_t>(bytes * count));
    put16(header + 34, static_cast<uint16_t>(bytes * 8));
    std::memcpy(header + 36, "data", 4);
    if (!file || std::fwrite(header, 1, 44, file) != 44) {
        errorOut = "Cannot write " + path;
        return 1;
    }
    return 0;
}

int FIO_WFILE::trace_write(int64_t index, void* /*object*/, char* buffer, size_t bufferSize, std::string& errorOut)
{
    if (direction != 1 || index < 0) {
        return 0;
    }
    const uint64_t width = static_cast<uint64_t>(bytes_per_sample());
    const uint64_t n = width * channelCount * valuesPerBlock;
    bool channelsReady = channels.size() == channelCount && width > 0;
    for (void* c : channels) {
        channelsReady = channelsReady && c != nullptr;
    }
    // For int16, two channels and 1024 values, n is 4096. These checks come before buffer is
    // touched, so a block refused here leaves the file unchanged.
    if (!buffer || n > bufferSize || !channelsReady) {
        errorOut = "Trace buffer error";
        return 1;
    }
    char* out = buffer;
    for (uint64_t v = 0; v < valuesPerBlock; ++v) {
        for (uint16_t c = 0; c < channelCount; ++c) {
            std::memcpy(out, static_cast<const char*>(channels[c]) + v * width, width);
            out += width;
        }
    }
    // The data size field holds 32 bits; a trace that would outgrow it is refused rather than wrapped.
    if (!file || n > std::numeric_limits<uint32_t>::max() - dataBytes || std::fwrite(buffer, 1, n, file) != n) {
        errorOut = "Cannot write " + path;
        return 1;
    }
    dataBytes += static_cast<uint32_t>(n);
    return 0;
}

int FIO_WFILE::read_trace(int64_t /*index*/, void* /*object*/, std::string& errorOut)
{
    if (direction != 0) {
        return 0;
    }
    if (channels.size() != channelCount) {
        errorOut = "Channel count does not match between wav file and trace variable: " + path;
        return 1;
    }
    if (static_cast<uint32_t>(sampleType) != fileSampleType) {
        errorOut = "Sample types do not match between wav file and trace variable: " + path;
        return 1;
    }
    if (sampleType == 2) {
        errorOut = "Sample type FLOAT32 trace read not supported: " + path;
        return 1;
    }
    const int width = bytes_per_sample();
    return readFrames(channels.data(), width, valuesPerBlock, errorOut);
}

int FIO_WFILE::readFrames(void* const* values, int width, uint64_t count, std::string& errorOut)
{
    const uint64_t n = static_cast<uint64_t>(width) * channelCount * count;
    // A block that is not complete is not started: of 10000 bytes in 4096-byte blocks, two are
    // read and the remaining 1808 give result 2.
    if (dataBytes < n) {
        errorOut = "End of file " + path;
        return 2;
    }
    for (uint16_t c = 0; c < channelCount; ++c) {
        if (!values[c]) {
            errorOut = "Cannot read " + path;
            return 1;
        }
    }
    dataBytes -= static_cast<uint32_t>(n);
    unsigned char frame[4];
    for (uint64_t v = 0; v < count; ++v) {
        for (uint16_t c = 0; c < channelCount; ++c) {
            if (!file || std::fread(frame, 1, static_cast<size_t>(width), file) != static_cast<size_t>(width)) {
                errorOut = "Cannot read " + path;
                return 1;
            }
            // Little-endian samples into the host's integers.
            if (width == 2) {
                const int16_t s = static_cast<int16_t>(get16(frame));
                std::memcpy(static_cast<char*>(values[c]) + v * 2, &s, 2);
            } else {
                const int32_t s = static_cast<int32_t>(get32(frame));
                std::memcpy(static_cast<char*>(values[c]) + v * 4, &s, 4);
            }
        }
    }
    return 0;
}

int FIO_WFILE::read_int16(int16_t* const* values, uint64_t count, std::string& errorOut)
{
    // The copy is needed because an array of int16_t pointers does not convert to an array of void
    // pointers. The width is fixed at 2 here, so callers must know that the file holds 16-bit
    // samples.
    std::vector<void*> pointers(values, values + channelCount);
    return readFrames(pointers.data(), 2, count, errorOut);
}

int FIO_WFILE::read_int32(int32_t* const* values, uint64_t count, std::string& errorOut)
{
    std::vector<void*> pointers(values, values + channelCount);
    return readFrames(pointers.data(), 4, count, errorOut);
}

int FIO_WFILE::write_int16(const int16_t* const* values, uint64_t count, std::string& errorOut)
{
    const uint64_t n = 2ull * channelCount * count;
    if (!file || n > std::numeric_limits<uint32_t>::max() - dataBytes) {
        errorOut = "Cannot write " + path;
        return 1;
    }
    unsigned char sample[2];
    for (uint64_t v = 0; v < count; ++v) {
        for (uint16_t c = 0; c < channelCount; ++c) {
            put16(sample, static_cast<uint16_t>(values[c][v]));
            if (std::fwrite(sample, 1, 2, file) != 2) {
                errorOut = "Cannot write " + path;
                return 1;
            }
            // Counted per sample, so that after a failed write the total still covers the samples
            // accepted before it.
            dataBytes += 2;
        }
    }
    return 0;
}
