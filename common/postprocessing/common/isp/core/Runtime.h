#pragma once

#include <functional>
#include <memory>
#include <string>

namespace IxaIsp {

class Handle;
class ImplementationBase;

// Compiles and runs implementations on one kind of context; lives for one compile or run call.
class Runtime
{
public:
    using Maker = std::function<std::shared_ptr<Runtime>(Handle* handle)>;

    virtual ~Runtime();
    virtual void addCode(const std::string& blockName, const std::string& source) = 0;
    virtual void run(ImplementationBase& implementation) = 0;

    // The runtime of a context type; NotSupported "Unsupported context" for a type no back end
    // has registered.
    static std::shared_ptr<Runtime> create(const std::string& contextType, Handle* handle);
    // A compute back end makes its runtime known under its context type name; registering a name
    // again replaces the earlier maker, so registration may run once per handle.
    static void registerRuntime(const std::string& contextType, Maker maker);
};

} // namespace IxaIsp
