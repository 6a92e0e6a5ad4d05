/*
 * Stores kernel events by algorithm and kernel as launches are made and turns them into durations
 * on flush. The map sorts algorithms by name, so algorithmOrder keeps the order in which they
 * first appeared; the two must be changed together.
 */
#include "Context_OpenCl_Profiler.h"

#include "Handle.h"
#include "RndFeatures.h"
#include "Rnd_AlgoTimer.h"

namespace IxaIsp {

Context_OpenCl_Profiler::Context_OpenCl_Profiler(Handle* handle)
    : handle(handle)
{
}

Context_OpenCl_Profiler::~Context_OpenCl_Profiler() = default;

void Context_OpenCl_Profiler::record(const std::string& kernelName, const cl::Event& event)
{
    const std::string algorithm = handle->getRndFeatures()->getAlgoTimer()->getCurrentAlgorithm();
    if (algorithm.empty()) {
        return;
    }
    auto found = events.find(algorithm);
    if (found == events.end()) {
        algorithmOrder.push_back(algorithm);
        found = events.emplace(algorithm, std::map<std::string, std::vector<cl::Event>>()).first;
    }
    // The stored copy holds its own reference, which keeps the event alive until flush or clear.
    found->second[kernelName].push_back(event);
}

void Context_OpenCl_Profiler::flush()
{
    // Taken out first, so the profiler is empty afterwards even when waiting for an event fails.
    std::map<std::string, std::map<std::string, std::vector<cl::Event>>> filed;
    std::vector<std::string> order;
    filed.swap(events);
    order.swap(algorithmOrder);
    Rnd_AlgoTimer* timer = handle->getRndFeatures()->getAlgoTimer();
    // With the timer off, the events taken out above are dropped without waiting for them.
    if (!timer->isEnabled()) {
        return;
    }
    for (const std::string& algorithm : order) {
        for (const auto& kernel : filed[algorithm]) {
            for (const cl::Event& event : kernel.second) {
                // Profiling times can be read only once the command has completed.
                event.wait();
                const cl_ulong start = event.getProfilingInfo<CL_PROFILING_COMMAND_START>();
                const cl_ulong end = event.getProfilingInfo<CL_PROFILING_COMMAND_END>();
                // OpenCL counts in nanoseconds: a span of 2500000 is added as 2500.0 microseconds.
                timer->addTime(algorithm, kernel.first, static_cast<double>(end - start) / 1000.0);
            }
        }
    }
}

void Context_OpenCl_Profiler::clear()
{
    events.clear();
    algorithmOrder.clear();
}

} // namespace IxaIsp
