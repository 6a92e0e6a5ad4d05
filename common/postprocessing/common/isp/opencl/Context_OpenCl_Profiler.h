#pragma once

#include <CL/opencl.hpp>

#include <map>
#include <string>
#include <vector>

namespace IxaIsp {

class Handle;

// Collects the events of kernel launches per timed algorithm and kernel, and hands their device
// times to the library's algorithm timer on flush. Filled on the thread that runs kernels; flushed
// or cleared by the caller's timing report under the same serialisation, so it takes no lock.
class Context_OpenCl_Profiler
{
public:
    explicit Context_OpenCl_Profiler(Handle* handle);
    virtual ~Context_OpenCl_Profiler();

    // Files the event under the algorithm the timer is timing now; dropped when it times none.
    void record(const std::string& kernelName, const cl::Event& event);
    // Waits for every filed event and adds (end - start) in microseconds to the timer when it is
    // enabled; always empties the profiler.
    void flush();
    void clear();

private:
    Handle* handle;
    std::map<std::string, std::map<std::string, std::vector<cl::Event>>> events;
    std::vector<std::string> algorithmOrder;
};

} // namespace IxaIsp
