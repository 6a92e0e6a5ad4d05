#pragma once

#include <CL/cl.h>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

// The machine's first OpenCL device and fresh contexts on it. Contexts made here live until the
// test program ends: the resource manager keys its caches by context handle, and a released
// handle could come back for the next context with the old manager's counters.
class ClTestDevice
{
public:
    static ClTestDevice& instance()
    {
        static ClTestDevice device;
        return device;
    }
    bool available() const { return device != nullptr; }
    cl_device_id id() const { return device; }
    cl_platform_id platformId() const { return platform; }

    cl_context freshContext()
    {
        cl_int status = CL_SUCCESS;
        cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
        if (context != nullptr) {
            std::lock_guard<std::mutex> lock(mutex);
            contexts.push_back(context);
        }
        return context;
    }

    ~ClTestDevice()
    {
        for (cl_context context : contexts) {
            clReleaseContext(context);
        }
    }

private:
    ClTestDevice()
    {
        cl_uint count = 0;
        if (clGetPlatformIDs(1, &platform, &count) != CL_SUCCESS || count == 0) {
            platform = nullptr;
            return;
        }
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS) {
            device = nullptr;
        }
    }

    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    std::mutex mutex;
    std::vector<cl_context> contexts;
};

#define IXA_REQUIRE_OPENCL()                                                                                           \
    do {                                                                                                               \
        if (!ClTestDevice::instance().available()) {                                                                   \
            GTEST_SKIP() << "no OpenCL device on this machine";                                                        \
        }                                                                                                              \
    } while (false)

// Reports, with a bounded wait, when OpenCL has destroyed a memory object.
class DestructionWatch
{
public:
    explicit DestructionWatch(cl_mem mem)
    {
        clSetMemObjectDestructorCallback(mem, &DestructionWatch::destroyed, state.get());
    }
    // The watch outlives the object only through its shared state.
    bool destroyedWithin(int milliseconds) const
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        return state->condition.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return state->done; });
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable condition;
        bool done = false;
    };
    static void CL_CALLBACK destroyed(cl_mem, void* data)
    {
        auto* s = static_cast<State*>(data);
        std::lock_guard<std::mutex> lock(s->mutex);
        s->done = true;
        s->condition.notify_all();
    }
    // Kept for the process so that a late callback never touches freed memory.
    std::shared_ptr<State> state = keep(std::make_shared<State>());
    static std::shared_ptr<State> keep(std::shared_ptr<State> s)
    {
        static std::mutex mutex;
        static std::vector<std::shared_ptr<State>> all;
        std::lock_guard<std::mutex> lock(mutex);
        all.push_back(s);
        return s;
    }
};
