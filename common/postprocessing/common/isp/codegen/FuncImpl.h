#pragma once

#include "ImplementationBase.h"

namespace IxaIsp {

// One per-pixel function that the kernel builder can fuse into a kernel.
class FuncImpl : public ImplementationBase
{
public:
    FuncImpl();
    ~FuncImpl() override;

    // Prefixes the parameter with this function's qualified name and "_", so that every fused
    // function reads its own switch.
    void setEnabledParam(const std::shared_ptr<ParamBase>& param);
    std::shared_ptr<ParamBase> getEnabledParam() const { return enabledParam; }

private:
    std::shared_ptr<ParamBase> enabledParam;
};

} // namespace IxaIsp
