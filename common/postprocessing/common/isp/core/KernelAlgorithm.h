#pragma once

#include "FormatContainer.h"
#include "FrameAlgorithm.h"
#include "KernelBuilder.h"

namespace IxaIsp {

// An algorithm that is one per-pixel function, generated into one kernel by the kernel builder
// and compiled once, in initialize.
class KernelAlgorithm : public FrameAlgorithm
{
public:
    KernelAlgorithm();
    ~KernelAlgorithm() override;

    void initialize() override;
    bool canBeDisabled(bool& enabledByDefault) const override;
    void configure(FormatContainer& container) override;
    void processImages(ImageContainer& inputs, ImageContainer& outputs) override;
    std::string getContextTypeName(ImageContainer& inputs) override;

    virtual void declareFunctions(KernelBuilder& builder) = 0;
    virtual void bindArguments() = 0;
    virtual KernelBuilder& getKernelBuilder();
    virtual void bindImages(const std::shared_ptr<KernelImpl>& kernel, ImageContainer& inputs, ImageContainer& outputs);

    bool isUnconfigured() const;
    const std::shared_ptr<KernelImpl>& getKernel() const { return kernel; }

protected:
    FormatContainer formats;

private:
    KernelBuilder builder;
    std::shared_ptr<KernelImpl> kernel;
};

} // namespace IxaIsp
