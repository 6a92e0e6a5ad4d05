#pragma once

#include "AlgorithmBase.h"
#include "AlgorithmFactory.h"

#include <memory>

namespace IxaIsp {

class Context;
class KernelCollectionImpl;

// Turns a planar 8-bit YUV 4:4:4 buffer into 4:2:0: Y is copied, U and V are averaged over 2 x 2
// blocks into the first quarter of their planes. Always runs; has no settings.
class Algorithm_Subsample : public AlgorithmBase
{
public:
    Algorithm_Subsample();
    ~Algorithm_Subsample() override;

    void initialize() override;
    // NotSupported unless each input image is a three-channel planar buffer of even width and
    // height; the kernel is picked by the bits per channel (only 8 has one).
    void process(InputContainer& inputs, OutputContainer& outputs) override;

private:
    std::shared_ptr<KernelCollectionImpl> kernels;
    std::shared_ptr<Context> context;
};

using AlgorithmFactory_Subsample = AlgorithmFactoryFor<Algorithm_Subsample>;

} // namespace IxaIsp
