#pragma once

#include "PipeConfigurerBase.h"
#include "PipeConfigurerFactory.h"

namespace IxaIsp {

// Processing mode "RawToRgb": the full-quality development of raw camera frames. Raw corrections and
// noise filtering on the Bayer planes, the full mosaic demosaicked, colour and tone curve, a luma/chroma
// split in which only the chroma is subsampled and denoised, HSV adjustment and sharpening, the lens
// circle, optional YCbCr, optional dewarp, scaling and the output conversion. All state is the base's;
// configure() builds the chain once.
class PipeConfigurer_RawToRgb : public PipeConfigurerBase
{
public:
    ~PipeConfigurer_RawToRgb() override;

    // Chroma is subsampled only when it is also denoised (see FullQualityAdjustSettings.h).
    void adjustSettings(const std::shared_ptr<Ticket>& ticket) override;
    void configure() override;
};

class PipeConfigurerFactory_RawToRgb : public PipeConfigurerFactoryFor<PipeConfigurer_RawToRgb>
{
public:
    PipeConfigurerFactory_RawToRgb()
        : PipeConfigurerFactoryFor<PipeConfigurer_RawToRgb>("RawToRgb")
    {
    }
};

} // namespace IxaIsp
