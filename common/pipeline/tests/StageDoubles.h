#pragma once

#include "FrameDownloader.h"
#include "FramePool.h"
#include "FramePoolRenderer.h"
#include "Reader.h"
#include "StageTestSupport.h"
#include "Writer.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Stand-ins for the stages and the pipe owner that the media readers and the live preview provide.
namespace stagetest {

// The byte pattern a frame of frameNumber n carries.
inline uint8_t patternByte(int frameNumber, size_t i)
{
    return static_cast<uint8_t>(frameNumber * 7 + i);
}

inline void fillPattern(void* host, size_t size, int frameNumber)
{
    auto* bytes = static_cast<uint8_t*>(host);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = patternByte(frameNumber, i);
    }
}

inline bool hasPattern(const void* host, size_t size, int frameNumber)
{
    const auto* bytes = static_cast<const uint8_t*>(host);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != patternByte(frameNumber, i)) {
            return false;
        }
    }
    return true;
}

// A head stage that writes each ticket's pattern into host memory of its output pool's frames;
// tickets named in failing are failed (and still delivered) instead of read.
class PatternReader : public Reader
{
public:
    ReadResult handleTicket(Ticket& ticket) override
    {
        auto frame = outputPool->getFreeFrame(ticket.poolSequenceNumber);
        if (!frame) {
            return ReadResult{QString(), false};
        }
        if (failing.count(ticket.frameNumber)) {
            ticket.fail(Ticket::ProcessingFailed, "unreadable");
        } else {
            fillPattern(frame->hostData(), frame->byteSize(), ticket.frameNumber);
        }
        deliverFrame(ticket, frame);
        return ReadResult{QString(), true};
    }
    std::set<int> failing;
};

// What reaches the end of a pipe, in order, with whether each frame's host bytes were right.
struct Arrival
{
    int frameNumber;
    bool failed;
    bool intact;
    std::thread::id thread;
    std::string error;
};

class ArrivalLog
{
public:
    void add(const std::shared_ptr<ReadableFrame>& frame)
    {
        const Ticket& ticket = frame->ticket();
        Arrival arrival{ticket.frameNumber, !ticket.errorText.empty(),
                        hasPattern(frame->hostData(), frame->byteSize(), ticket.frameNumber),
                        std::this_thread::get_id(), ticket.errorText};
        {
            std::lock_guard<std::mutex> lock(mutex);
            arrivals.push_back(arrival);
        }
        count.add();
    }
    std::vector<Arrival> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return arrivals;
    }
    Counter count;

private:
    std::mutex mutex;
    std::vector<Arrival> arrivals;
};

class CollectingWriter : public Writer
{
public:
    void process(const std::shared_ptr<ReadableFrame>& frame) override
    {
        log.add(frame);
        frame->readDone();
    }
    ArrivalLog log;
};

class CollectingDownloader : public FrameDownloader
{
public:
    ~CollectingDownloader() override { stop(); }
    void dispatch(const std::shared_ptr<ReadableFrame>& frame) override
    {
        log.add(frame);
        frame->readDone();
    }
    ArrivalLog log;
};

// The owner of a pipe as the preview builds one: start head, renderers, writers, giving up at the
// first error; teardown marks the writers, aborts every pool, then stops head, renderers, writers.
struct PipeOwner
{
    Reader* head = nullptr;
    std::vector<FramePoolRenderer*> renderers;
    std::vector<Writer*> writers;
    std::vector<std::shared_ptr<FramePool>> pools;
    bool torn = false;

    QString start()
    {
        QString error = head->start();
        for (auto* renderer : renderers) {
            if (!error.isEmpty()) {
                return error;
            }
            error = renderer->start();
        }
        for (auto* writer : writers) {
            if (!error.isEmpty()) {
                return error;
            }
            error = writer->start();
        }
        return error;
    }

    // Waits (bounded) for every stage's loop to end by itself.
    bool ranToEnd()
    {
        bool ok = head->wait(static_cast<unsigned long>(bound.count() * 1000));
        for (auto* renderer : renderers) {
            ok = renderer->wait(static_cast<unsigned long>(bound.count() * 1000)) && ok;
        }
        for (auto* writer : writers) {
            ok = writer->wait(static_cast<unsigned long>(bound.count() * 1000)) && ok;
        }
        return ok;
    }

    void teardown()
    {
        if (torn) {
            return;
        }
        torn = true;
        for (auto* writer : writers) {
            writer->shuttingDown = true;
        }
        for (auto& pool : pools) {
            pool->abort();
        }
        head->stop();
        for (auto* renderer : renderers) {
            renderer->stop();
        }
        for (auto* writer : writers) {
            writer->stop();
        }
    }

    ~PipeOwner() { teardown(); }
};

inline std::vector<Ticket> numberedTickets(int count)
{
    std::vector<Ticket> tickets;
    for (int i = 0; i < count; ++i) {
        Ticket ticket;
        ticket.frameNumber = i;
        ticket.sourceId = 0;
        ticket.inputKind = InputKind::Mov;
        tickets.push_back(ticket);
    }
    return tickets;
}

} // namespace stagetest
