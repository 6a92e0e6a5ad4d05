#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Callbacks of a raw trace. write places one block of the traced object in buffer, which holds
// capacity bytes, and returns the bytes it placed; read reads one block from stream and returns 0
// (success), 1 (read error) or 2 (end of file).
struct FioFormatter
{
    size_t (*write)(int64_t index, void* object, char* buffer, size_t capacity);
    int (*read)(int64_t index, void* object, FILE* stream);
};

// A trace file written or read through a formatter. Results: 0 success, 1 failure, 2 end of file,
// with a message naming the file in errorOut. Used from one thread at a time.
class FIO_FILE
{
public:
    FIO_FILE() = default;
    FIO_FILE(const FIO_FILE&) = delete;
    FIO_FILE& operator=(const FIO_FILE&) = delete;
    virtual ~FIO_FILE();

    // Mode "rb" or "rt" reads readPrefix + name; "wb", "wt", "ab" or "at" writes writePrefix + name.
    virtual int open(const std::string& readPrefix, const std::string& writePrefix, const std::string& name,
                     const char* mode, char letter, const FioFormatter* formatter, std::string& errorOut);
    // 0 also when the file is not open for reading.
    virtual int read_trace(int64_t index, void* object, std::string& errorOut);
    // 0 also when the file is not open for writing.
    virtual int trace_write(int64_t index, void* object, char* buffer, size_t bufferSize, std::string& errorOut);

    FILE* file = nullptr;
    std::string path;
    int32_t direction = 0; // 0 reading, 1 writing
    const FioFormatter* formatter = nullptr;
    char letter = 0;
};
