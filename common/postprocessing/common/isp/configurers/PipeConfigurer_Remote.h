#pragma once

#include "PipeConfigurerBase.h"
#include "PipeConfigurerFactory.h"

namespace IxaIsp {

// Processing mode "Remote": the preview sent to a remote viewer: the temporal noise filter, then a fused kernel that
// ends after the tone curve (no HSV adjustment, no YCbCr). All state is the base's; configure() builds the chain once.
class PipeConfigurer_Remote : public PipeConfigurerBase
{
public:
    ~PipeConfigurer_Remote() override;

    // The per-frame hook; this mode changes nothing.
    void adjustSettings(const std::shared_ptr<Ticket>& ticket) override;
    void configure() override;
};

class PipeConfigurerFactory_Remote : public PipeConfigurerFactoryFor<PipeConfigurer_Remote>
{
public:
    PipeConfigurerFactory_Remote()
        : PipeConfigurerFactoryFor<PipeConfigurer_Remote>("Remote")
    {
    }
};

} // namespace IxaIsp
