#pragma once

#include "IAnalysisMetadataControl.h"
#include "MetadataConfig.h"
#include "MetadataFrame.h"

#include <memory>

// Holds the metadata configuration and frame an analysis processor publishes. The processor configures
// it in its allocation and writes the frame every block, on its processing thread; each configure
// replaces both records, so pointers fetched earlier become invalid.
class AnalysisMetadataControl : public vrprocessor::IAnalysisMetadataControl
{
public:
    MetadataConfig* metadataConfig() override { return config.get(); }
    MetadataFrame* metadata() override { return frame.get(); }

    int configure(int bandCount, int directionCount, int channelCount);

private:
    std::unique_ptr<MetadataConfig> config;
    std::unique_ptr<MetadataFrame> frame;
};
