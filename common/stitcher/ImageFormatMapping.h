#pragma once

#include <CL/cl.h>
#include <cstddef>
#include <cstdint>
#include <vector>

// Some devices lack image formats the stitcher names (PoCL has no CL_RG, CL_RGB, CL_RA,
// CL_INTENSITY or CL_LUMINANCE). Such a format is made as the nearest supported one whose
// reads give the same values: two and three channels widen to RGBA (missing channels 0, alpha
// 1), intensity and luminance become RGBA with the value repeated (alpha 1 for luminance), and
// the packed 10-bit type becomes RGBA of 16-bit normalised channels. Thread-safe.
class ImageFormatMapping
{
public:
    // The format an image asked for as format is made with in context: the format itself when
    // the context supports it for 2-D read-write images, else its mapping when that is
    // supported, else the format itself (the creation then reports the device's status).
    static cl_image_format madeFormat(cl_context context, const cl_image_format& format);
    // The same choice over a list of supported formats, for callers that have one.
    static cl_image_format madeFormat(const std::vector<cl_image_format>& supported, const cl_image_format& format);
    static bool isSupported(const std::vector<cl_image_format>& supported, const cl_image_format& format);
    // The 2-D read-write formats of a context, queried once per context and kept (entries are
    // never changed, so the reference stays valid).
    static const std::vector<cl_image_format>& supportedFormats(cl_context context);

    static uint32_t channelCount(cl_channel_order order);
    // Bytes of one pixel; 0 for a data type this mapping does not know.
    static size_t pixelBytes(const cl_image_format& format);

    // Host pixels laid out for format (rowPitch 0 = tight) rewritten for made, rows tight.
    static std::vector<uint8_t> pack(const cl_image_format& format, const cl_image_format& made, size_t width,
                                     size_t height, size_t rowPitch, const void* pixels);
    // Pixels read from an image of made, rewritten as format with tight rows.
    static std::vector<uint8_t> unpack(const cl_image_format& format, const cl_image_format& made, size_t width,
                                       size_t height, const void* pixels);
};
