/*
 * Serialises numbers into a byte buffer as little-endian bytes. The multi-byte writers all reduce
 * to writeArray, a scalar being an array of one: it checks the room once, then copies each value's
 * bits into an unsigned integer of the same width and stores them by shifts. No position is kept,
 * so the caller advances its own pointer and remaining size by the returned count.
 */
#include "ByteWriter.h"

#include <cstring>

inline namespace audio_dsp {

namespace {

// Bytes of an unsigned value, lowest first, whatever the host's byte order.
template <typename Unsigned>
void putLittleEndian(uint8_t* out, Unsigned value)
{
    for (size_t i = 0; i < sizeof(Unsigned); ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

template <typename Value, typename Unsigned>
size_t writeArray(uint8_t* buffer, size_t size, const Value* values, size_t count)
{
    static_assert(sizeof(Value) == sizeof(Unsigned), "same width");
    // Dividing the size avoids the overflow that count * sizeof(Value) could have. For doubles a
    // size of 20 gives 20 / 8 = 2, so a count of 3 writes nothing rather than two values.
    if (count > size / sizeof(Value)) {
        return 0;
    }
    for (size_t i = 0; i < count; ++i) {
        Unsigned bits;
        // Takes the bit pattern within the aliasing rules; a value cast would turn 1.0f into 1,
        // not 0x3F800000.
        std::memcpy(&bits, &values[i], sizeof(bits));
        putLittleEndian(buffer + i * sizeof(Value), bits);
    }
    return count * sizeof(Value);
}

} // namespace

size_t write_f64(uint8_t* buffer, size_t size, double value)
{
    return write_f64_array(buffer, size, &value, 1);
}

size_t write_f64_array(uint8_t* buffer, size_t size, const double* values, size_t count)
{
    return writeArray<double, uint64_t>(buffer, size, values, count);
}

size_t write_f32(uint8_t* buffer, size_t size, float value)
{
    return write_f32_array(buffer, size, &value, 1);
}

size_t write_f32_array(uint8_t* buffer, size_t size, const float* values, size_t count)
{
    return writeArray<float, uint32_t>(buffer, size, values, count);
}

size_t write_i16(uint8_t* buffer, size_t size, int16_t value)
{
    return write_i16_array(buffer, size, &value, 1);
}

size_t write_i16_array(uint8_t* buffer, size_t size, const int16_t* values, size_t count)
{
    return writeArray<int16_t, uint16_t>(buffer, size, values, count);
}

size_t write_i32(uint8_t* buffer, size_t size, int32_t value)
{
    return write_i32_array(buffer, size, &value, 1);
}

size_t write_i32_array(uint8_t* buffer, size_t size, const int32_t* values, size_t count)
{
    return writeArray<int32_t, uint32_t>(buffer, size, values, count);
}

size_t write_u8(uint8_t* buffer, size_t size, uint8_t value)
{
    if (size == 0) {
        return 0;
    }
    buffer[0] = value;
    return 1;
}

size_t write_bytes(uint8_t* buffer, size_t size, const uint8_t* bytes, size_t length)
{
    if (length > size) {
        return 0;
    }
    std::memcpy(buffer, bytes, length);
    return length;
}

} // namespace audio_dsp
