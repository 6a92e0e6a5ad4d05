#pragma once

#include "AlgorithmFactory.h"
#include "KernelCollectionImpl.h"
#include "SingleFrameAlgorithm.h"

#include <memory>

namespace IxaIsp {

class Context;
class Image;

// Demosaics a one-channel Bayer mosaic (green-blue over red-green) into RGB with alpha 1: a
// luminance estimate and a multiplexed chrominance are low-passed, the chrominance of each colour
// is interpolated at every pixel and the luminance added back, in the gamma domain of "preGamma".
// The gamma lookups and the luminance filter's coefficients are kept and rebuilt only when their
// parameter changes.
class Algorithm_Cfai : public SingleFrameAlgorithm
{
public:
    static constexpr uint32_t GammaLutSize = 1024;
    static constexpr uint32_t LumaFilterTaps = 25;

    Algorithm_Cfai();
    ~Algorithm_Cfai() override;

    void initialize() override;
    // The input's format with four channels. NotSupported unless the input has one channel of
    // normalised or float samples.
    void setup() override;
    void processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output) override;

    // The kept tables, null before the first frame.
    const std::shared_ptr<Image>& getGammaLut() const { return gammaLut; }
    const std::shared_ptr<Image>& getInverseGammaLut() const { return inverseGammaLut; }
    const std::shared_ptr<Image>& getLumaLowPassFilter() const { return lumaLowPassFilter; }
    // How often each table was rebuilt.
    int getGammaLutBuilds() const { return gammaLutBuilds; }
    int getLumaLowPassFilterBuilds() const { return lumaLowPassFilterBuilds; }

private:
    KernelCollectionImpl collection;
    std::shared_ptr<Context> context;
    std::shared_ptr<Image> gammaLut;
    std::shared_ptr<Image> inverseGammaLut;
    float lastGamma = 0.0f;
    std::shared_ptr<Image> lumaLowPassFilter;
    float lastStrength = 0.0f;
    int gammaLutBuilds = 0;
    int lumaLowPassFilterBuilds = 0;
    std::shared_ptr<ParamImpl<float>> chromaLowPassFilterStrength;
    std::shared_ptr<ParamImpl<float>> lumaLowPassFilterStrength;
    std::shared_ptr<ParamImpl<float>> preGamma;
    std::shared_ptr<ParamImpl<bool>> applyInverseGamma;
};

using AlgorithmFactory_Cfai = AlgorithmFactoryFor<Algorithm_Cfai>;

} // namespace IxaIsp
