#pragma once

#include "PipeConfigurerBase.h"
#include "PipeConfigurerFactory.h"

namespace IxaIsp {

// Processing mode "Yuv420Subsample": the chroma planes of a planar 8-bit YUV image averaged over 2 x 2 blocks. All
// state is the base's; configure() builds the chain once.
class PipeConfigurer_Yuv420Subsample : public PipeConfigurerBase
{
public:
    ~PipeConfigurer_Yuv420Subsample() override;

    // The per-frame hook; this mode changes nothing.
    void adjustSettings(const std::shared_ptr<Ticket>& ticket) override;
    void configure() override;
};

class PipeConfigurerFactory_Yuv420Subsample : public PipeConfigurerFactoryFor<PipeConfigurer_Yuv420Subsample>
{
public:
    PipeConfigurerFactory_Yuv420Subsample()
        : PipeConfigurerFactoryFor<PipeConfigurer_Yuv420Subsample>("Yuv420Subsample")
    {
    }
};

} // namespace IxaIsp
