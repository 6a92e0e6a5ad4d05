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
    enabledParam->addPrefix(getName(true) + "_");
}

} // namespace IxaIsp
