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
    // Before initialize: the kernel reads its first outside input straight from the frame's
    // planar 16-bit buffer, scaled by the parameter "inputBitDepth" (0: all 16 bits significant).
    void setPlanarInput(bool planar) { builder.setPlanarInput(planar); }
    const std::shared_ptr<KernelImpl>& getKernel() const { return kernel; }

protected:
    // With a planar input: loads this algorithm's own settings and puts, in place of the planar
    // pin's format, the half-float image format the copy of the frame would have had, which is what
    // the kernel's members work on. Does nothing otherwise.
    void presentPlanarInput(FormatContainer& container);

    FormatContainer formats;

private:
    KernelBuilder builder;
    std::shared_ptr<KernelImpl> kernel;
    std::shared_ptr<ParamImpl<int>> inputBitDepth;
};

} // namespace IxaIsp
