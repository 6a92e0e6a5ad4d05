#pragma once

#include "AlgorithmFactory.h"
#include "SingleFrameAlgorithm.h"

#include <memory>

namespace IxaIsp {

class Context;
class KernelCollectionImpl;

// Swaps the bytes of every sample of an image in buffer storage, in place, for raw data written
// in the other byte order. Off unless a frame's "enabled" key turns it on.
class Algorithm_EndiannessConversion : public SingleFrameAlgorithm
{
public:
    Algorithm_EndiannessConversion();
    ~Algorithm_EndiannessConversion() override;

    void initialize() override;
    bool canBeDisabled(bool& enabledByDefault) const override;
    // NotSupported for an image that is not a buffer. The kernel is picked by the bits per
    // channel; only 16-bit samples have one.
    void processImageInPlace(const std::shared_ptr<Image>& image) override;

private:
    std::shared_ptr<KernelCollectionImpl> kernels;
    std::shared_ptr<Context> context;
};

using AlgorithmFactory_EndiannessConversion = AlgorithmFactoryFor<Algorithm_EndiannessConversion>;

} // namespace IxaIsp
