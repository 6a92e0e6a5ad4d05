#include "PipeConfigurer_PostStitch.h"

#include "PipeChainBuilder.h"

namespace IxaIsp {

PipeConfigurer_PostStitch::~PipeConfigurer_PostStitch() = default;

void PipeConfigurer_PostStitch::adjustSettings(const std::shared_ptr<Ticket>&) {}

void PipeConfigurer_PostStitch::configure()
{
    PipeChainBuilder chain(*this);
    chain.addStage("DataConversion", "ConvertInput");
    // The two conversions run alone, as the built-in single-function kernels named after them.
    chain.addStage("RgbToHsv", "RgbToHsv");
    chain.addStage("Sharpen", "Sharpen");
    chain.addStage("HsvToRgb", "HsvToRgb");
    chain.addStage("DataConversion", "ConvertOutput");
    chain.finish();
}

} // namespace IxaIsp
