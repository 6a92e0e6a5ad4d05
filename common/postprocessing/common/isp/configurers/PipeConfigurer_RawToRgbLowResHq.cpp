#include "PipeConfigurer_RawToRgbLowResHq.h"

#include "ImageSettings.h"
#include "PipeChainBuilder.h"
#include "SettingsPool.h"
#include "Ticket.h"

namespace IxaIsp {

PipeConfigurer_RawToRgbLowResHq::~PipeConfigurer_RawToRgbLowResHq() = default;

namespace {

const char* const ConvertInput = "ConvertInput";
const char* const NoiseFilter = "TemporalNoiseFilter";
const char* const Fused = "HqPreviewPipe";
const char* const BitDepthKey = "inputBitDepth";

} // namespace

void PipeConfigurer_RawToRgbLowResHq::adjustSettings(const std::shared_ptr<Ticket>& ticket)
{
    const std::shared_ptr<ImageSettings> settings = ticket ? ticket->getSettings() : nullptr;
    if (!settings || !settings->hasAlgorithmSettings(ConvertInput) || !settings->hasAlgorithmSettings(Fused)) {
        return;
    }
    // Both stages behind the conversion take a planar frame: the noise filter copies one itself
    // only when it stores or filters it, the fused stage reads it as it is. Each scales the samples
    // exactly as the conversion would have.
    const std::shared_ptr<SettingsPool> convert = settings->getAlgorithmSettings(ConvertInput);
    convert->set("handOnPlanar", true);
    const int bits = convert->getInt(BitDepthKey, 0);
    settings->getAlgorithmSettings(Fused)->set(BitDepthKey, bits);
    if (settings->hasAlgorithmSettings(NoiseFilter)) {
        settings->getAlgorithmSettings(NoiseFilter)->set(BitDepthKey, bits);
    }
}

void PipeConfigurer_RawToRgbLowResHq::configure()
{
    PipeChainBuilder chain(*this);
    chain.addStage("TemporalFrameHandler", "TemporalFrameHandler");
    chain.addStage("DeadPixelRemoval", "DeadPixelRemoval");
    chain.addStage("DataConversion", "ConvertInput");
    chain.addStage("TemporalNoiseFilter", "TemporalNoiseFilter");
    chain.addBuiltInCombined("HqPreviewPipe");
    chain.addStage("Scaler", "Scaler");
    chain.addStage("DataConversion", "ConvertOutput");
    chain.finish();
}

} // namespace IxaIsp
