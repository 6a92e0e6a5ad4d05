/*
 * Keeps its own copies of the client's latest records and pushes configuration changes to a single
 * observer; frames are stored without a notification.
 */
#include "SynthesisMetadataControl.h"

void SynthesisMetadataControl::setMetadataConfig(const MetadataConfig& config)
{
    storedConfig = std::make_unique<MetadataConfig>(config);
    // Told only after the copy is stored, so an observer that calls metadataConfig() from the
    // callback gets the new record.
    if (observer) {
        observer->metadataConfigChanged(config.bandCount, config.channelCount);
    }
}

void SynthesisMetadataControl::setMetadata(const MetadataFrame& frame)
{
    storedFrame = std::make_unique<MetadataFrame>(frame);
}

void SynthesisMetadataControl::setObserver(ISynthesisMetadataControlObserver* newObserver)
{
    observer = newObserver;
}

void SynthesisMetadataControl::removeObserver(ISynthesisMetadataControlObserver* oldObserver)
{
    // A late removal by a replaced observer leaves its successor attached.
    if (observer == oldObserver) {
        observer = nullptr;
    }
}
