#pragma once

#include "FioFile.h"

#include <cstdint>
#include <vector>

// A WAV trace file: one channel per traced object, valuesPerBlock sample frames per block. The header
// is written when the file is opened for writing and completed when the object is destroyed; when
// reading, the header and its chunks are checked against the file at open.
class FIO_WFILE : public FIO_FILE
{
public:
    // sampleType of the traced variable: 0 int16, 1 int32, 2 float32.
    FIO_WFILE(int32_t sampleType, uint64_t valuesPerBlock);
    ~FIO_WFILE() override;

    int open(const std::string& readPrefix, const std::string& writePrefix, const std::string& name, const char* mode,
             char letter, const FioFormatter* formatter, std::string& errorOut) override;
    int read_trace(int64_t index, void* object, std::string& errorOut) override;
    int trace_write(int64_t index, void* object, char* buffer, size_t bufferSize, std::string& errorOut) override;

    // Writes the 44-byte header with zero sizes; channels takes channelCount entries.
    int write_header(uint16_t channelCount, uint32_t sampleRate, std::string& errorOut);
    int read_int16(int16_t* const* values, uint64_t count, std::string& errorOut);
    int read_int32(int32_t* const* values, uint64_t count, std::string& errorOut);
    int write_int16(const int16_t* const* values, uint64_t count, std::string& errorOut);
    int bytes_per_sample() const;

    uint32_t fileSampleType = 0; // from the header when reading: 0 16-bit, 1 32-bit
    int32_t sampleType;
    std::vector<void*> channels;
    uint64_t valuesPerBlock;
    uint16_t channelCount = 0;
    uint32_t sampleRate = 0;
    uint32_t dataBytes = 0; // writing: sample bytes written; reading: sample bytes left

private:
    int readHeader(std::string& errorOut);
    int readFrames(void* const* values, int width, uint64_t count, std::string& errorOut);
};
