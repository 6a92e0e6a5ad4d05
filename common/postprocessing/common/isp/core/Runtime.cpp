#include "Runtime.h"

#include "Exception.h"

#include <map>
#include <mutex>

namespace IxaIsp {

namespace {

// Process-wide table of code, not of objects: handles still share no state through it.
// Guarded by its mutex because handles may live on different threads.
struct Registry
{
    std::mutex mutex;
    std::map<std::string, Runtime::Maker> makers;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

Runtime::~Runtime() = default;

std::shared_ptr<Runtime> Runtime::create(const std::string& contextType, Handle* handle)
{
    Maker maker;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto found = r.makers.find(contextType);
        if (found == r.makers.end()) {
            throw Exceptions::NotSupported("Unsupported context");
        }
        maker = found->second;
    }
    return maker(handle);
}

void Runtime::registerRuntime(const std::string& contextType, Maker maker)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.makers[contextType] = std::move(maker);
}

} // namespace IxaIsp
