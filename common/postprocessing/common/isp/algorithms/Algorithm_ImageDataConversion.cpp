/*
 * Settles the output format from the parameters and reduces the bit depths of both sides to a
 * single scale factor for the kernel. A parameter of 0 or less counts as unset: size and data type
 * then come from the input, and a bit depth is the full width of its data type. While
 * unconfigured, no format is read or set and the scale stays 1.
 */
#include "Algorithm_ImageDataConversion.h"

#include "Format.h"

namespace IxaIsp {

Algorithm_ImageDataConversion::Algorithm_ImageDataConversion() = default;

Algorithm_ImageDataConversion::~Algorithm_ImageDataConversion() = default;

uint64_t Algorithm_ImageDataConversion::maxValue(uint32_t bits)
{
    // Shifting a 64-bit value by 64 or more is undefined in C++, so such widths are answered with
    // all bits set. 10 bits give 1023.
    return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}

void Algorithm_ImageDataConversion::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("input");
    out = addOutputPin("output");
    outputFormat = addParam<int>("outputFormat", 0);
    inputBitDepth = addParam<int>("inputBitDepth", 0);
    outputBitDepth = addParam<int>("outputBitDepth", 0);
    outputWidth = addParam<int>("outputWidth", 0);
    outputHeight = addParam<int>("outputHeight", 0);
    function = builder.addFunction("imageDataConversion");
    function->addSourceFile("OpenCl", "algorithm_imagedataconversion.cl");
    function->addEightPixelForm("OpenCl");
}

void Algorithm_ImageDataConversion::bindArguments()
{
    float scale = 1.0f;
    if (!isUnconfigured()) {
        const Format input = formats.getInputFormat("input");
        Format output = input;
        if (outputWidth->get() > 0) {
            output.setWidth(static_cast<uint32_t>(outputWidth->get()));
        }
        if (outputHeight->get() > 0) {
            output.setHeight(static_cast<uint32_t>(outputHeight->get()));
        }
        if (outputFormat->get() > 0) {
            output.setDataType(static_cast<uint32_t>(outputFormat->get()));
        }
        const uint32_t inputBits = dataTypeBitsPerChannel(input.dataType());
        // Read after the data type override above, so these are the bits of the type actually
        // written.
        const uint32_t outputBits = dataTypeBitsPerChannel(output.dataType());
        formats.setOutputFormat("output", output);
        const uint32_t inputDepth = inputBitDepth->get() > 0 ? static_cast<uint32_t>(inputBitDepth->get()) : inputBits;
        const uint32_t outputDepth =
            outputBitDepth->get() > 0 ? static_cast<uint32_t>(outputBitDepth->get()) : outputBits;
        // Stretch the input's used bits to the full range, then compress to the output's.
        const float stretch = static_cast<float>(maxValue(inputBits)) / static_cast<float>(maxValue(inputDepth));
        // 10 used bits in a 16-bit output give 1023 / 65535, so a full-scale 1.0 is stored as code
        // 1023.
        const float compress = static_cast<float>(maxValue(outputDepth)) / static_cast<float>(maxValue(outputBits));
        // For 10-bit data in 16-bit samples going to a full 8-bit output, stretch is 65535 / 1023,
        // about 64.06, and compress is 1. The top code 1023 reads as 1023 / 65535 and so ends at
        // 1.0.
        scale = stretch * compress;
    }
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
    function->setArg<float>(2, scale);
}

} // namespace IxaIsp
