#include "PipeConfigurer_RgbToRgb.h"

#include "FullQualityAdjustSettings.h"
#include "Pipe.h"
#include "PipeChainBuilder.h"

namespace IxaIsp {

PipeConfigurer_RgbToRgb::~PipeConfigurer_RgbToRgb() = default;

void PipeConfigurer_RgbToRgb::adjustSettings(const std::shared_ptr<Ticket>& ticket)
{
    adjustFullQualitySettings(*this, ticket);
}

void PipeConfigurer_RgbToRgb::configure()
{
    PipeChainBuilder chain(*this);
    chain.addStage("TemporalFrameHandler", "TemporalFrameHandler");
    chain.addStage("DataConversion", "ConvertInput");
    // A second tone-curve instance, which the colour adapters give the inverse curve, so that the
    // noise filters work on linear values.
    chain.addStage("Gamma", "InverseGamma");
    chain.addStage("TemporalNoiseFilter", "TemporalNoiseFilter");
    chain.addStage("SpatialNoiseFilter", "SpatialNoiseFilter");
    chain.addBuiltInCombined("GammaRgbToYuv");
    // The split has two outputs (luma and chroma), the chroma stages one pin each, and the
    // recombination two inputs: these joins are made pin by pin below.
    chain.addStageUnconnected("ChromaSubsample", "ChromaSubsample");
    chain.addStage("ChromaNoiseFilter", "ChromaNoiseFilter");
    chain.addBuiltInCombinedUnconnected("YuvToRgbHsvRgb");
    chain.addStage("Sharpen", "Sharpen");
    chain.addBuiltInCombined("HsvToRgbRgb");
    chain.addStage("Dewarp", "Dewarp");
    chain.addStage("Scaler", "Scaler");
    chain.addStage("DataConversion", "ConvertOutput");
    chain.finish();

    // Only the chroma passes the subsampling and its noise filter; the luma goes straight on.
    const std::shared_ptr<Pipe> pipe = getPipe();
    pipe->connect("GammaRgbToYuv", "UV", "ChromaSubsample", "UV");
    pipe->connect("ChromaNoiseFilter", "UV", "YuvToRgbHsvRgb", "UV");
    pipe->connect("GammaRgbToYuv", "Y", "YuvToRgbHsvRgb", "Y");
}

} // namespace IxaIsp
