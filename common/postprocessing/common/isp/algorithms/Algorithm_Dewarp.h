#pragma once

#include "AlgorithmFactory.h"
#include "KernelCollectionImpl.h"
#include "SingleFrameAlgorithm.h"

namespace IxaIsp {

class Context;

// Turns one camera's fisheye image into a latitude-longitude view of its front half, rolled by
// "roll" about ("centerX", "centerY"), bilinearly or with a Lanczos filter. Off unless a frame's
// "enabled" says otherwise. Used by one caller at a time under the library's serialisation; no
// lock.
class Algorithm_Dewarp : public SingleFrameAlgorithm
{
public:
    static constexpr uint32_t LookupSize = 128;

    Algorithm_Dewarp();
    ~Algorithm_Dewarp() override;

    void initialize() override;
    bool canBeDisabled(bool& enabledByDefault) const override;
    void setup() override;
    void processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output) override;

    // How often the lookup table has been built (once, on the first Lanczos frame).
    int getLookupBuilds() const { return lookupBuilds; }

private:
    KernelCollectionImpl collection;
    std::shared_ptr<Context> context;
    std::shared_ptr<KernelImpl> bilinearKernel;
    std::shared_ptr<KernelImpl> lanczosKernel;
    std::shared_ptr<KernelImpl> lookupKernel;
    std::shared_ptr<ParamImpl<float>> centerX;
    std::shared_ptr<ParamImpl<float>> centerY;
    std::shared_ptr<ParamImpl<float>> roll;
    std::shared_ptr<ParamImpl<float>> fov;
    std::shared_ptr<ParamImpl<int>> outputWidth;
    std::shared_ptr<ParamImpl<int>> outputHeight;
    std::shared_ptr<ParamImpl<bool>> useLanczos;
    std::shared_ptr<Image> lookup;
    int lookupBuilds = 0;
};

using AlgorithmFactory_Dewarp = AlgorithmFactoryFor<Algorithm_Dewarp>;

} // namespace IxaIsp
