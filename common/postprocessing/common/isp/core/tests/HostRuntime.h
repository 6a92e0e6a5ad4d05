#pragma once

#include "ParamTypes.h"
#include "Runtime.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace IxaIspTest {

class DevContext;

// The "Dev" back end's runtime: code blocks go into the context's program, and a generated kernel
// is interpreted once per work item: its image reads, dimension reads, assignments, enabled tests,
// calls of the host functions named by its function blocks and image writes, with its arguments
// bound by index the way a compute driver binds them (a bool as a 32-bit int).
class HostRuntime : public IxaIsp::Runtime
{
public:
    // One argument of a host function call, by the function's own argument index.
    struct Arg
    {
        IxaIsp::float4 value;          // a pin read by value
        IxaIsp::float4* ref = nullptr; // a pin written by reference
        int32_t dim[2] = {0, 0};       // an image's width and height
        int32_t at[2] = {0, 0};        // the work item's coordinate, on every argument
        std::vector<uint8_t> bytes;    // a scalar as the driver received it

        float asFloat() const;
        int32_t asInt() const;
    };
    using Function = std::function<void(std::vector<Arg>& args)>;

    explicit HostRuntime(IxaIsp::Handle* handle);

    void addCode(const std::string& blockName, const std::string& source) override;
    void run(IxaIsp::ImplementationBase& implementation) override;

    // The host functions a function block may name.
    static const std::map<std::string, Function>& functions();
    // Makes "Dev" run through this runtime and generate through HostCodeGenerator.
    static void registerBackEnd();

private:
    std::shared_ptr<DevContext> context;
};

} // namespace IxaIspTest
