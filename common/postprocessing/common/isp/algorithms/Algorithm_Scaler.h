#pragma once

#include "AlgorithmFactory.h"
#include "KernelCollectionImpl.h"
#include "SingleFrameAlgorithm.h"

namespace IxaIsp {

class Context;

// Resizes an image to "outputWidth" x "outputHeight" (below 1: the input's), bilinearly or with a
// Lanczos filter whose reach grows with the reduction; off for a frame whose size does not change.
// Used by one caller at a time under the library's serialisation; no lock.
class Algorithm_Scaler : public SingleFrameAlgorithm
{
public:
    static constexpr uint32_t LookupSize = 128;

    Algorithm_Scaler();
    ~Algorithm_Scaler() override;

    void initialize() override;
    void setup() override;
    void processImage(const std::shared_ptr<Image>& input, const std::shared_ptr<Image>& output) override;

    // The Lanczos taps per side for a reduction from `inputWidth` to `outputWidth`: 3 for an
    // enlargement, 6 for halving.
    static int kernelSizeFor(uint32_t inputWidth, uint32_t outputWidth);
    // The kernel size the lookup table was last built for, 0 before the first Lanczos frame.
    int getLookupKernelSize() const { return lookupKernelSize; }
    // How often the lookup table has been built.
    int getLookupBuilds() const { return lookupBuilds; }

private:
    // The weights of every output column's (or row's) taps, one axis of the scale.
    std::shared_ptr<Image> tapWeights(uint32_t outputSize, uint32_t inputSize, int kernelSize);

    KernelCollectionImpl collection;
    std::shared_ptr<Context> context;
    std::shared_ptr<KernelImpl> bilinearKernel;
    std::shared_ptr<KernelImpl> lanczosKernel;
    std::shared_ptr<KernelImpl> lookupKernel;
    // The Lanczos filter's two passes and their per-column and per-row weights.
    std::shared_ptr<KernelImpl> weightsKernel;
    std::shared_ptr<KernelImpl> rowsKernel;
    std::shared_ptr<KernelImpl> columnsKernel;
    std::shared_ptr<ParamImpl<int>> outputWidth;
    std::shared_ptr<ParamImpl<int>> outputHeight;
    std::shared_ptr<ParamImpl<bool>> useLanczos;
    std::shared_ptr<Image> lookup;
    int lookupKernelSize = 0;
    int lookupBuilds = 0;
};

using AlgorithmFactory_Scaler = AlgorithmFactoryFor<Algorithm_Scaler>;

} // namespace IxaIsp
