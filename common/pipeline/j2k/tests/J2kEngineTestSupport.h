#pragma once

#include "CmptoDecodeJob.h"
#include "FramePool.h"
#include "J2KTicketSection.h"
#include "J2kTestCodestream.h"
#include "ReadableFrame.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <QByteArray>
#include <chrono>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// What the decode engine and reader tests share: frames of 16-bit planes, jobs over given
// code-streams, failures by frame number and bounded waits for completed frames.
namespace j2kenginetest {

constexpr std::chrono::seconds bound{20};
constexpr uint16_t sentinel = 0xEEEE;

inline Dimensions planes(int width, int height, int channels = 4)
{
    Dimensions d;
    d.width = width;
    d.height = height;
    d.channels = channels;
    d.layout = Dimensions::Planar;
    d.containerBits = 16;
    d.bitDepth = 10;
    return d;
}

// device -2: host frames; otherwise frames with device memory on the shared OpenCL context.
inline std::shared_ptr<FramePool> planePool(const char* name, const Dimensions& d, int frames, int device = -2)
{
    auto pool = FramePool::create(name);
    pool->setDimensions(d);
    pool->setup(frames, device, false, false);
    return pool;
}

// Records every failure; lets the frame go on.
class Failures : public Ticket::ErrorHandler
{
public:
    bool ticketFailed(Ticket& ticket, int code, std::string message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        byFrame[ticket.frameNumber].emplace_back(code, message);
        return true;
    }
    std::vector<std::pair<int, std::string>> of(int frameNumber)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return byFrame[frameNumber];
    }
    size_t total()
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const auto& entry : byFrame) {
            n += entry.second.size();
        }
        return n;
    }

private:
    std::mutex mutex;
    std::map<int, std::vector<std::pair<int, std::string>>> byFrame;
};

inline Ticket ticketFor(int frameNumber, Failures* failures)
{
    Ticket ticket;
    ticket.frameNumber = frameNumber;
    ticket.errorHandler = failures;
    return ticket;
}

inline std::shared_ptr<J2KTicketSection> sectionOf(const std::vector<QByteArray>& parts)
{
    auto section = std::make_shared<J2KTicketSection>(int32_t(parts.size()));
    for (size_t i = 0; i < parts.size() && i < 4; ++i) {
        *section->parts[i] = parts[i];
        section->partSizes[i] = parts[i].size();
    }
    return section;
}

// A free frame with every sample at the sentinel, and a job of the parts for it.
inline std::unique_ptr<CmptoDecodeJob> jobFor(const Ticket& ticket, const std::shared_ptr<WritableFrame>& frame,
                                              const std::vector<QByteArray>& parts)
{
    auto* host = static_cast<uint16_t*>(frame->hostData());
    std::fill(host, host + frame->byteSize() / 2, sentinel);
    auto job = std::make_unique<CmptoDecodeJob>(ticket, frame);
    job->section = sectionOf(parts);
    return job;
}

// The next completed frame of the pool, or null (with a failure, and the pool aborted) when none
// comes in time.
inline std::shared_ptr<ReadableFrame> nextReady(const std::shared_ptr<FramePool>& pool)
{
    auto next = std::async(std::launch::async, [pool] { return pool->getReadyFrame(); });
    if (next.wait_for(bound) != std::future_status::ready) {
        ADD_FAILURE() << "no frame was completed in time";
        pool->abort();
    }
    return next.get();
}

inline std::vector<uint16_t> planeOf(ReadableFrame& frame, int plane)
{
    const size_t count = frame.planeByteSize() / 2;
    const auto* first = static_cast<const uint16_t*>(frame.hostData()) + size_t(plane) * count;
    return std::vector<uint16_t>(first, first + count);
}

// The plane as it must be: the decoded samples, then the sentinel where they do not reach.
inline std::vector<uint16_t> expectedPlane(const std::vector<uint16_t>& decoded, size_t planeSamples)
{
    std::vector<uint16_t> plane(planeSamples, sentinel);
    std::copy_n(decoded.begin(), std::min(decoded.size(), planeSamples), plane.begin());
    return plane;
}

// Code-streams of the camera's coding.
inline QByteArray cameraStream(int width, int height, int seed)
{
    return j2ktest::encode(j2ktest::testPlane(width, height, seed));
}

// The header of a real stream, then the data cut short: it starts and fails in the decoder.
inline QByteArray truncatedStream(int width, int height, int seed)
{
    const QByteArray whole = cameraStream(width, height, seed);
    return whole.left(whole.size() / 2);
}

} // namespace j2kenginetest
