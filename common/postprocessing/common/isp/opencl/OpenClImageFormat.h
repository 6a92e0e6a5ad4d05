#pragma once

#include <CL/opencl.hpp>

#include <cstddef>
#include <cstdint>

namespace IxaIsp {

class Format;

// How the device holds the pixels of one library data type in an OpenCL image object. Devices
// without a two-channel order keep two channels as four of the same channel type (the missing ones
// 0, the fourth 1, so reads in kernels match the narrower order), and one-channel half floats are
// always held so (PoCL lists that format but its kernels write wrong values into it); host copies
// then repack through a staging block laid out tightly row after row.
class OpenClImageFormat
{
public:
    // The OpenCL image format of a data type, whatever the device supports. The channel count is
    // checked before the data type.
    static cl_image_format toClImageFormat(uint32_t dataType);
    // The form the context's devices support for read-write images of that dimension count (1 to 3):
    // the plain mapping, or four channels for a missing two-channel order and for one-channel half
    // floats; NotSupported otherwise.
    static OpenClImageFormat forDevice(const cl::Context& context, uint32_t dataType, uint32_t dimensions);
    // The form of an image object made elsewhere, holding pixels of that data type.
    static OpenClImageFormat ofImage(const cl::Image& image, uint32_t dataType);

    OpenClImageFormat() = default;
    OpenClImageFormat(const cl_image_format& format, bool widened);

    const cl_image_format& clFormat() const { return format; }
    bool isWidened() const { return widened; }
    // Bytes of one pixel on the device.
    size_t elementSize() const;

    // The staging block of a widened image of that (Packed) format: its size and pitches.
    size_t stagingSize(const Format& format) const;
    size_t stagingRowPitch(const Format& format) const;
    size_t stagingSlicePitch(const Format& format) const;
    // Host pixels of the format -> staging block, and back, for a widened form only; the block
    // holds stagingSize bytes.
    void widen(const Format& format, const uint8_t* pixels, uint8_t* staging) const;
    void narrow(const Format& format, const uint8_t* staging, uint8_t* pixels) const;

private:
    cl_image_format format{};
    bool widened = false;
};

} // namespace IxaIsp
