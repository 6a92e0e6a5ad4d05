#pragma once

#include "PipeConfigurerBase.h"
#include "PipeConfigurerFactory.h"

namespace IxaIsp {

// Processing mode "PostStitch": sharpening of a stitched RGB image on the value channel of its HSV form, then back to
// RGB. No temporal frame gate: every frame gives an output. All state is the base's; configure() builds the chain once.
class PipeConfigurer_PostStitch : public PipeConfigurerBase
{
public:
    ~PipeConfigurer_PostStitch() override;

    // The per-frame hook; this mode changes nothing.
    void adjustSettings(const std::shared_ptr<Ticket>& ticket) override;
    void configure() override;
};

class PipeConfigurerFactory_PostStitch : public PipeConfigurerFactoryFor<PipeConfigurer_PostStitch>
{
public:
    PipeConfigurerFactory_PostStitch()
        : PipeConfigurerFactoryFor<PipeConfigurer_PostStitch>("PostStitch")
    {
    }
};

} // namespace IxaIsp
