#pragma once

#include "Runtime.h"

namespace IxaIsp {

class Handle;

// Runs kernel implementations on the handle's "OpenCl" context: binds every argument by its type,
// uploads image arguments still on the host, launches on the kernel queue after their readiness
// events and makes the launch every image argument's readiness event. Holds only the handle, so one
// is made per compile or run.
class Runtime_OpenCl : public Runtime
{
public:
    explicit Runtime_OpenCl(Handle* handle);
    ~Runtime_OpenCl() override;

    void addCode(const std::string& blockName, const std::string& source) override;
    void run(ImplementationBase& implementation) override;

private:
    Handle* handle;
};

} // namespace IxaIsp
