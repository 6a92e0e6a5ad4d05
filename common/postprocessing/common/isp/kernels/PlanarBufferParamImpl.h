#pragma once

#include "ImageParamImpl.h"

#include <memory>
#include <string>
#include <vector>

namespace IxaIsp {

// An input pin that reaches its kernel as the frame's planar buffer of 16-bit samples itself,
// three planes of width x height each, in place of a device image the frame was first copied
// into. The kernel scales each sample to 0..1 and rounds it to half precision, so it sees the
// values that copy would have stored. Its companions, the kernel arguments after the buffer, carry
// the frame's width, height, plane stride (in samples) and scale; binding an image sets the first
// three, setBitDepth the last. Bound with its kernel on the processing thread, no lock.
class PlanarBufferParamImpl : public ImageParamImpl
{
public:
    PlanarBufferParamImpl();
    ~PlanarBufferParamImpl() override;

    int32_t getType() const override;
    // InvalidArg for an image that is not a three-plane 16-bit unsigned buffer.
    void setImage(const std::shared_ptr<Image>& image) override;
    // The significant bits of each sample, 1 to 16; 0 takes all 16. InvalidArg outside that range.
    void setBitDepth(int bits);

    // Width, height, plane stride and scale, in the kernel's argument order, each named after this
    // parameter's qualified name so that generated code finds them.
    const std::vector<std::shared_ptr<ParamBase>>& getCompanions();

    static const char* widthSuffix() { return "_width"; }
    static const char* heightSuffix() { return "_height"; }
    static const char* planeSuffix() { return "_plane"; }
    static const char* scaleSuffix() { return "_scale"; }

private:
    std::shared_ptr<ParamImpl<int>> width;
    std::shared_ptr<ParamImpl<int>> height;
    std::shared_ptr<ParamImpl<int>> plane;
    std::shared_ptr<ParamImpl<float>> scale;
    std::vector<std::shared_ptr<ParamBase>> companions;
};

} // namespace IxaIsp
