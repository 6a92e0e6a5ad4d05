#pragma once

#include "ClipSelector.h"
#include "CmptoEngine.h"
#include "J2kEngineTestSupport.h"
#include "MediaReaderFactory.h"
#include "SdiTestFrame.h"

#include <functional>
#include <memory>
#include <vector>

// Runs tickets through a clip selector whose factory makes the media readers (and, for the
// recorded-frame kind, the test's own reader) into a one-frame pool of square planes, 32 x 32 unless
// the test asks for others.
namespace readertest {

using namespace j2kenginetest;

// A delivered frame as the consumer saw it.
struct Arrival
{
    Ticket ticket;
    std::vector<std::vector<uint16_t>> planes;
};

struct SelectorRun
{
    using Maker = std::function<std::unique_ptr<Reader>(int kind)>;

    // planeSide: the side of the pool's square planes.
    explicit SelectorRun(Maker recorded = {}, int planeSide = 32)
        : pool(planePool("Readers", planes(planeSide, planeSide), 1))
        , selector([recorded](int kind) -> std::unique_ptr<Reader> {
            if (kind == ClipSelector::SdiFrameKind && recorded) {
                return recorded(kind);
            }
            return MediaReaderFactory::create(kind);
        })
    {
        selector.setOutputPool(pool, InputKind::All, pool.get());
        // The pool's one frame goes round once holding the sentinel, so that an undecoded frame
        // shows it.
        auto frame = pool->getFreeFrame(-1);
        auto* host = static_cast<uint16_t*>(frame->hostData());
        std::fill(host, host + frame->byteSize() / 2, sentinel);
        frame->writeDone(true);
        pool->getReadyFrame()->readDone();
    }

    Ticket ticket(const std::string& clip, int frameNumber)
    {
        Ticket t = ticketFor(frameNumber, &failures);
        t.clipName = clip;
        t.inputKind = InputKind::All;
        t.sourceId = 0;
        return t;
    }

    // Each ticket's frame, in order; a missing one ends the list (with a failure).
    std::vector<Arrival> run(const std::vector<Ticket>& tickets)
    {
        for (const Ticket& t : tickets) {
            selector.pushTickets({t}, PipeHead::Bounded, false);
        }
        std::vector<Arrival> arrivals;
        EXPECT_TRUE(selector.start().isEmpty());
        for (size_t i = 0; i < tickets.size(); ++i) {
            auto frame = nextReady(pool);
            if (!frame) {
                break;
            }
            Arrival arrival{frame->ticket(), {}};
            for (int p = 0; p < 4; ++p) {
                arrival.planes.push_back(planeOf(*frame, p));
            }
            arrivals.push_back(arrival);
            frame->readDone();
        }
        EXPECT_TRUE(selector.wait(static_cast<unsigned long>(bound.count() * 1000)));
        pool->abort();
        selector.stop();
        return arrivals;
    }

    // As the application's start-up does, the run keeps the engine for its whole length.
    QSharedPointer<CmptoEngine> engine = CmptoEngine::preload();
    Failures failures;
    std::shared_ptr<FramePool> pool;
    ClipSelector selector;
};

inline std::vector<QByteArray> fourStreams(int seed)
{
    std::vector<QByteArray> streams;
    for (int p = 0; p < 4; ++p) {
        streams.push_back(cameraStream(32, 32, seed + p));
    }
    return streams;
}

// Where the frame carries parts 0-3 of a four-plane camera image.
const SdiTestFrame::Location partLocations[4] = {SdiTestFrame::C, SdiTestFrame::D, SdiTestFrame::A, SdiTestFrame::B};

// A camera frame whose camera 0 carries the streams as its four parts.
inline SdiTestFrame cameraFrame(const std::vector<QByteArray>& streams)
{
    SdiTestFrame frame(2, 4711);
    frame.addCamera();
    for (int p = 0; p < 4; ++p) {
        frame.setPart(0, partLocations[p], streams[size_t(p)], 8);
    }
    return frame;
}

inline std::vector<uint16_t> decodedPlane(const QByteArray& stream)
{
    return expectedPlane(j2ktest::referenceDecode(stream, 0), 1024);
}

} // namespace readertest
