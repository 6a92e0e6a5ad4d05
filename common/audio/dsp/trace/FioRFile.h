#pragma once

#include "FioFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A raw trace file of a traced variable: each block appends (or reads back) the variable's bytes as
// they lie in memory, with no header. The stream gets its buffer when the file is opened, so that the
// per-block writes allocate nothing. Results as FIO_FILE's. Used from one thread at a time.
class FIO_RFILE : public FIO_FILE
{
public:
    // values points at bytesPerBlock bytes that stay valid while the file is open.
    FIO_RFILE(void* values, size_t bytesPerBlock);
    // Closes the stream while its buffer still exists: closing flushes the last blocks from it.
    ~FIO_RFILE() override;

    int open(const std::string& readPrefix, const std::string& writePrefix, const std::string& name, const char* mode,
             char letter, const FioFormatter* formatter, std::string& errorOut) override;
    // 0 also when the file is not open for reading; 2 at the end of the file.
    int read_trace(int64_t index, void* object, std::string& errorOut) override;
    // 0 also when the file is not open for writing, or for a negative index (as the WAV traces do, so
    // that every trace of a record stays at the same block).
    int trace_write(int64_t index, void* object, char* buffer, size_t bufferSize, std::string& errorOut) override;

    void* values;
    size_t bytesPerBlock;

private:
    std::vector<char> streamBuffer;
};
