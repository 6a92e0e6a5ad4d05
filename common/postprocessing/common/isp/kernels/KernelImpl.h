#pragma once

#include "FuncImpl.h"

#include <array>

namespace IxaIsp {

struct Func
{
    std::shared_ptr<FuncImpl> impl;
};

// One kernel: its launch shape and the functions fused into it.
class KernelImpl : public ImplementationBase
{
public:
    KernelImpl();
    ~KernelImpl() override;

    using ImplementationBase::run;
    // Launches over (x, y, z) work items; with `resetAfterRun` the arguments return to their
    // defaults once the kernel is enqueued, so the next run has to bind its images again.
    void run(const std::shared_ptr<Context>& context, uint32_t x, uint32_t y, uint32_t z, bool resetAfterRun);

    int32_t getDimensions() const { return dimensions; }
    void setDimensions(int32_t value) { dimensions = value; }
    const std::array<uint32_t, 3>& getGlobalSize() const { return globalSize; }
    void setGlobalSize(uint32_t x, uint32_t y, uint32_t z) { globalSize = {x, y, z}; }
    const std::array<uint32_t, 3>& getLocalSize() const { return localSize; }
    void setLocalSize(uint32_t x, uint32_t y, uint32_t z) { localSize = {x, y, z}; }
    // Pixels of a row each work item handles: a launch over an image needs (width + n - 1) / n
    // items along x.
    uint32_t getPixelsPerItem() const { return pixelsPerItem; }
    void setPixelsPerItem(uint32_t value) { pixelsPerItem = value; }
    const std::shared_ptr<std::vector<Func>>& getFunctions() const { return functions; }
    void setFunctions(const std::shared_ptr<std::vector<Func>>& value);

private:
    int32_t dimensions = 2;
    std::array<uint32_t, 3> globalSize{{1, 1, 1}};
    std::array<uint32_t, 3> localSize{{0, 0, 0}};
    uint32_t pixelsPerItem = 1;
    std::shared_ptr<std::vector<Func>> functions;
};

} // namespace IxaIsp
