#pragma once

#include "PipeConfigurerBase.h"
#include "PipeConfigurerFactory.h"

namespace IxaIsp {

// Processing mode "RawToBayer": raw frames cleaned without being developed (dead pixels, temporal filter, inverse
// encoding curve, fixed-pattern noise), written as a full-resolution one-channel Bayer mosaic, with the bytes of
// every 16-bit sample swapped when a frame enables it. No levels, no demosaic, no colour. All state is the base's;
// configure() builds the chain once.
class PipeConfigurer_RawToBayer : public PipeConfigurerBase
{
public:
    ~PipeConfigurer_RawToBayer() override;

    // The per-frame hook; this mode changes nothing.
    void adjustSettings(const std::shared_ptr<Ticket>& ticket) override;
    void configure() override;
};

class PipeConfigurerFactory_RawToBayer : public PipeConfigurerFactoryFor<PipeConfigurer_RawToBayer>
{
public:
    PipeConfigurerFactory_RawToBayer()
        : PipeConfigurerFactoryFor<PipeConfigurer_RawToBayer>("RawToBayer")
    {
    }
};

} // namespace IxaIsp
