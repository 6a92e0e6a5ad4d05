// The live road for minutes on end: the loopback preview stream through the Wi-Fi back end, the
// decoder, the pipe and the provider, as the live road's test sets it up. Every minute the camera
// comes back on a new connection (the old server goes, the back end reconnects to the new one), and
// every second minute that connection starts with a burst of frames whose signature is gone. At the
// end of each minute the process's resident memory, open descriptors and threads are sampled; the
// run fails when one of them has grown by more than 5 % over its value after the second minute, or
// when no set arrives for 10 s. IXA_SOAK_MINUTES sets the length (10 by default).
#include "FrameDecoder.h"

#include "LiveFrameTestSupport.h"
#include "LiveRenderTestSupport.h"
#include "LoopbackPreviewStream.h"
#include "OpenClTestSupport.h"
#include "PreviewPipe.h"
#include "SdiProvider.h"
#include "WifiSource.h"

#include <malloc.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QOffscreenSurface>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

using namespace LiveTest;

namespace {

constexpr int FramesPerMinute = 30;
constexpr int PieceGapMs = 60000 / FramesPerMinute;
constexpr int BadFrames = 2;
constexpr qint64 LongestSilenceMs = 10000;
constexpr double AllowedGrowth = 1.05;

struct Sample
{
    qint64 residentKb = 0;
    qint64 descriptors = 0;
    qint64 threads = 0;
};

qint64 statusField(const QByteArray& status, const char* name)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name)) {
            return line.mid(int(qstrlen(name))).trimmed().split(' ').front().toLongLong();
        }
    }
    return -1;
}

Sample sampleProcess()
{
    // Frames are 5.5 MB: the allocator keeps freed ones in its arenas, which would read as growth
    // that no leak made. Handed back first, what stays resident is what the process holds.
    malloc_trim(0);
    QFile file(QStringLiteral("/proc/self/status"));
    file.open(QIODevice::ReadOnly);
    const QByteArray status = file.readAll();
    Sample s;
    s.residentKb = statusField(status, "VmRSS:");
    s.threads = statusField(status, "Threads:");
    s.descriptors = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    return s;
}

// One minute of the camera: frames paced a little apart, the first ones of a bad minute unsigned.
LoopbackPreviewStream::Script minuteScript(FrameSpec& spec, bool bad)
{
    LoopbackPreviewStream::Script script;
    for (int i = 0; i < FramesPerMinute; ++i) {
        QByteArray frame = frameBytes(spec);
        if (bad && i < BadFrames) {
            flipSignatureBits(frame, 96);
        }
        script.frames.append(frame);
        script.pieceLengths.append(WifiSource::FrameBytes);
        spec = spec.next();
    }
    script.gapMs = PieceGapMs;
    return script;
}

int soakMinutes()
{
    bool ok = false;
    const int minutes = qEnvironmentVariableIntValue("IXA_SOAK_MINUTES", &ok);
    return ok && minutes > 0 ? minutes : 10;
}

TEST(LiveRoadSoak, HoldsItsMemoryDescriptorsAndThreadsAndKeepsDelivering)
{
    if (!sharedRecord()) {
        GTEST_SKIP() << "no OpenCL device";
    }
    usePrivateSettings();
    QOffscreenSurface surface;
    surface.create();
    const int minutes = soakMinutes();

    FrameSpec spec;
    auto stream = std::make_unique<LoopbackPreviewStream>(minuteScript(spec, false));
    ASSERT_TRUE(stream->start(true));
    previewFromLoopback(stream->port());

    FrameDecoder decoder(PreviewPipe::FullResolutionClips, 10);
    SdiProvider* provider = decoder.provider();
    useSmallLivePipe(*provider);
    selectEightCameras(*provider);
    std::atomic<qint64> sets{0};
    provider->setDeliveryObserver([&sets](const TextureFrameDispatcherTicketSection::FrameSet&) { ++sets; });

    QThread decoderThread;
    decoder.moveToThread(&decoderThread);
    decoderThread.start();
    QMetaObject::invokeMethod(&decoder, "startDecoding", Qt::QueuedConnection);
    RenderThread render(surface, decoder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return render.contextMade || render.contextFailed; }, RenderWaitMs));
    if (render.contextFailed) {
        render.finish();
        decoderThread.quit();
        decoderThread.wait();
        FAIL() << "no OpenGL context on this display";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return provider->pipe() != nullptr; }, RenderWaitMs));

    WifiPreview preview = streamWifiPreview(decoder);
    ASSERT_EQ(preview.error, FrameSourceDevice::None);
    WifiSource* source = preview.source;
    std::shared_ptr<FrameSourceDevice>& device = preview.device;
    // A cold kernel cache makes the device compile the branch before the first set.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sets.load() > 0; }, RenderWaitMs)) << "the first set arrives";

    std::printf("minute  resident kB  descriptors  threads  sets  longest silence ms\n");
    Sample baseline;
    qint64 longestSilence = 0;
    bool failed = false;
    for (int minute = 1; minute <= minutes && !failed; ++minute) {
        QElapsedTimer clock;
        clock.start();
        QElapsedTimer silence;
        silence.start();
        qint64 seen = sets.load();
        qint64 minuteSilence = 0;
        while (clock.elapsed() < 60000) {
            QTest::qWait(100);
            if (sets.load() != seen) {
                seen = sets.load();
                silence.restart();
            }
            minuteSilence = std::max(minuteSilence, silence.elapsed());
        }
        longestSilence = std::max(longestSilence, minuteSilence);
        const Sample s = sampleProcess();
        std::printf("%6d  %11lld  %11lld  %7lld  %4lld  %18lld\n", minute, s.residentKb, s.descriptors, s.threads,
                    sets.load(), minuteSilence);
        std::fflush(stdout);
        EXPECT_LE(minuteSilence, LongestSilenceMs) << "no set for that long in minute " << minute;
        if (minute == 2) {
            baseline = s;
        } else if (minute > 2) {
            EXPECT_LE(double(s.residentKb), AllowedGrowth * double(baseline.residentKb)) << "minute " << minute;
            EXPECT_LE(double(s.descriptors), AllowedGrowth * double(baseline.descriptors)) << "minute " << minute;
            EXPECT_LE(double(s.threads), AllowedGrowth * double(baseline.threads)) << "minute " << minute;
        }
        failed = ::testing::Test::HasFailure();
        if (minute < minutes) {
            // The camera comes back on a new connection: the new server listens before the old one goes.
            auto next = std::make_unique<LoopbackPreviewStream>(minuteScript(spec, minute % 2 == 1));
            ASSERT_TRUE(next->start(true));
            previewFromLoopback(next->port());
            stream = std::move(next);
        }
    }
    EXPECT_GE(stream->connections(), 1);

    device->stopStreaming();
    render.finish();
    decoderThread.quit();
    decoderThread.wait();
    device.reset();
    source->unref();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    stream.reset();
}

} // namespace
