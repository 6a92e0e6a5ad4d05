#pragma once

#include "ImplementationBase.h"

#include <set>
#include <string>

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
    // Records that the function's source for that context type also holds `<name>8`: the same
    // function over eight pixels of a row at once, each float4 pin as a pixels8, with every lane
    // taking the one-pixel form's operations in its order, so that each pixel gets its bits.
    void addEightPixelForm(const std::string& contextType);
    bool hasEightPixelForm(const std::string& contextType) const;

private:
    std::shared_ptr<ParamBase> enabledParam;
    std::set<std::string> eightPixelForms;
};

} // namespace IxaIsp
