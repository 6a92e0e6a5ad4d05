#include "PipeConfigurer_RawToRgb.h"

#include "FullQualityAdjustSettings.h"
#include "Pipe.h"
#include "PipeChainBuilder.h"

namespace IxaIsp {

PipeConfigurer_RawToRgb::~PipeConfigurer_RawToRgb() = default;

void PipeConfigurer_RawToRgb::adjustSettings(const std::shared_ptr<Ticket>& ticket)
{
    adjustFullQualitySettings(*this, ticket);
}

void PipeConfigurer_RawToRgb::configure()
{
    PipeChainBuilder chain(*this);
    chain.addStage("TemporalFrameHandler", "TemporalFrameHandler");
    chain.addStage("DeadPixelRemoval", "DeadPixelRemoval");
    chain.addStage("DataConversion", "ConvertInput");
    chain.addStage("TemporalNoiseFilter", "TemporalNoiseFilter");
    chain.addBuiltInCombined("InvEncodingFpnLevels");
    chain.addStage("SpatialNoiseFilter", "SpatialNoiseFilter");
    chain.addStage("GainMap", "GainMap");
    chain.addStage("SeparateComponents", "SeparateComponents");
    chain.addStage("Cfai", "Cfai");
    chain.addBuiltInCombined("CcmGammaRgbToYuv");
    // The colour stage has two outputs (luma and chroma), the chroma stages one pin each, and the
    // recombination two inputs: these joins are made pin by pin below.
    chain.addStageUnconnected("ChromaSubsample", "ChromaSubsample");
    chain.addStage("ChromaNoiseFilter", "ChromaNoiseFilter");
    chain.addBuiltInCombinedUnconnected("YuvToRgbHsv");
    chain.addStage("Sharpen", "Sharpen");
    chain.addBuiltInCombined("HsvToRgbMask");
    chain.addStage("Dewarp", "Dewarp");
    chain.addStage("Scaler", "Scaler");
    chain.addStage("DataConversion", "ConvertOutput");
    chain.finish();

    // Only the chroma passes the subsampling and its noise filter; the luma goes straight on.
    const std::shared_ptr<Pipe> pipe = getPipe();
    pipe->connect("CcmGammaRgbToYuv", "UV", "ChromaSubsample", "UV");
    pipe->connect("ChromaNoiseFilter", "UV", "YuvToRgbHsv", "UV");
    pipe->connect("CcmGammaRgbToYuv", "Y", "YuvToRgbHsv", "Y");
}

} // namespace IxaIsp
