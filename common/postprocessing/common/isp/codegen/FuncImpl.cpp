/*
 * Keeps a function's enable switch and the set of context types that have an eight-pixel form.
 */
#include "FuncImpl.h"

#include "Exception.h"
#include "ParamBase.h"

namespace IxaIsp {

FuncImpl::FuncImpl() = default;
FuncImpl::~FuncImpl() = default;

void FuncImpl::setEnabledParam(const std::shared_ptr<ParamBase>& param)
{
    if (!param) {
        throw Exceptions::InvalidArg("Empty enabled parameter");
    }
    enabledParam = param;
    // The prefix goes onto the caller's own object and uses the qualified name as it stands now.
    enabledParam->addPrefix(getName(true) + "_");
}

void FuncImpl::addEightPixelForm(const std::string& contextType)
{
    eightPixelForms.insert(contextType);
}

bool FuncImpl::hasEightPixelForm(const std::string& contextType) const
{
    return eightPixelForms.count(contextType) != 0;
}

} // namespace IxaIsp
