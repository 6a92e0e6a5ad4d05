#pragma once

struct MetadataConfig;
struct MetadataFrame;

namespace vrprocessor {

// The metadata a synthesis processor receives; both setters keep deep copies.
class ISynthesisMetadataControl
{
public:
    virtual void setMetadataConfig(const MetadataConfig& config) = 0;
    virtual void setMetadata(const MetadataFrame& frame) = 0;
    virtual ~ISynthesisMetadataControl() = default;
};

} // namespace vrprocessor
