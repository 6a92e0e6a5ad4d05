#pragma once

#include "ClContextRecord.h"
#include "FrameEvents.h"
#include "FrameIoTestSupport.h"
#include "FramePool.h"
#include "IspWrapper.h"
#include "IspWrapperTestPipes.h"
#include "OpenClTestSupport.h"
#include "StageTestSupport.h"

#include <CL/cl.h>
#include <QWaitCondition>
#include <array>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// What the tests of the wrapper and of the renderer stages share: frame contents, device reads
// and bounded waits for frames coming back on driver threads.
namespace IspWrapperTest {

// The wrapper over the test factory, made once per run so that its program is built once; empty
// without OpenCL or when the set-up failed.
inline std::shared_ptr<IspWrapper> sharedWrapper()
{
    static const std::shared_ptr<IspWrapper> wrapper =
        sharedRecord() != nullptr ? IspWrapper::create(std::make_shared<TestFactory>(), kernelSource) : nullptr;
    return wrapper;
}

using IspStageTest::Pixels;
using IspStageTest::readBack;
using IspStageTest::regionOf;

inline Pixels pattern(const Dimensions& d, int seed)
{
    Pixels bytes(static_cast<size_t>(d.width * d.height * 4));
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed) * 13) & 0xff);
    }
    return bytes;
}

// What Invert makes of an RGBA8 image: colour channels inverted, alpha kept.
inline Pixels inverted(Pixels bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 4 != 3) {
            bytes[i] = static_cast<uint8_t>(255 - bytes[i]);
        }
    }
    return bytes;
}

inline bool eventComplete(cl_event event)
{
    cl_int status = CL_QUEUED;
    clGetEventInfo(event, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof(status), &status, nullptr);
    return status == CL_COMPLETE;
}

// Bound of a wait for the device's work. Longer than the pipeline's own: PoCL compiles a kernel
// for its launch when it first runs it, and with a cold kernel cache on a machine running the
// whole suite that compile alone can outlast the pipeline's bound.
constexpr std::chrono::seconds deviceWorkBound{120};

// Waits, bounded, until the pool holds count free frames; frames come back on driver threads.
inline bool awaitFree(FramePool& pool, size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + deviceWorkBound;
    const std::shared_ptr<QWaitCondition> returned = pool.returnCondition();
    while (pool.occupancy().freeCount < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QMutexLocker lock(&pool.lock());
        // Short, so that a return between the count and the wait costs only a moment.
        returned->wait(&pool.lock(), 20);
    }
    return true;
}

} // namespace IspWrapperTest
