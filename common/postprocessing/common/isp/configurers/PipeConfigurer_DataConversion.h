#pragma once

#include "PipeConfigurerBase.h"
#include "PipeConfigurerFactory.h"

namespace IxaIsp {

// Processing mode "DataConversion": a format conversion only, the input conversion followed by the output conversion.
// All state is the base's; configure() builds the chain once.
class PipeConfigurer_DataConversion : public PipeConfigurerBase
{
public:
    ~PipeConfigurer_DataConversion() override;

    // The per-frame hook; this mode changes nothing.
    void adjustSettings(const std::shared_ptr<Ticket>& ticket) override;
    void configure() override;
};

class PipeConfigurerFactory_DataConversion : public PipeConfigurerFactoryFor<PipeConfigurer_DataConversion>
{
public:
    PipeConfigurerFactory_DataConversion()
        : PipeConfigurerFactoryFor<PipeConfigurer_DataConversion>("DataConversion")
    {
    }
};

} // namespace IxaIsp
