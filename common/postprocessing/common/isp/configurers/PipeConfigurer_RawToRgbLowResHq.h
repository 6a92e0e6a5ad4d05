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

    // Per frame: while the noise filter passes frames through, the input conversion hands a planar
    // 16-bit frame on unconverted, and the fused stage reads it itself with the conversion's
    // scale; a frame the filter works on is converted into an image first.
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
