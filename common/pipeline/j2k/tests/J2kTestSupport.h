#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the writer and conversion tests share: the reference fixtures of the build tree, J2I pass
// records made to order, and decoding through OpenJPEG.
namespace j2ktest {

constexpr std::size_t workBufferSize = 302400;

// A file of the reference folder (plane<k>.j2i, plane<k>.j2k, plane<k>.raw, gap1.j2i ...); empty,
// with a test failure, when it cannot be read.
std::vector<uint8_t> referenceFile(const std::string& name);

// The records as a conversion job's work buffer holds them: the bytes, then 0xFF up to 302,400.
std::vector<uint8_t> workBuffer(const std::vector<uint8_t>& records);

// One J2I pass record: code-block, pass number, and that many bytes of a pattern (of code-block and
// length only) that never ends in FF FF.
struct Record
{
    int block;
    int pass;
    int length;
};
std::vector<uint8_t> records(const std::vector<Record>& list, bool terminated = true);

// Decodes a code-stream with OpenJPEG in strict mode into 16-bit samples; false with the reason
// in error when OpenJPEG refuses it.
bool decode(const uint8_t* data, std::size_t size, std::vector<uint16_t>& samples, int& width, int& height,
            std::string& error);

} // namespace j2ktest
