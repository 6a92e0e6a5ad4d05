#pragma once

#include "Handle.h"
#include "KernelAlgorithm.h"

#include <memory>
#include <string>
#include <vector>

namespace IxaIsp {
class Algorithm;
class Pipe;
} // namespace IxaIsp

// Kernel algorithms with OpenCL functions of their own, for the combined algorithm's tests and
// benchmark; none of them is one of the library's processing algorithms.
namespace IxaIspTest {

// The raw-linearisation pair as the fused raw chains use it: pins "RAW" and "RAW", a 1-D lookup
// "lookup" bound with its width, and per-column noise data "data" bound with 1 / "referenceMax".
class RawInverseEncoding : public IxaIsp::KernelAlgorithm
{
public:
    void declareFunctions(IxaIsp::KernelBuilder& builder) override;
    void bindArguments() override;

    IxaIsp::PinHandle in;
    IxaIsp::PinHandle out;
    std::shared_ptr<IxaIsp::ImageParamImpl> lookup;
    std::shared_ptr<IxaIsp::FuncImpl> function;
};

class RawFixedPatternNoise : public IxaIsp::KernelAlgorithm
{
public:
    void declareFunctions(IxaIsp::KernelBuilder& builder) override;
    void bindArguments() override;

    IxaIsp::PinHandle in;
    IxaIsp::PinHandle out;
    std::shared_ptr<IxaIsp::ImageParamImpl> data;
    std::shared_ptr<IxaIsp::ParamImpl<float>> referenceMax;
    std::shared_ptr<IxaIsp::FuncImpl> function;
};

// One per-pixel function on the pins "RGB" -> "RGB", with float parameters bound after the pins,
// optionally the input's size right after the input, optionally switchable.
struct PixelFunction
{
    std::string name;
    std::vector<std::pair<std::string, float>> params;
    bool measuresInput = false;
    bool switchable = false;
    std::string source;
};

class PixelAlgorithm : public IxaIsp::KernelAlgorithm
{
public:
    explicit PixelAlgorithm(PixelFunction spec);

    bool canBeDisabled(bool& enabledByDefault) const override;
    void declareFunctions(IxaIsp::KernelBuilder& builder) override;
    void bindArguments() override;

    const PixelFunction spec;
    IxaIsp::PinHandle in;
    IxaIsp::PinHandle out;
    std::vector<std::shared_ptr<IxaIsp::ParamImpl<float>>> params;
    std::shared_ptr<IxaIsp::FuncImpl> function;
};

// The six pixel functions: gain, mix, curve, invert (switchable), aspect (measures its input) and
// clamp, in that order.
const std::vector<PixelFunction>& pixelFunctions();

// A kernel algorithm made the way the factory makes one, with its instance name, not initialised.
template <class T, class... Args>
std::shared_ptr<T> makeKernelAlgorithm(IxaIsp::Handle& handle, const std::string& type, const std::string& name,
                                       Args&&... args)
{
    auto algorithm = std::make_shared<T>(std::forward<Args>(args)...);
    algorithm->setTypeName(type);
    algorithm->setHandle(&handle);
    algorithm->setInstanceName(name);
    return algorithm;
}

// Input -> the stages in order -> Output.
void chainStages(IxaIsp::Pipe& pipe, const std::vector<std::shared_ptr<IxaIsp::Algorithm>>& stages);

} // namespace IxaIspTest
