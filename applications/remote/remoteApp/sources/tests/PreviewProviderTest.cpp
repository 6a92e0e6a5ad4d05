/*
 * Feeds handmade frame sets to a PreviewProvider and checks which set a render tick shows, when
 * buffering ends and when geometry is rebuilt. Most tests leave buffering, deliver sets, move the
 * clock by playing silent audio, call prepareFrame() and then compare the shown time and the
 * texture bytes. The clock moves only as far as playAudio() reads, which makes the due set
 * predictable. The count of lent pool frames shows who holds what, and teardown expects it to be
 * zero.
 */
#include "PreviewPipe.h"
#include "ProviderTestSupport.h"

#include <QCoreApplication>
#include <QOpenGLFunctions>
#include <QSignalSpy>
#include <QThread>
#include <cmath>

using namespace ProviderTest;

namespace {

// The provider with an empty pipe (these tests feed it frame sets themselves) and its clock
// driven by the audio a test player consumes.
class TestPreviewProvider : public PreviewProvider
{
public:
    TestPreviewProvider()
        : PreviewProvider(0, 1)
    {
        // The 8 channels at 48000 per second must agree with the sample count in playAudio(), or
        // the clock would not advance by the milliseconds asked for.
        audioBuffer.initialize(8, 48000, 6000, false);
        audioBuffer.setPlayer(playerToken());
        audioBuffer.setPlayerReady(playerToken(), true);
    }
    using PreviewProvider::setRunning;

    // Plays ms of audio on a thread of its own: the clock advances by exactly that while not running.
    void playAudio(int ms)
    {
        // Counts the values of all channels: 70 ms are 8 * 48 * 70 = 26880.
        const quint64 samples = 8ull * 48 * static_cast<quint64>(ms);
        std::vector<qint32> audio(samples, 0);
        // A failed assertion here leaves only this method; the calling test runs on with a clock
        // that has not moved.
        ASSERT_TRUE(audioBuffer.writeInt32(audio.data(), samples, nullptr, false, 0));
        std::thread player([&] {
            std::vector<float> out(samples);
            quint64 done = 0;
            while (done < samples) {
                quint64 n = 0;
                audioBuffer.read(out.data() + done, samples - done, &n, 1000);
                // An empty read ends the player instead of looping for ever, so the join below
                // cannot hang on a buffer that has run dry.
                if (n == 0) {
                    return;
                }
                done += n;
            }
        });
        // Joined before returning, so the captured locals outlive the thread and the caller sees
        // the clock fully advanced.
        player.join();
    }

    int resyncs = 0;

protected:
    // Refusing the configuration keeps the pipe without branches of its own, yet provider->pipe()
    // still exists, as SetUp() asserts.
    bool configurePipe(PreviewPipe*) override { return false; }
};

class PreviewProviderTest : public GlPoolFixture
{
protected:
    void SetUp() override
    {
        GlPoolFixture::SetUp();
        // A skip in the base fixture returns only from the base's SetUp(), so it has to be asked
        // for here before anything uses the missing context.
        if (IsSkipped()) {
            return;
        }
        provider = std::make_unique<TestPreviewProvider>();
        ASSERT_FALSE(provider->prepareFrame()) << "the first tick only makes the pipe";
        ASSERT_NE(provider->pipe(), nullptr);
    }
    void TearDown() override
    {
        // The provider goes first because it still holds the shown and waiting frames; only then
        // can the count reach zero, and the pool must outlive it. The pool is null after a skipped
        // setup.
        provider.reset();
        if (pool) {
            EXPECT_EQ(lentFrames(), 0) << "every frame is back in its pool";
        }
        GlPoolFixture::TearDown();
    }

    // Ends the buffering with one long set at time 0, which the next tick shows.
    void leaveBuffering()
    {
        // One set of 1000 ms is longer than the 0.8 s threshold, so it ends the buffering alone.
        // It has generation 1 and two cameras.
        deliverFromThread(*provider, makeSet(0, {{0}, {1}}, 1, 1000));
        ASSERT_FALSE(provider->buffering());
        provider->prepareFrame();
        ASSERT_EQ(provider->lastRenderedFrameTime(), 0u);
        ASSERT_EQ(provider->activeSources().size(), 2);
    }

    // The shown texture of a camera holds exactly the bytes of that picture's frame.
    void expectShown(int picture, int camera)
    {
        // A picture is named by its set's time in ms, and the byte pattern depends on both picture
        // and camera, so a texture of the wrong set or the wrong camera cannot match.
        const SourceTexture t = provider->textures().value(static_cast<quint8>(camera));
        ASSERT_TRUE(t.size.isValid());
        EXPECT_EQ(t.size, QSize(8, 4));
        EXPECT_EQ(readBack(t.texture, 8, 4), pattern(8 * 4 * 4, picture, camera)) << picture << "/" << camera;
    }

    std::unique_ptr<TestPreviewProvider> provider;
};

} // namespace

TEST_F(PreviewProviderTest, TheNewestDueSetIsShownAndOlderOnesAreRetiredUnseen)
{
    leaveBuffering();
    EXPECT_DOUBLE_EQ(provider->bufferingReadyThreshold(), 0.8);
    provider->playAudio(70);
    // The clock counts nanoseconds, while set times and lastRenderedFrameTime() are in
    // milliseconds.
    ASSERT_EQ(provider->clockTime(), 70000000);
    // All three are due at 70 ms. The tick takes 66 and hands back 0 and 33 together with the long
    // set shown before.
    for (int ms : {0, 33, 66}) {
        deliverFromThread(*provider, makeSet(ms, {{0}, {1}}));
    }
    // Created after leaveBuffering(), whose own tick would otherwise count. One signal for three
    // due sets shows that the skipped ones are not announced.
    QSignalSpy rendered(provider.get(), &SorvantaProvider::lastRenderedFrameTimeChanged);
    provider->prepareFrame();
    EXPECT_EQ(provider->lastRenderedFrameTime(), 66u);
    EXPECT_EQ(rendered.count(), 1);
    expectShown(66, 0);
    expectShown(66, 1);
    EXPECT_EQ(lentFrames(), 2) << "only the shown set is held";
}

TEST_F(PreviewProviderTest, ARunningPreviewLooksTwoFramesAhead)
{
    leaveBuffering();
    // With the player attached the clock holds at 0 until its first read.
    provider->setRunning(true);
    // With the clock at 0 neither set is due yet; 50 ms lies within the look-ahead and 100 ms does
    // not.
    deliverFromThread(*provider, makeSet(50, {{0}, {1}}));
    deliverFromThread(*provider, makeSet(100, {{0}, {1}}));
    provider->prepareFrame();
    EXPECT_EQ(provider->clockTime(), 0);
    EXPECT_EQ(provider->lastRenderedFrameTime(), 50u);
    expectShown(50, 1);
    QSignalSpy update(provider.get(), &SorvantaProvider::requestUpdate);
    EXPECT_FALSE(provider->prepareFrame());
    EXPECT_EQ(provider->lastRenderedFrameTime(), 50u) << "100 ms is beyond the look-ahead";
    EXPECT_EQ(update.count(), 1) << "a running preview asks for the next tick";
}

TEST_F(PreviewProviderTest, TheFirstSetIsShownAtOnceAndLaterOnesWaitUntilBufferingEnds)
{
    EXPECT_TRUE(provider->buffering());
    QSignalSpy buffering(provider.get(), &SorvantaProvider::bufferingChanged);
    deliverFromThread(*provider, makeSet(500, {{0}}));
    provider->prepareFrame();
    EXPECT_EQ(provider->lastRenderedFrameTime(), 500u) << "shown although buffering";
    expectShown(500, 0);
    // While buffering only the very first set is shown, so this one stays waiting and becomes the
    // start of the measured span.
    deliverFromThread(*provider, makeSet(533, {{0}}));
    provider->prepareFrame();
    EXPECT_EQ(provider->lastRenderedFrameTime(), 500u);
    deliverFromThread(*provider, makeSet(1300, {{0}}));
    EXPECT_TRUE(provider->buffering()) << "1333 - 533 is not beyond 0.8 s";
    // A set counts up to its end: 1301 + 33 - 533 = 801 ms, the first value beyond the threshold.
    deliverFromThread(*provider, makeSet(1301, {{0}}));
    EXPECT_FALSE(provider->buffering());
    EXPECT_EQ(buffering.count(), 1);
    provider->playAudio(1301);
    // All waiting sets are due now, so 533 and 1300 are passed over for the newest.
    provider->prepareFrame();
    EXPECT_EQ(provider->lastRenderedFrameTime(), 1301u);
    expectShown(1301, 0);
}

// Whether a render tick shows the first set before the next arrives: the provider holds its
// frames either way.
class BufferingOnAShortOutput : public PreviewProviderTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        PreviewProviderTest::SetUp();
        // The skip has to be checked again at this level, as there is no provider to set up after
        // one.
        if (IsSkipped()) {
            return;
        }
        // The Wi-Fi branch's output as the pipe makes it: two sets of eight cameras.
        provider->pipe()->setOutputSupply(InputKind::MovPreview, {0, 16});
    }
    // Delivers one frame for each camera from 0 up, lasting 33 ms, and ticks afterwards when the
    // parameter asks for it.
    void deliver(qint64 ms, int cameras, InputKind kind = InputKind::MovPreview)
    {
        std::vector<FrameSpec> frames;
        for (int camera = 0; camera < cameras; ++camera) {
            frames.emplace_back(camera);
        }
        deliverFromThread(*provider, makeSet(ms, frames, 1, 33, kind));
        if (GetParam()) {
            provider->prepareFrame();
        }
    }
};

TEST_P(BufferingOnAShortOutput, BufferingEndsWhenTheOutputCannotSupplyAnotherSet)
{
    deliver(0, 8);
    EXPECT_TRUE(provider->buffering()) << "the pool still has room for one more set";
    // The 16 frames of the output are now all held, 8 + 8, so buffering ends although only 66 ms
    // are waiting; holding out for 0.8 s would stall for good.
    deliver(33, 8);
    EXPECT_FALSE(provider->buffering()) << "a third set of eight could never come";
    EXPECT_DOUBLE_EQ(provider->bufferingReadyThreshold(), 0.8);
    provider->playAudio(40);
    // At 40 ms the set of 33 is due, and showing it releases whatever is left of the set at 0,
    // whether or not that one was ever shown.
    provider->prepareFrame();
    EXPECT_EQ(provider->lastRenderedFrameTime(), 33u);
    expectShown(33, 7);
    EXPECT_EQ(lentFrames(), 8) << "the first set went back to its pool";
}

TEST_P(BufferingOnAShortOutput, WhileTheOutputHasRoomTheBufferedTimeDecides)
{
    // Sets of two fit the output eight times over, and frames of another branch do not count.
    deliver(0, 2);
    deliver(33, 2);
    // The supply was set for MovPreview only, so these two frames do not use up any of its 16.
    deliver(66, 2, InputKind::SolidColor);
    deliver(100, 2);
    EXPECT_TRUE(provider->buffering()) << "133 ms of sets is well short of 0.8 s";
    // The sets now reach to 933 ms, beyond 0.8 s even when measured from 33. Only 8 of the 16
    // frames are held, so it is the time that ends the buffering.
    deliver(900, 2);
    EXPECT_FALSE(provider->buffering());
}

// Runs both tests with and without a tick after each set, and names the runs so that a failure
// tells which it was.
INSTANTIATE_TEST_SUITE_P(RenderTicks, BufferingOnAShortOutput, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "TickAfterEachSet" : "NoTickBetween";
                         });

TEST_F(PreviewProviderTest, SetsOfAnOlderGenerationWithAFailedTicketOrWithoutATimeBaseGoBackUnseen)
{
    leaveBuffering();
    // Generation 3 becomes the current one, which makes the set of generation 2 below outdated.
    deliverFromThread(*provider, makeSet(10, {{0}, {1}}, 3));
    const int held = lentFrames();
    deliverFromThread(*provider, makeSet(20, {{0}, {1}}, 2));
    EXPECT_EQ(lentFrames(), held) << "the older generation went straight back";
    deliverFromThread(*provider, makeSet(30, {{0}, {1, "decoding failed"}}, 3));
    EXPECT_EQ(lentFrames(), held) << "a set with a failed ticket is consumed";
    FrameSet timeless = makeSet(35, {{0}, {1}}, 3);
    // One ticket without a time scale is enough to turn the whole set away.
    timeless.first()->ticket().timeScale = 0;
    deliverFromThread(*provider, timeless);
    EXPECT_EQ(lentFrames(), held) << "a set without a time base goes back rather than being divided by 0";
    // At 40 ms every delivered set would be due, so showing 10 proves that the sets at 20, 30 and
    // 35 were never queued.
    provider->playAudio(40);
    provider->prepareFrame();
    EXPECT_EQ(provider->lastRenderedFrameTime(), 10u);
    expectShown(10, 0);
}

TEST_F(PreviewProviderTest, ASetAtTheTimeOfAWaitingOneReplacesItAndItsFramesGoBack)
{
    leaveBuffering();
    deliverFromThread(*provider, makeSet(200, {{0}, {1}}));
    const int held = lentFrames();
    // Another picture at the same time (a frame of no duration before it).
    FrameSet second = makeSet(200, {{0}, {1}});
    // Rewrites the pixels before delivery, since two sets of the same time would otherwise carry
    // the same pattern and the swap could not be seen.
    for (auto& frame : second) {
        const auto bytes = pattern(frame->byteSize(), 999, frame->ticket().sourceId);
        std::memcpy(frame->hostData(), bytes.data(), bytes.size());
    }
    deliverFromThread(*provider, second);
    // The new set took two frames from the pool and the replaced one returned two, so the count
    // stays level.
    EXPECT_EQ(lentFrames(), held) << "the replaced set's frames are back in their pool";
    provider->playAudio(200);
    provider->prepareFrame();
    EXPECT_EQ(provider->lastRenderedFrameTime(), 200u);
    const SourceTexture t = provider->textures().value(1);
    EXPECT_EQ(readBack(t.texture, 8, 4), pattern(8 * 4 * 4, 999, 1));
}

TEST_F(PreviewProviderTest, TheGeometryIsRebuiltOnlyWhenTheMetadataChanges)
{
    leaveBuffering();
    QSignalSpy model(provider.get(), &PreviewProvider::deviceModelChanged);
    QSignalSpy serial(provider.get(), &PreviewProvider::deviceSerialNumberChanged);
    int ms = 0;
    // Moves set time and clock on together by 40 ms, so each set is due exactly at its own tick.
    // Returns what prepareFrame() says about the geometry.
    auto tick = [&](std::vector<FrameSpec> frames) {
        ms += 40;
        deliverFromThread(*provider, makeSet(ms, std::move(frames)));
        provider->playAudio(40);
        const bool rebuilt = provider->prepareFrame();
        // Makes sure the set was really shown, so a false result means unchanged geometry and not
        // a tick without a new set.
        EXPECT_EQ(provider->lastRenderedFrameTime(), quint64(ms));
        return rebuilt;
    };
    // Only camera 1 can be marked missing; camera 0 keeps its picture throughout.
    auto live = [](uint32_t serialNumber, bool missing = false) {
        return std::vector<FrameSpec>{{0, "", false, cameraMetadata(0, 2, serialNumber)},
                                      {1, "", missing, cameraMetadata(1, 2, serialNumber)}};
    };

    EXPECT_TRUE(tick(live(1234)));
    auto geometry = provider->cameraGeometry();
    ASSERT_EQ(geometry.size(), 2);
    const CameraGeometry g = geometry.value(1);
    EXPECT_EQ(g.sourceId, 1);
    EXPECT_EQ(g.lensModel, 0);
    EXPECT_EQ(g.tag, 255);
    EXPECT_EQ(g.imageWidth, 2048);
    EXPECT_EQ(g.imageHeight, 2048);
    EXPECT_FLOAT_EQ(g.rectWidth, 1.0f);
    EXPECT_FLOAT_EQ(g.rectHeight, 1.0f);
    EXPECT_FLOAT_EQ(g.cx, 1024.0f) << "without calibration the frame's own lens values";
    EXPECT_FLOAT_EQ(g.fx, 590.9091f);
    EXPECT_FLOAT_EQ(g.k1, 0.001f);
    EXPECT_FLOAT_EQ(g.fieldOfView, 195.0f);
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(serial.count(), 1);

    EXPECT_FALSE(tick(live(1234))) << "nothing changed";
    EXPECT_TRUE(tick(live(1234, true))) << "camera 1 lost its picture";
    geometry = provider->cameraGeometry();
    EXPECT_EQ(geometry.keys(), QList<quint8>{0});
    EXPECT_FALSE(provider->textures().value(1).size.isValid());
    EXPECT_EQ(provider->textures().value(1).texture, 0u);
    EXPECT_TRUE(tick(live(1234))) << "and got it back";

    // The serial number is announced by its own signal but is no part of the geometry, so it
    // causes no rebuild.
    EXPECT_FALSE(tick(live(1235))) << "a new serial alone keeps the lens values";
    EXPECT_EQ(serial.count(), 2);
    EXPECT_EQ(model.count(), 1);

    // The request is used up by the next tick, which is why the second tick with the same metadata
    // returns false again.
    provider->requestMetadataUpdate();
    EXPECT_TRUE(tick(live(1235))) << "a requested update rebuilds once";
    EXPECT_FALSE(tick(live(1235)));

    const std::vector<FrameSpec> stitched{{0, "", false, panorama(0)}, {1, "", false, panorama(0)}};
    EXPECT_TRUE(tick(stitched));
    geometry = provider->cameraGeometry();
    ASSERT_EQ(geometry.size(), 2);
    EXPECT_EQ(geometry.value(1).lensModel, 2);
    EXPECT_EQ(geometry.value(1).lensVariant, 1);
    // Layout 0 places the second eye half way along x; layout 1 below moves it half way along y,
    // and that difference alone forces a rebuild.
    EXPECT_FLOAT_EQ(geometry.value(1).rectX, 0.5f);
    EXPECT_FLOAT_EQ(geometry.value(0).fieldOfView, 360.0f);
    EXPECT_FALSE(tick(stitched)) << "the same stereo layouts rebuild nothing";
    EXPECT_TRUE(tick({{0, "", false, panorama(1)}, {1, "", false, panorama(1)}}));
    EXPECT_FLOAT_EQ(provider->cameraGeometry().value(1).rectY, 0.5f);

    EXPECT_FALSE(tick({{0}, {1}})) << "a frame with neither section publishes no geometry";
}

TEST_F(PreviewProviderTest, FailedTicketsAreReportedExceptDiscardedOnes)
{
    QSignalSpy errors(provider.get(), &PreviewProvider::error);
    Ticket ticket;
    // Both calls return true, so the result does not tell a reported failure from a silent one;
    // only the signal does.
    EXPECT_TRUE(provider->ticketFailed(ticket, Ticket::Discarded, "dropped"));
    EXPECT_EQ(errors.count(), 0);
    EXPECT_TRUE(provider->ticketFailed(ticket, Ticket::DecodingFailed, "bad code-stream"));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), "bad code-stream");
}

TEST_F(PreviewProviderTest, SelectedSourcesAndActiveTicketsAreCopiesForOtherThreads)
{
    QSignalSpy changed(provider.get(), &PreviewProvider::selectedSourcesChanged);
    SelectedSources s;
    s.primary = {3};
    s.further = {3, 1, 5};
    provider->setSelectedSources(s);
    // Setting an equal selection again emits nothing, hence the single signal.
    provider->setSelectedSources(s);
    EXPECT_EQ(changed.count(), 1);
    // The primary source comes first and is not repeated, although it is also listed among the
    // further ones.
    EXPECT_EQ(provider->selectedSourceIds(), (QList<int>{3, 1, 5}));
    // Before the first shown set the list is empty but the pointer is already valid.
    EXPECT_TRUE(provider->activeTickets()->empty());
    leaveBuffering();
    const auto tickets = provider->activeTickets();
    ASSERT_EQ(tickets->size(), 2u);
    EXPECT_EQ((*tickets)[1].sourceId, 1);
}

// The render tick on a thread of its own, with a context of its own sharing the test's objects,
// as the scene graph's render thread runs it; the sets come from dispatcher threads meanwhile.
TEST_F(PreviewProviderTest, TheRenderThreadShowsSetsDeliveredFromDispatcherThreads)
{
    QOpenGLContext renderContext;
    // Sharing has to be set before create(); it is what lets textures filled on the render thread
    // be read by the test's context.
    renderContext.setShareContext(&context);
    ASSERT_TRUE(renderContext.create());
    QOffscreenSurface renderSurface;
    // Qt wants offscreen surfaces created on the main thread, so this is done before the render
    // thread starts.
    renderSurface.create();
    leaveBuffering();
    constexpr int Pictures = 5;
    std::vector<FrameSet> sets;
    for (int i = 1; i <= Pictures; ++i) {
        sets.push_back(makeSet(40 * i, {{0}, {1}}));
    }
    // Given up here and made current again after the render thread has ended, for reading the
    // textures back.
    context.doneCurrent();

    std::vector<quint64> shown;
    bool current = false;
    QThread* render = QThread::create([&] {
        current = renderContext.makeCurrent(&renderSurface);
        if (current) {
            for (int i = 0; i < Pictures; ++i) {
                std::thread dispatcher([&] { provider->deliver(sets[size_t(i)]); });
                // Joined before the tick, so each set has certainly arrived and the order of shown
                // times is fixed.
                dispatcher.join();
                provider->playAudio(40);
                provider->prepareFrame();
                shown.push_back(provider->lastRenderedFrameTime());
            }
            // Waits for the uploads to complete before the other context reads the shared
            // textures.
            renderContext.functions()->glFinish();
            renderContext.doneCurrent();
        }
        // A QObject can only be pushed away by the thread it lives in, so the render thread itself
        // hands the context back, after releasing it.
        renderContext.moveToThread(QCoreApplication::instance()->thread());
    });
    // The context must belong to the render thread before makeCurrent() is called there.
    renderContext.moveToThread(render);
    render->start();
    const bool ended = render->wait(60000);
    delete render;
    ASSERT_TRUE(ended);
    ASSERT_TRUE(context.makeCurrent(&surface));
    // Written by the render thread and read only after wait() has seen it end, so it needs no
    // lock; the same holds for the shown times.
    ASSERT_TRUE(current) << "no context on the render thread";
    EXPECT_EQ(shown, (std::vector<quint64>{40, 80, 120, 160, 200}));
    expectShown(200, 0);
    expectShown(200, 1);
}
