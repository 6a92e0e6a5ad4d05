/*
 * Checks that stills requested on one thread and frames decoded on another never get the same
 * presentation time. The fixture first shows a set, then moves the decoder to its own thread and
 * starts it. Pushed batches are sorted into stills and decoded ones by their direct flag, and the
 * test compares the times of both lists at the end. One mutex guards the lists and the count of
 * handled frames.
 */
#include "FrameDecoder.h"

#include "LiveFrameTestSupport.h"
#include "PreviewPipe.h"
#include "ProviderTestSupport.h"
#include "SdiProvider.h"

#include <QThread>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace ProviderTest;
using namespace LiveTest;

namespace {

// Stills re-submitted on the GUI thread while the decoder thread decodes camera frames: both take
// presentation times from the same running count. The provider shows a real set from a GL pool,
// so that it has tickets to re-submit; its pipe is left unbuilt and batches are read as pushed.
class FrameDecoderStill : public GlPoolFixture
{
protected:
    void SetUp() override
    {
        GlPoolFixture::SetUp();
        // A skip in the base fixture just leaves the base's SetUp, so it has to be asked for here;
        // the decoder then stays null and teardown passes over it.
        if (IsSkipped()) {
            return;
        }
        decoder = std::make_unique<FrameDecoder>();
        SdiProvider* provider = decoder->provider();
        provider->audioBuffer.setPlayer(playerToken());
        provider->audioBuffer.setPlayerReady(playerToken(), true);
        provider->setPipeSetup([](PreviewPipe&) { return false; });
        // Creates the pipe object, which the push observer needs, although the setup above refuses
        // to build it.
        provider->prepareFrame();
        ASSERT_NE(provider->pipe(), nullptr);
        provider->pipe()->setPushObserver([this](const std::vector<Ticket>& tickets, int, bool direct) {
            std::lock_guard<std::mutex> lock(mutex);
            for (const Ticket& t : tickets) {
                EXPECT_EQ(t.pts, tickets.front().pts) << "one time for a whole batch";
            }
            (direct ? stills : decoded).push_back({tickets.front().ptsGeneration, tickets.front().pts});
        });
        decoder->setHandledObserver([this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++handled;
            changed.notify_all();
        });
        SelectedSources sources;
        sources.further = {0, 1};
        provider->setSelectedSources(sources);
        // A long set ends the buffering and is shown: the tickets a still re-submits.
        deliverFromThread(*provider, makeSet(0, {{0}, {1}}, 1, 1000));
        // Takes the delivered set over as the shown one. This happens before the decoder changes
        // threads, so a still has tickets from the first request on.
        provider->prepareFrame();
        ASSERT_FALSE(provider->activeTickets()->empty());
        decoder->moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(decoder.get(), "startDecoding", Qt::QueuedConnection);
    }
    void TearDown() override
    {
        if (decoder) {
            // The decoding loop has to end before the thread can return to its event loop and
            // quit, and the decoder is destroyed once its thread no longer runs.
            decoder->stop();
            thread.quit();
            thread.wait();
            decoder.reset();
        }
        GlPoolFixture::TearDown();
    }

    std::unique_ptr<FrameDecoder> decoder;
    QThread thread;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<qint64, qint64>> stills;
    std::vector<std::pair<qint64, qint64>> decoded;
    int handled = 0;
};

TEST_F(FrameDecoderStill, StillsAndDecodedFramesNeverShareAPresentationTime)
{
    constexpr int Frames = 40;
    std::vector<QByteArray> bytes;
    LiveTest::FrameSpec spec;
    spec.cameras = {0, 1};
    for (int i = 0; i < Frames; ++i) {
        bytes.push_back(frameBytes(spec));
        spec = spec.next();
    }
    std::thread feeder([&] {
        for (int i = 0; i < Frames; ++i) {
            auto frame = std::make_unique<CapturedFrame>();
            frame->video = bytes[size_t(i)];
            bytes[size_t(i)] = QByteArray();
            frame->ticket.duration = 100;
            frame->ticket.timeScale = 3000;
            decoder->enqueueFrame(std::move(frame));
            std::unique_lock<std::mutex> lock(mutex);
            // Feeds one frame at a time, since a full queue would drop the oldest ones and the
            // count of 40 would not be reached.
            changed.wait_for(lock, std::chrono::seconds(10), [&] { return handled > i; });
        }
    });
    int requests = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (handled >= Frames) {
                break;
            }
        }
        // A still is made when the request goes from off to on, so it is withdrawn at once to let
        // the next round count as a new request.
        decoder->setStillImageRequested(true);
        decoder->setStillImageRequested(false);
        ++requests;
    }
    // The feeder needs the mutex to finish its last wait, so it is joined before the lock is
    // taken.
    feeder.join();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(decoded.size(), size_t(Frames));
    EXPECT_EQ(stills.size(), size_t(requests)) << "each new request re-submits the shown set";
    std::set<qint64> times;
    for (const auto& batch : decoded) {
        // The insertion fails for a time that is already in the set, whichever of the two lists it
        // came from.
        EXPECT_TRUE(times.insert(batch.second).second) << "pts " << batch.second;
    }
    for (const auto& batch : stills) {
        EXPECT_TRUE(times.insert(batch.second).second) << "pts " << batch.second;
    }
    // Each still is its own generation.
    std::set<qint64> generations;
    for (const auto& batch : stills) {
        EXPECT_TRUE(generations.insert(batch.first).second);
    }
}

} // namespace
