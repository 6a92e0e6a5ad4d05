#pragma once

#include "PipeConfigurerBase.h"
#include "PipeConfigurerFactory.h"

namespace IxaIsp {

// Processing mode "RawToRgbLowRes": the live preview of a camera frame at the size it comes in, developed in one fused
// kernel. All state is the base's; configure() builds the chain once.
class PipeConfigurer_RawToRgbLowRes : public PipeConfigurerBase
{
public:
    ~PipeConfigurer_RawToRgbLowRes() override;

    // The per-frame hook; this mode changes nothing.
    void adjustSettings(const std::shared_ptr<Ticket>& ticket) override;
    void configure() override;
};

class PipeConfigurerFactory_RawToRgbLowRes : public PipeConfigurerFactoryFor<PipeConfigurer_RawToRgbLowRes>
{
public:
    PipeConfigurerFactory_RawToRgbLowRes()
        : PipeConfigurerFactoryFor<PipeConfigurer_RawToRgbLowRes>("RawToRgbLowRes")
    {
    }
};

} // namespace IxaIsp
