#pragma once

#include "PipeConfigurerBase.h"
#include "PipeConfigurerFactory.h"

namespace IxaIsp {

// Processing mode "SolidColor": frames of one colour, delivered as RGB unless a frame enables the YCbCr conversion,
// then converted to the output form. All state is the base's; configure() builds the chain once.
class PipeConfigurer_SolidColor : public PipeConfigurerBase
{
public:
    ~PipeConfigurer_SolidColor() override;

    // The per-frame hook; this mode changes nothing.
    void adjustSettings(const std::shared_ptr<Ticket>& ticket) override;
    void configure() override;
};

class PipeConfigurerFactory_SolidColor : public PipeConfigurerFactoryFor<PipeConfigurer_SolidColor>
{
public:
    PipeConfigurerFactory_SolidColor()
        : PipeConfigurerFactoryFor<PipeConfigurer_SolidColor>("SolidColor")
    {
    }
};

} // namespace IxaIsp
