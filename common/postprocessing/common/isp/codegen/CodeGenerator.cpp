#include "CodeGenerator.h"

#include <map>
#include <mutex>

namespace IxaIsp {

namespace {

// Process-wide table of code; guarded because handles may live on different threads.
struct Registry
{
    std::mutex mutex;
    std::map<std::string, CodeGenerator::Maker> makers;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

CodeGenerator::~CodeGenerator() = default;

std::shared_ptr<CodeGenerator> CodeGenerator::create(const std::string& contextType)
{
    Maker maker;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto found = r.makers.find(contextType);
        if (found == r.makers.end()) {
            return nullptr;
        }
        maker = found->second;
    }
    return maker();
}

void CodeGenerator::registerGenerator(const std::string& contextType, Maker maker)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.makers[contextType] = std::move(maker);
}

} // namespace IxaIsp
