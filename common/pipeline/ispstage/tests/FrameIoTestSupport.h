#pragma once

#include "BaseFrameInterface.h"
#include "ClContextRecord.h"
#include "Dimensions.h"
#include "FrameEvents.h"
#include "FramePool.h"

#include <CL/cl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Frames' bytes to and from the device, as the tests of the ISP stage move them on the
// application's transfer queue, and the frame pools they run through.
namespace IspStageTest {

using Pixels = std::vector<uint8_t>;

inline std::array<size_t, 3> regionOf(const BaseFrameInterface& frame)
{
    return {static_cast<size_t>(frame.width()), static_cast<size_t>(frame.height()), 1};
}

// A pool of that many frames of one form, mapped on the host as the application's are.
inline std::shared_ptr<FramePool> framePool(const char* name, const Dimensions& dimensions, int frames)
{
    std::shared_ptr<FramePool> pool = FramePool::create(name);
    pool->setDimensions(dimensions);
    pool->setup(frames, 0, true, false);
    return pool;
}

// Writes size bytes into the frame's image or buffer, blocking.
inline cl_int writeFrame(ClContextRecord& record, BaseFrameInterface& frame, const void* bytes, size_t size)
{
    if (frame.dimensions().image) {
        const std::array<size_t, 3> origin{0, 0, 0};
        const std::array<size_t, 3> region = regionOf(frame);
        return clEnqueueWriteImage(record.transferQueue(), frame.deviceMemory(), CL_TRUE, origin.data(), region.data(),
                                   0, 0, bytes, 0, nullptr, nullptr);
    }
    return clEnqueueWriteBuffer(record.transferQueue(), frame.deviceMemory(), CL_TRUE, 0, size, bytes, 0, nullptr,
                                nullptr);
}

// Waits on the host for everything pending on the frame, then reads its bytes.
inline Pixels readBack(ClContextRecord& record, BaseFrameInterface& frame)
{
    Pixels bytes(frame.byteSize());
    FrameEvents* events = frame.events();
    const std::array<size_t, 3> origin{0, 0, 0};
    const std::array<size_t, 3> region = regionOf(frame);
    const cl_int status =
        frame.dimensions().image
            ? clEnqueueReadImage(record.transferQueue(), frame.deviceMemory(), CL_TRUE, origin.data(), region.data(), 0,
                                 0, bytes.data(), events->waitListSize(), events->waitList(), nullptr)
            : clEnqueueReadBuffer(record.transferQueue(), frame.deviceMemory(), CL_TRUE, 0, bytes.size(), bytes.data(),
                                  events->waitListSize(), events->waitList(), nullptr);
    EXPECT_EQ(status, CL_SUCCESS);
    return bytes;
}

} // namespace IspStageTest
