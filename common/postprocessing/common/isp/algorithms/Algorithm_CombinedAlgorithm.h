#pragma once

#include "KernelAlgorithm.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace IxaIsp {

// Fuses a chain of kernel algorithms into one kernel, named after this instance. Members keep
// their own parameters, settings and enabled switches; the fused kernel binds those very objects,
// so each member's settings reach it. The pins are the fused kernel's image arguments: the inputs
// nobody feeds and the outputs nobody consumes. Used by one caller at a time under the library's
// serialisation; no lock.
class Algorithm_CombinedAlgorithm : public KernelAlgorithm
{
public:
    Algorithm_CombinedAlgorithm();
    ~Algorithm_CombinedAlgorithm() override;

    // Only kernel algorithms; each learns its place in the chain before it declares its functions.
    void addAlgorithm(const std::shared_ptr<Algorithm>& algorithm, const std::string& name) override;
    void initialize() override;
    // Off when its own switch is off or when every member is off.
    bool isEnabled() const override;
    void configure(FormatContainer& formats) override;
    void declareFunctions(KernelBuilder& builder) override;
    void bindArguments() override;

    // The first argument of the member's functions, in function and index order, of that kind and
    // plain name; NotFound "Param not found" when there is none.
    virtual std::shared_ptr<ParamBase> findParam(KernelAlgorithm& member, int32_t kind, const std::string& name) const;

private:
    std::map<std::string, std::shared_ptr<KernelAlgorithm>> membersByName;
    std::vector<std::shared_ptr<KernelAlgorithm>> members;
    bool initialised = false;
};

} // namespace IxaIsp
