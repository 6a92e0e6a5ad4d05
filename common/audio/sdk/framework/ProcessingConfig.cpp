/*
 * Gives the configuration value semantics although it owns its layout through a pointer, and maps
 * device names to array kinds. A missing layout, as left by a move, is treated as one of 0
 * channels in copies and comparisons.
 */
#include "ProcessingConfig.h"

ProcessingConfig::ProcessingConfig()
    : layout(std::make_unique<SpeakerLayout>(0))
{
}

// The copy always owns a layout, even when the source was moved from.
ProcessingConfig::ProcessingConfig(const ProcessingConfig& other)
    : inputs(other.inputs)
    , outputs(other.outputs)
    , sampleFormat(other.sampleFormat)
    , interleaved(other.interleaved)
    , blockSize(other.blockSize)
    , sampleRate(other.sampleRate)
    , deviceName(other.deviceName)
    , layout(std::make_unique<SpeakerLayout>(other.layout ? *other.layout : SpeakerLayout(0)))
{
}

ProcessingConfig& ProcessingConfig::operator=(const ProcessingConfig& other)
{
    if (this != &other) {
        // The full copy is made first, so if it runs out of memory the target is unchanged; the
        // move that follows cannot throw.
        ProcessingConfig copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ProcessingConfig::~ProcessingConfig() = default;

bool ProcessingConfig::operator==(const ProcessingConfig& other) const
{
    // Stands in for a null layout, so a moved-from record can equal one holding an empty layout.
    const SpeakerLayout none(0);
    return inputs == other.inputs && outputs == other.outputs && sampleFormat == other.sampleFormat &&
           interleaved == other.interleaved && blockSize == other.blockSize && sampleRate == other.sampleRate &&
           deviceName == other.deviceName && (layout ? *layout : none) == (other.layout ? *other.layout : none);
}

// Case matters: "MK1" gives 3, not 1.
int microphoneArrayKind(const std::string& deviceName)
{
    if (deviceName == "mk1") {
        return 1;
    }
    if (deviceName == "mk0") {
        return 0;
    }
    if (deviceName == "mk1AnalysisMicEq") {
        return 2;
    }
    return 3;
}
