// The live pipe with the stitcher, end to end: camera frames of the rig go through the reader, the
// image processing and the stitcher stage, and their panoramas are shown by a real provider.
#include "FramePoolStitcher.h"
#include "GlCallQueue.h"
#include "PipeGraphTestSupport.h"
#include "PreviewProvider.h"
#include "SphericalPanoramaTicketSection.h"
#include "StitcherParameters.h"
#include "StitcherRig.h"

#include <QOpenGLFunctions_2_1>
#include <thread>

using namespace PipeGraphTest;

namespace {

// A panorama small enough for the test; the stage still works on 2048 x 2048 camera images.
constexpr int panoramaWidth = 256;
constexpr int panoramaHeight = 128;
constexpr int Sets = 2;
// Every set lasts a second at 30 per second: a set alone ends the provider's buffering, and the
// clock shows the next one after a second of audio.
constexpr int SetTicks = 30;

// Small seam views and cheap flows. The flows' upscaling works on the full camera images whatever
// the panorama's size (most of a minute a pass on this device), so it is switched off once the
// stage has read its parameters.
class SmallStitcher : public FramePoolStitcher
{
public:
    SmallStitcher()
    {
        outputWidth = panoramaWidth;
        outputHeight = panoramaHeight;
        options = "-fs 0.05 -iterations 1 2 2 -x 0.25";
    }
    bool init() override
    {
        FramePoolStitcher::init();
        if (parameters) {
            parameters->upscaleFlows = false;
        }
        return true;
    }
};

// A live frame of the eight cameras of the rig: each camera block carries the rig's lens and pose
// of that camera, each camera the same four real code-streams of a 2048 x 2048 picture's
// half-size planes.
std::shared_ptr<SDITicketSection> rigFrame()
{
    static const SdiTestFrame::Location locations[4] = {SdiTestFrame::C, SdiTestFrame::D, SdiTestFrame::A,
                                                        SdiTestFrame::B};
    static const std::vector<QByteArray> planes = [] {
        j2ktest::EncodeOptions options;
        // Compressed enough that the 32 parts fit one frame's data chunks.
        options.rate = 40.0f;
        std::vector<QByteArray> made;
        for (int p = 0; p < 4; ++p) {
            made.push_back(j2ktest::encode(j2ktest::testPlane(1024, 1024, 11 + p), options));
        }
        return made;
    }();
    const auto records = StitcherRig().metadataRecords();
    SdiTestFrame frame(2, 4711);
    for (int camera = 0; camera < StitcherRig::cameraCount; ++camera) {
        frame.addCamera();
        const CaptureLensRecord& r = records[size_t(camera)];
        const std::pair<int, float> fields[] = {
            {32, r.yaw},       {36, r.pitch},   {40, r.roll},    {44, r.positionX}, {48, r.positionY},
            {52, r.positionZ}, {56, r.centreX}, {60, r.centreY}, {64, r.focalX},    {68, r.focalY},
            {72, r.k0},        {76, r.k1},      {80, r.k2},      {84, r.k3},        {456, r.fov}};
        for (const auto& field : fields) {
            frame.cameraBlock(camera).setF32(field.first, field.second);
        }
        for (int p = 0; p < 4; ++p) {
            if (planes[size_t(p)].isEmpty()) {
                ADD_FAILURE() << "the encoder refused plane " << p;
                return nullptr;
            }
            frame.setPart(camera, locations[p], planes[size_t(p)]);
        }
    }
    return frame.open();
}

// A real provider over the live pipe, run small: the stitched branch at the stage's own input
// size, every other pool capped to two frames, and the clock driven by the audio a test player
// consumes. It notes every set the stitched output hands it.
class StitchedProvider : public PreviewProvider
{
public:
    StitchedProvider()
        : PreviewProvider(PreviewPipe::FullResolutionClips | PreviewPipe::Stitched, 1)
    {
        audioBuffer.initialize(8, 48000, 6000, false);
        static int token;
        audioBuffer.setPlayer(reinterpret_cast<AudioSourcePlayer*>(&token));
        audioBuffer.setPlayerReady(reinterpret_cast<AudioSourcePlayer*>(&token), true);
        connect(
            this, &SorvantaProvider::requestUpdate, this,
            [this] {
                QMutexLocker lock(&mutex);
                tickRequested = true;
                arrived.wakeAll();
            },
            Qt::DirectConnection);
    }

    struct Arrival
    {
        QList<int> sources;
        int frameNumber = -1;
        int errors = 0;
        int panoramaSections = 0;
        QSize size;
    };

    void deliver(FrameSet& set) override
    {
        Arrival a;
        a.sources = set.keys();
        for (const auto& frame : set) {
            const Ticket& ticket = frame->ticket();
            a.frameNumber = ticket.frameNumber;
            a.errors += ticket.errorText.empty() ? 0 : 1;
            a.panoramaSections += ticket.has<SphericalPanoramaTicketSection>() ? 1 : 0;
            a.size = QSize(frame->width(), frame->height());
        }
        // Counted once the provider holds the set: a waiter woken before would look for it too early.
        PreviewProvider::deliver(set);
        QMutexLocker lock(&mutex);
        arrivals.push_back(a);
        arrived.wakeAll();
    }

    // Waits on the test's thread, which is the pipe's GL thread: as the render ticks the provider
    // asks for would, it runs the GL calls posted meanwhile (the pipe's output frames get their
    // pixel buffers when first wanted).
    bool waitFor(size_t count, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            GlCallQueue::instance().runAll();
            QMutexLocker lock(&mutex);
            if (arrivals.size() >= count) {
                return true;
            }
            if (tickRequested) {
                tickRequested = false;
                continue;
            }
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0) {
                return false;
            }
            arrived.wait(&mutex, static_cast<unsigned long>(left));
        }
    }

    std::vector<Arrival> snapshot()
    {
        QMutexLocker lock(&mutex);
        return arrivals;
    }

    // Plays ms of audio on a thread of its own: the clock advances by exactly that.
    void playAudio(int ms)
    {
        const quint64 samples = 8ull * 48 * static_cast<quint64>(ms);
        std::vector<qint32> audio(samples, 0);
        ASSERT_TRUE(audioBuffer.writeInt32(audio.data(), samples, nullptr, false, 0));
        std::thread player([&] {
            std::vector<float> out(samples);
            quint64 done = 0;
            while (done < samples) {
                quint64 n = 0;
                audioBuffer.read(out.data() + done, samples - done, &n, 1000);
                if (n == 0) {
                    return;
                }
                done += n;
            }
        });
        player.join();
    }

    bool pipeStarted = false;

protected:
    bool configurePipe(PreviewPipe* pipe) override
    {
        pipe->setFullSize(FramePoolStitcher::inputSize, FramePoolStitcher::inputSize);
        pipe->setFrameCap(2);
        // The stitched branch keeps its own counts: a set takes all eight frames of the stage's
        // input (holding four), and the provider holds a shown and a waiting set of two eyes.
        for (const char* own : {"previewInputPoolGpu-SphericalDpx", "PreviewStitcherInputPool", "Stitcher"}) {
            pipe->setFrameCap(own, 0);
        }
        static const std::shared_ptr<IspWrapper> wrapper = IspWrapper::create();
        pipe->setIspWrapper(wrapper);
        pipe->setStitcherFactory([] { return std::make_shared<SmallStitcher>(); });
        pipeStarted = PreviewProvider::configurePipe(pipe);
        return pipeStarted;
    }

private:
    QMutex mutex;
    QWaitCondition arrived;
    // The provider asked for a render tick since the last look.
    bool tickRequested = false;
    std::vector<Arrival> arrivals;
};

// One picture of the rig: a ticket per camera, whose panorama's two eyes make the set.
std::vector<Ticket> rigBatch(int set, const std::shared_ptr<SDITicketSection>& sdi,
                             TextureFrameDispatcherTicketSection::Target* target, Ticket::ErrorHandler* handler)
{
    auto section = std::make_shared<TextureFrameDispatcherTicketSection>(QList<int>{0, 1}, target);
    std::vector<Ticket> tickets;
    for (int camera = 0; camera < StitcherRig::cameraCount; ++camera) {
        Ticket t;
        t.inputKind = InputKind::SphericalDpx;
        t.addSection(std::shared_ptr<TicketSectionBase>(sdi));
        t.addSection(std::shared_ptr<TicketSectionBase>(section));
        t.sourceId = camera;
        t.frameNumber = set;
        t.pts = set * SetTicks;
        t.duration = SetTicks;
        t.timeScale = 30;
        t.ptsGeneration = 1;
        t.clipName = "rig";
        t.errorHandler = handler;
        tickets.push_back(t);
    }
    return tickets;
}

bool anyLit(const std::vector<uint8_t>& rgba)
{
    for (size_t i = 0; i < rgba.size(); i += 4) {
        if (rgba[i] != 0 || rgba[i + 1] != 0 || rgba[i + 2] != 0) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST_F(PreviewPipeGraph, StitchedPanoramasOfTheRigReachTheProviderInOrderAndAreShown)
{
    const auto sdi = rigFrame();
    ASSERT_NE(sdi, nullptr);
    auto provider = std::make_unique<StitchedProvider>();
    ASSERT_FALSE(provider->prepareFrame()) << "the first tick only makes the pipe";
    PreviewPipe* pipe = provider->pipe();
    ASSERT_NE(pipe, nullptr);
    ASSERT_TRUE(provider->pipeStarted);
    ASSERT_EQ(pipe->outputPools().size(), 4);
    ASSERT_EQ(pipe->outputPools().back()->name(), "Stitcher");
    EXPECT_EQ(pipe->dispatchers().back()->target, nullptr) << "the stitched output bypasses the sorter";
    const Dimensions stitched = pipe->outputPools().back()->frameDimensions();
    EXPECT_EQ(stitched.width, panoramaWidth);
    EXPECT_EQ(stitched.height, panoramaHeight);

    EXPECT_EQ(pipe->dispatchers().front()->target, pipe->frameSetSorter());
    EXPECT_EQ(pipe->renderers().size(), 9) << "five image-processing and three upload renderers, and the stitcher";

    ErrorsAccepted errors;
    // The branches beside the stitcher deliver too, through the sorter, in order.
    CollectingTarget beside;
    constexpr int SolidSets = 3;
    for (int set = 0; set < SolidSets; ++set) {
        pipe->pushTickets(batch({InputKind::SolidColor, InputKind::SolidColor}, set, {0, 1}, &beside, &errors), 2,
                          false);
    }
    // This thread is the pipe's GL thread: while it waits it runs the GL calls posted for the
    // output frames the branch makes on demand.
    QElapsedTimer waited;
    waited.start();
    while (!beside.waitFor(SolidSets, 20) && waited.elapsed() < 240000) {
        GlCallQueue::instance().runAll();
    }
    ASSERT_TRUE(beside.waitFor(SolidSets, 0)) << beside.arrivals.size() << " solid-colour sets arrived";
    for (int i = 0; i < SolidSets; ++i) {
        EXPECT_EQ(beside.arrivals[size_t(i)].frameNumber, i);
        EXPECT_EQ(beside.arrivals[size_t(i)].width, FramePoolStitcher::inputSize / 2) << "the low preview at half size";
    }

    for (int set = 0; set < Sets; ++set) {
        pipe->pushTickets(rigBatch(set, sdi, provider.get(), &errors), 2, false);
    }

    auto* gl = context.versionFunctions<QOpenGLFunctions_2_1>();
    ASSERT_NE(gl, nullptr);
    for (int set = 0; set < Sets; ++set) {
        SCOPED_TRACE(testing::Message() << "set " << set);
        // The first pass builds the stage's programs on a cold kernel cache.
        ASSERT_TRUE(provider->waitFor(size_t(set + 1), set == 0 ? 420000 : 240000))
            << provider->snapshot().size() << " stitched sets arrived";
        if (set > 0) {
            provider->playAudio(1000);
        }
        const bool geometryPublished = provider->prepareFrame();
        auto shown = provider->activeTickets();
        ASSERT_EQ(shown->size(), 2u);
        EXPECT_EQ(shown->front().frameNumber, set);
        EXPECT_EQ(provider->activeSources(), (QSet<quint8>{0, 1}));
        for (quint8 eye : {0, 1}) {
            const SourceTexture t = provider->textures().value(eye);
            ASSERT_EQ(t.size, QSize(panoramaWidth, panoramaHeight)) << "eye " << int(eye);
            if (set == 0) {
                std::vector<uint8_t> rgba(size_t(panoramaWidth) * panoramaHeight * 4);
                gl->glBindTexture(GL_TEXTURE_2D, t.texture);
                gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
                gl->glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
                gl->glBindTexture(GL_TEXTURE_2D, 0);
                EXPECT_TRUE(anyLit(rgba)) << "the panorama of eye " << int(eye) << " shows the cameras' pictures";
            }
        }
        if (set == 0) {
            EXPECT_TRUE(geometryPublished) << "the first panorama publishes the eyes' geometry";
            EXPECT_EQ(provider->cameraGeometry().keys(), (QList<quint8>{0, 1}));
        }
    }
    {
        QMutexLocker lock(&errors.mutex);
        for (const auto& f : errors.failures) {
            ADD_FAILURE() << "ticket failed: " << f.first << " " << f.second;
        }
    }
    const auto arrivals = provider->snapshot();
    ASSERT_EQ(arrivals.size(), size_t(Sets));
    for (int i = 0; i < Sets; ++i) {
        const auto& a = arrivals[size_t(i)];
        EXPECT_EQ(a.frameNumber, i) << "the stitched sets arrive in order";
        EXPECT_EQ(a.sources, (QList<int>{0, 1})) << "one frame per eye";
        EXPECT_EQ(a.errors, 0) << i;
        EXPECT_EQ(a.panoramaSections, 2) << i;
        EXPECT_EQ(a.size, QSize(panoramaWidth, panoramaHeight)) << i;
    }

    auto destroyed = std::async(std::launch::async, [&] { provider->releasePipe(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    destroyed.wait();
    provider.reset();
}
