#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class J2kCodestreamWriter;

// One conversion job's JPEG 2000 encoder: its code-stream writer and the option the writer was made
// with. Threads: used by one thread at a time (the job's pool thread, or the converting thread
// between conversions).
class J2kEncoder
{
public:
    J2kEncoder();
    ~J2kEncoder();
    J2kEncoder(const J2kEncoder&) = delete;
    J2kEncoder& operator=(const J2kEncoder&) = delete;

    // Writes the code-stream of the pass records into destination; 0 when complete, -1 otherwise.
    // The writer is ready for the next code-stream afterwards in either case.
    int encode(const uint8_t* source, std::size_t sourceLength, uint8_t* destination, std::size_t capacity);
    // A changed option makes a new writer (the pass slots depend on it); the same one keeps it.
    void setOption(int option);
    int option() const { return currentOption; }
    // Length of the last complete code-stream.
    std::size_t codestreamLength() const;

private:
    std::unique_ptr<J2kCodestreamWriter> writer;
    int currentOption = 0;
};
