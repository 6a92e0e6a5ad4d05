#pragma once

#include "PipeConfigurerBase.h"
#include "PipeConfigurerFactory.h"

namespace IxaIsp {

// Processing mode "RawToRgbLowResHq": the live preview as RawToRgbLowRes develops it, with the temporal noise filter
// before the fused kernel. All state is the base's; configure() builds the chain once.
class PipeConfigurer_RawToRgbLowResHq : public PipeConfigurerBase
{
public:
    ~PipeConfigurer_RawToRgbLowResHq() override;

    // Per frame: the input conversion hands a planar 16-bit frame on unconverted; the noise filter
    // converts it with the conversion's scale only for a frame it stores or filters, and the fused
    // stage reads an unfiltered one itself with the same scale.
    void adjustSettings(const std::shared_ptr<Ticket>& ticket) override;
    void configure() override;
};

class PipeConfigurerFactory_RawToRgbLowResHq : public PipeConfigurerFactoryFor<PipeConfigurer_RawToRgbLowResHq>
{
public:
    PipeConfigurerFactory_RawToRgbLowResHq()
        : PipeConfigurerFactoryFor<PipeConfigurer_RawToRgbLowResHq>("RawToRgbLowResHq")
    {
    }
};

} // namespace IxaIsp
