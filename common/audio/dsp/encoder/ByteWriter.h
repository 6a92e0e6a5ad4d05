#pragma once

// Little-endian writers of values into a byte buffer that never pass its end: each writes nothing and
// returns 0 when the remaining size is smaller than what it has to write, else the bytes written.

#include <cstddef>
#include <cstdint>

// Generic names of the library get a linkage of their own (see core/Spectrum.h).
inline namespace audio_dsp {

size_t write_f64(uint8_t* buffer, size_t size, double value);
size_t write_f64_array(uint8_t* buffer, size_t size, const double* values, size_t count);
size_t write_f32(uint8_t* buffer, size_t size, float value);
size_t write_f32_array(uint8_t* buffer, size_t size, const float* values, size_t count);
size_t write_i16(uint8_t* buffer, size_t size, int16_t value);
size_t write_i16_array(uint8_t* buffer, size_t size, const int16_t* values, size_t count);
size_t write_i32(uint8_t* buffer, size_t size, int32_t value);
size_t write_i32_array(uint8_t* buffer, size_t size, const int32_t* values, size_t count);
size_t write_u8(uint8_t* buffer, size_t size, uint8_t value);
size_t write_bytes(uint8_t* buffer, size_t size, const uint8_t* bytes, size_t length);

} // namespace audio_dsp
