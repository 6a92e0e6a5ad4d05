#pragma once

#include "KernelAlgorithm.h"

// Kernel algorithms for the "Dev" back end; their function sources name host functions of
// HostRuntime.
namespace IxaIspTest {

// Out = In + offset.
class Shift : public IxaIsp::KernelAlgorithm
{
public:
    void declareFunctions(IxaIsp::KernelBuilder& builder) override;
    void bindArguments() override;

    IxaIsp::PinHandle in;
    IxaIsp::PinHandle out;
    std::shared_ptr<IxaIsp::ParamImpl<float>> offset;
    std::shared_ptr<IxaIsp::FuncImpl> function;
    int binds = 0;
};

// Out = +-(weight A + (1 - weight) B + pixel index), the sign set by "invert"; the row width is a
// per-frame argument from the input format, checked against A's measured size. Can be switched off.
class Blend : public IxaIsp::KernelAlgorithm
{
public:
    bool canBeDisabled(bool& enabledByDefault) const override;
    void declareFunctions(IxaIsp::KernelBuilder& builder) override;
    void bindArguments() override;

    IxaIsp::PinHandle a;
    IxaIsp::PinHandle b;
    IxaIsp::PinHandle out;
    std::shared_ptr<IxaIsp::ParamImpl<float>> weight;
    std::shared_ptr<IxaIsp::ParamImpl<bool>> invert;
    std::shared_ptr<IxaIsp::FuncImpl> function;
};

// Its function names no host function, so compiling it fails.
class Unbuildable : public IxaIsp::KernelAlgorithm
{
public:
    void declareFunctions(IxaIsp::KernelBuilder& builder) override;
    void bindArguments() override;

    IxaIsp::PinHandle in;
    IxaIsp::PinHandle out;
    std::shared_ptr<IxaIsp::FuncImpl> function;
};

// Shift with a second input pin that its function never reads, so the kernel has no argument
// to bind that pin's image to.
class Loose : public Shift
{
public:
    void declareFunctions(IxaIsp::KernelBuilder& builder) override;
};

} // namespace IxaIspTest
