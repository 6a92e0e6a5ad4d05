/*
 * Builds an unbranched chain with no input conversion, as the colour stage follows the frame
 * handler directly, and ends it with two conversions of different types, the image one first.
 */
#include "PipeConfigurer_SolidColor.h"

#include "PipeChainBuilder.h"

namespace IxaIsp {

PipeConfigurer_SolidColor::~PipeConfigurer_SolidColor() = default;

void PipeConfigurer_SolidColor::adjustSettings(const std::shared_ptr<Ticket>&) {}

void PipeConfigurer_SolidColor::configure()
{
    PipeChainBuilder chain(*this);
    chain.addStage("TemporalFrameHandler", "TemporalFrameHandler");
    chain.addStage("SolidColor", "SolidColor");
    chain.addStage("RgbToYCbCr", "RgbToYCbCr");
    chain.addStage("ImageDataConversion", "ConvertImageOutput");
    chain.addStage("DataConversion", "ConvertOutput");
    chain.finish();
}

} // namespace IxaIsp
