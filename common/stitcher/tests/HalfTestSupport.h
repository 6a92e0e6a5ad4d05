#pragma once
// Half-float test data and device buffers for the tests that compare kernels word for word.
#include "Kernels.h"

#include <CL/cl.h>
#include <QtCore/qfloat16.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <vector>

// How many words of a and b differ (every word counts when their sizes differ).
inline size_t differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b)
{
    size_t count = a.size() == b.size() ? 0 : a.size() + b.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

// Halves drawn from a distribution; special mixes in halves the rounding must carry
// (subnormals, the largest finite values, infinities and NaNs).
inline std::vector<uint16_t> drawHalves(size_t count, std::mt19937& random, std::uniform_real_distribution<float>& d,
                                        bool special)
{
    const uint16_t specials[] = {0x0001, 0x8001, 0x03ff, 0x0400, 0x7bff, 0xfbff, 0x7c00, 0xfc00, 0x7e00, 0x7c01};
    std::vector<uint16_t> h(count);
    for (uint16_t& x : h) {
        const qfloat16 half(d(random));
        std::memcpy(&x, &half, sizeof(x));
        if (special && random() % 16 == 0) {
            x = specials[random() % std::size(specials)];
        }
    }
    return h;
}

// Device buffers of halves for one test, released with it.
class HalfBuffers
{
public:
    explicit HalfBuffers(Kernels& k)
        : k(k)
    {
    }
    ~HalfBuffers()
    {
        for (cl_mem m : made) {
            clReleaseMemObject(m);
        }
    }
    cl_mem make(const std::vector<uint16_t>& halves)
    {
        cl_int status = CL_SUCCESS;
        cl_mem m = clCreateBuffer(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, halves.size() * 2,
                                  const_cast<uint16_t*>(halves.data()), &status);
        EXPECT_EQ(status, CL_SUCCESS);
        made.push_back(m);
        return m;
    }
    std::vector<uint16_t> read(cl_mem m, size_t count)
    {
        std::vector<uint16_t> halves(count);
        clEnqueueReadBuffer(k.queues[0], m, CL_TRUE, 0, count * 2, halves.data(), 0, nullptr, nullptr);
        return halves;
    }
    // Fresh buffers holding the initial halves, handed to launch and read back one after the other.
    std::vector<uint16_t> outputs(const std::vector<std::vector<uint16_t>>& initial,
                                  const std::function<void(const std::vector<cl_mem>&)>& launch)
    {
        std::vector<cl_mem> outputs;
        for (const std::vector<uint16_t>& halves : initial) {
            outputs.push_back(make(halves));
        }
        launch(outputs);
        std::vector<uint16_t> result;
        for (size_t i = 0; i < outputs.size(); ++i) {
            const std::vector<uint16_t> halves = read(outputs[i], initial[i].size());
            result.insert(result.end(), halves.begin(), halves.end());
        }
        return result;
    }

private:
    Kernels& k;
    std::vector<cl_mem> made;
};
