#pragma once

#include "Kernels.h"
#include "StitcherException.h"

#include <CL/cl.h>
#include <QString>

// The label a launch reports with: the class and method that make it ("BandPyramid::laplacian").
// The unused lambda names the method (overloaded or not), so a label left behind when a launch
// moves to another class no longer builds.
#define KERNEL_LAUNCH_LABEL(Class, method)                                                                             \
    (static_cast<void>([](auto&&... arguments) -> decltype(Class::method(arguments...)) {}), #Class "::" #method)

// Binds one launch's arguments in order and enqueues it, OR-ing every status; or, while the
// kernel set records, writes the same down without calling OpenCL. launch() enqueues and raises
// the status under the launch's label. Private to the kernel set's sources.
class KernelArguments
{
public:
    KernelArguments(Kernels& kernels, cl_kernel kernel, const char* label)
        : kernels(kernels)
        , kernel(kernel)
        , label(label)
    {
        if (kernels.recorder != nullptr) {
            kernels.recorder->push_back(KernelLaunch{});
            record = kernels.recorder->size() - 1;
            kernels.recorder->back().label = QString::fromLatin1(label);
            kernels.recorder->back().kernel = kernel;
        }
    }

    template <typename T>
    KernelArguments& operator<<(const T& value)
    {
        bind(sizeof(T), &value);
        return *this;
    }
    void bind(size_t size, const void* value)
    {
        if (record != npos) {
            KernelLaunch& launch = (*kernels.recorder)[record];
            launch.argumentSizes.push_back(size);
            const auto* bytes = static_cast<const uint8_t*>(value);
            launch.argumentValues.emplace_back(bytes, bytes + size);
        } else if (kernel == nullptr) {
            // A kernel not written yet, or a caller's null handle: never reaches the driver.
            status |= CL_INVALID_KERNEL;
        } else {
            status |= clSetKernelArg(kernel, index, size, value);
        }
        ++index;
    }
    // A second pass of the same kernel that sets again the arguments from index at on, under
    // its own label; recorded as a launch of its own.
    void rebindFrom(cl_uint at)
    {
        index = at;
        if (record != npos) {
            KernelLaunch next = (*kernels.recorder)[record];
            next.argumentSizes.resize(at);
            next.argumentValues.resize(at);
            kernels.recorder->push_back(next);
            record = kernels.recorder->size() - 1;
        }
    }
    void relabel(const char* newLabel)
    {
        label = newLabel;
        if (record != npos) {
            (*kernels.recorder)[record].label = QString::fromLatin1(label);
        }
    }
    bool recording() const { return record != npos; }

    // offset: the first work item's global id (null: 0), as clEnqueueNDRangeKernel takes it.
    void enqueue(int queue, cl_uint dimensions, const size_t* global, const size_t* local = nullptr,
                 const size_t* offset = nullptr)
    {
        if (record != npos) {
            KernelLaunch& launch = (*kernels.recorder)[record];
            launch.dimensions = dimensions;
            launch.queue = queue;
            for (cl_uint d = 0; d < dimensions && d < 2; ++d) {
                launch.global[d] = global[d];
                if (local != nullptr) {
                    launch.local[d] = local[d];
                }
            }
            launch.hasLocal = local != nullptr;
            return;
        }
        // Only the filled slots hold queues; any other index would reach a null or stray slot.
        if (queue < 0 || static_cast<uint32_t>(queue) >= kernels.queueCount) {
            status |= CL_INVALID_COMMAND_QUEUE;
            return;
        }
        if (kernel == nullptr) {
            status |= CL_INVALID_KERNEL;
            return;
        }
        status |= clEnqueueNDRangeKernel(kernels.queues[queue], kernel, dimensions, offset, global, local, 0, nullptr,
                                         nullptr);
    }

    // Enqueues, then raises every status so far under the label.
    void launch(int queue, cl_uint dimensions, const size_t* global, const size_t* local = nullptr,
                const size_t* offset = nullptr)
    {
        enqueue(queue, dimensions, global, local, offset);
        checkStitcherError(status, QString::fromLatin1(label), QString());
    }

    cl_int status = CL_SUCCESS;

private:
    static constexpr size_t npos = ~size_t(0);
    Kernels& kernels;
    cl_kernel kernel;
    const char* label;
    cl_uint index = 0;
    size_t record = npos;
};

// W and H as the kernels take them: the caller's size cut to 32 bits.
inline cl_int sizeArg(size_t value)
{
    return static_cast<cl_int>(value);
}
