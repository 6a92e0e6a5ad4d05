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
    // Before initialize: besides its image kernel, the algorithm builds the planar form of it,
    // named after the instance with PlanarSuffix, and each frame runs the one its input's storage
    // fits: a planar 16-bit frame the planar kernel, an image the image kernel. This is for stages
    // that get the frame unconverted on some frames and as an image on others.
    void setPlanarTwin(bool twin) { planarTwin = twin; }
    static const char* planarSuffix() { return "Planar"; }
    const std::shared_ptr<KernelImpl>& getKernel() const { return kernel; }
    // The planar form of a twin; empty otherwise.
    const std::shared_ptr<KernelImpl>& getPlanarKernel() const { return planarKernel; }

protected:
    // With a planar input: loads this algorithm's own settings and puts, in place of the planar
    // pin's format, the half-float image format the copy of the frame would have had, which is what
    // the kernel's members work on. Does nothing otherwise.
    void presentPlanarInput(FormatContainer& container);
    // The kernel the frame on these inputs runs: the planar twin for a planar 16-bit frame, the
    // image kernel for anything else.
    const std::shared_ptr<KernelImpl>& kernelFor(ImageContainer& inputs) const;

    FormatContainer formats;

private:
    KernelBuilder builder;
    std::shared_ptr<KernelImpl> kernel;
    std::shared_ptr<KernelImpl> planarKernel;
    std::shared_ptr<ParamImpl<int>> inputBitDepth;
    bool planarTwin = false;
};

} // namespace IxaIsp
