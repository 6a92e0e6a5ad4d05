/*
 * Pairs the writer with its option, so that slot count and record reading agree.
 */
#include "J2kEncoder.h"

#include "J2kCodestreamWriter.h"

J2kEncoder::J2kEncoder()
    : writer(J2kCodestreamWriter::create(0))
{
}

J2kEncoder::~J2kEncoder() = default;

int J2kEncoder::encode(const uint8_t* source, std::size_t sourceLength, uint8_t* destination, std::size_t capacity)
{
    const int result = writer->encode(source, sourceLength, destination, capacity, currentOption);
    // Resetting leaves the written length alone, so codestreamLength still describes this run.
    writer->reset();
    return result;
}

void J2kEncoder::setOption(int option)
{
    if (option == currentOption) {
        return;
    }
    currentOption = option;
    if (writer) {
        // The new writer starts with length 0 and no kept zero bit-planes.
        writer = J2kCodestreamWriter::create(option);
    }
}

std::size_t J2kEncoder::codestreamLength() const
{
    return writer->codestreamLength();
}
