#pragma once

#include "PipeConfigurerBase.h"
#include "PipeConfigurerFactory.h"

namespace IxaIsp {

// Processing mode "DepthToYCbCr": a depth image encoded as YCbCr when a frame enables the encoding; otherwise the depth
// values pass through the two conversions unchanged. All state is the base's; configure() builds the chain once.
class PipeConfigurer_DepthToYCbCr : public PipeConfigurerBase
{
public:
    ~PipeConfigurer_DepthToYCbCr() override;

    // The per-frame hook; this mode changes nothing.
    void adjustSettings(const std::shared_ptr<Ticket>& ticket) override;
    void configure() override;
};

class PipeConfigurerFactory_DepthToYCbCr : public PipeConfigurerFactoryFor<PipeConfigurer_DepthToYCbCr>
{
public:
    PipeConfigurerFactory_DepthToYCbCr()
        : PipeConfigurerFactoryFor<PipeConfigurer_DepthToYCbCr>("DepthToYCbCr")
    {
    }
};

} // namespace IxaIsp
