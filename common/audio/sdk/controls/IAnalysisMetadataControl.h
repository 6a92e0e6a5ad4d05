#pragma once

struct MetadataConfig;
struct MetadataFrame;

namespace vrprocessor {

// The metadata an analysis processor publishes: null until the processor configured it.
class IAnalysisMetadataControl
{
public:
    virtual MetadataConfig* metadataConfig() = 0;
    virtual MetadataFrame* metadata() = 0;
    virtual ~IAnalysisMetadataControl() = default;
};

} // namespace vrprocessor
