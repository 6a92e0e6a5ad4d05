#pragma once

#include "AlgorithmFactory.h"
#include "KernelAlgorithm.h"

#include <cstdint>
#include <memory>

namespace IxaIsp {

class Context;
class Image;
class KernelCollectionImpl;
class KernelImpl;

// Film grain on a luma image: a grain map made on the device from a counter-based hash, so that
// a frame number picks a repeatable stretch of one random sequence (the pattern repeats every 32
// frames), weighted by a mid-tone response. Its kernels are not in the built-in kernel source: it
// runs where its source file is compiled.
class Algorithm_Grain : public KernelAlgorithm
{
public:
    Algorithm_Grain();
    ~Algorithm_Grain() override;

    bool canBeDisabled(bool& enabledByDefault) const override;
    void declareFunctions(KernelBuilder& builder) override;
    // Off for the frame when "amount" is not positive; otherwise regenerates the grain map for the
    // frame's "frameNumber" once the input format is known.
    void bindArguments() override;

    // The map's size for a luma image of width x height and a grain "size": (1 - size) times each
    // side, even, at least 2 and at most the side; a size above 1 gives the full side.
    static uint32_t grainMapSide(uint32_t side, float size);

    const std::shared_ptr<Image>& getGrainMap() const { return grainMap; }
    const std::shared_ptr<Image>& getResponseMap() const { return responseMap; }

private:
    void generateGrainMap(uint32_t width, uint32_t height, int frameNumber);

    static constexpr int ResponseMapSize = 128;

    std::shared_ptr<Context> context;
    PinHandle in;
    PinHandle out;
    std::shared_ptr<ParamImpl<float>> amount;
    std::shared_ptr<ParamImpl<float>> size;
    std::shared_ptr<ParamImpl<float>> roughness;
    std::shared_ptr<FuncImpl> function;
    std::shared_ptr<KernelCollectionImpl> kernels;
    std::shared_ptr<KernelImpl> mapKernel;
    std::shared_ptr<KernelImpl> responseKernel;
    std::shared_ptr<Image> grainMap;
    std::shared_ptr<Image> responseMap;
    bool responseGenerated = false;
};

using AlgorithmFactory_Grain = AlgorithmFactoryFor<Algorithm_Grain>;

} // namespace IxaIsp
