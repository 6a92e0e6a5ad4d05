#pragma once

#include "PipeConfigurerBase.h"
#include "PipeConfigurerFactory.h"

namespace IxaIsp {

// Processing mode "RgbToRgb": the enhancement part of the full-quality development for images that are already RGB:
// inverse tone curve, temporal and spatial noise filters, tone curve, a luma/chroma split in which only the chroma is
// subsampled and denoised, HSV adjustment and sharpening, optional YCbCr, optional lens-geometry correction, scaling.
// All state is the base's; configure() builds the chain once.
class PipeConfigurer_RgbToRgb : public PipeConfigurerBase
{
public:
    ~PipeConfigurer_RgbToRgb() override;

    // The chroma is subsampled only when it is also denoised, as in the full-quality raw mode.
    void adjustSettings(const std::shared_ptr<Ticket>& ticket) override;
    void configure() override;
};

class PipeConfigurerFactory_RgbToRgb : public PipeConfigurerFactoryFor<PipeConfigurer_RgbToRgb>
{
public:
    PipeConfigurerFactory_RgbToRgb()
        : PipeConfigurerFactoryFor<PipeConfigurer_RgbToRgb>("RgbToRgb")
    {
    }
};

} // namespace IxaIsp
