#include "PipeConfigurer_RawToRgbLowResHq.h"

#include "Algorithm_TemporalNoiseFilter.h"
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
    bool filtered = false;
    if (settings->hasAlgorithmSettings(NoiseFilter)) {
        const std::shared_ptr<SettingsPool> noise = settings->getAlgorithmSettings(NoiseFilter);
        filtered = Algorithm_TemporalNoiseFilter::filters(
            noise->getBool("enabled", true), noise->getInt("frameCount", 1), noise->getFloat("sigma", 0.0f));
    }
    const std::shared_ptr<SettingsPool> convert = settings->getAlgorithmSettings(ConvertInput);
    convert->set("handOnPlanar", !filtered);
    // The fused stage scales the samples it reads itself exactly as the conversion would have.
    settings->getAlgorithmSettings(Fused)->set(BitDepthKey, convert->getInt(BitDepthKey, 0));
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
