#pragma once

#include "ISynthesisMetadataControl.h"
#include "ISynthesisMetadataControlObserver.h"
#include "MetadataConfig.h"
#include "MetadataFrame.h"

#include <memory>

// Holds copies of the last metadata configuration and frame a client gave a synthesis processor, and
// tells the observer (the processor) of each new configuration synchronously. No lock: the client sets
// records on the processing thread between blocks; a pointer from a getter lives until the next set of
// its kind.
class SynthesisMetadataControl : public vrprocessor::ISynthesisMetadataControl,
                                 public ISynthesisMetadataControlObservable
{
public:
    void setMetadataConfig(const MetadataConfig& config) override;
    void setMetadata(const MetadataFrame& frame) override;
    virtual MetadataConfig* metadataConfig() { return storedConfig.get(); }
    virtual MetadataFrame* metadata() { return storedFrame.get(); }

    void setObserver(ISynthesisMetadataControlObserver* observer) override;
    void removeObserver(ISynthesisMetadataControlObserver* observer) override;

private:
    std::unique_ptr<MetadataConfig> storedConfig;
    std::unique_ptr<MetadataFrame> storedFrame;
    ISynthesisMetadataControlObserver* observer = nullptr;
};
