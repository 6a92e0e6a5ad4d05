#pragma once

#include "FrameDecoder.h"
#include "IspWrapper.h"
#include "PreviewPipe.h"
#include "SdiProvider.h"
#include "SelectedSources.h"
#include "TextureFrameDispatcherTicketSection.h"
#include "WifiSource.h"

#include <QList>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSettings>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The live provider's pipe made, fed and shown as the application does it, small enough for a
// test: the provider's render-thread side on a thread of its own with an offscreen context, and a
// record of the frame sets the pipe delivers.
namespace LiveTest {

// A cold kernel cache makes the device compile the branch's programs first.
constexpr int RenderWaitMs = 240000;

// Without the stitcher; every pool capped to frameCap small frames, though no fewer than a set of
// eight cameras and two more, since a set holds its frames until it is whole.
inline void useSmallLivePipe(SdiProvider& provider, int frameCap = 10)
{
    provider.setPipeFrameCap(frameCap);
    provider.setPipeSetup([](PreviewPipe& pipe) {
        pipe.setPipeFlags(PreviewPipe::FullResolutionClips);
        pipe.setFullSize(64, 64);
        // The provider holds the sets it buffers: the Wi-Fi branch's output keeps its own count.
        pipe.setFrameCap("MovMedPreview", 0);
        // The live head drops the oldest batches while more than three wait, as it should; here
        // the first frames wait for the kernels to compile, which on a cold cache outlasts them.
        pipe.setQueueLimit(-2);
        static const std::shared_ptr<IspWrapper> wrapper = IspWrapper::create();
        pipe.setIspWrapper(wrapper);
        return true;
    });
}

// The camera's preview address as the settings give it: the loopback preview stream's port.
inline void previewFromLoopback(quint16 port)
{
    QSettings settings;
    settings.setValue(QStringLiteral("camera/previewAddress"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("camera/previewPort"), port);
}

// The camera's Wi-Fi preview chosen and streamed as the frame-source control does it, the decoder
// owning its source: error is the first refusal, None once it streams. The caller stops the device,
// then lets go of it and unrefs the source. A stream that the test holds back until sets arrive is
// silent while the first sets wait for the kernels to compile: such a test passes a silence limit
// longer than that wait, or the source takes it for a lost camera.
struct WifiPreview
{
    WifiSource* source = nullptr;
    std::shared_ptr<FrameSourceDevice> device;
    FrameSourceDevice::Error error = FrameSourceDevice::None;
};

inline WifiPreview streamWifiPreview(FrameDecoder& decoder, const WifiSource::Timing& timing = {})
{
    WifiPreview preview;
    preview.source = new WifiSource(&decoder);
    preview.source->ref();
    preview.source->setTiming(timing);
    preview.source->setDeviceId(1);
    preview.source->announceDevice();
    preview.device = preview.source->devices().front();
    preview.error = preview.device->setActive();
    if (preview.error == FrameSourceDevice::None)
        preview.error = preview.device->startStreaming();
    QObject::connect(&decoder, &FrameDecoder::streamingStatusChanged, preview.device.get(),
                     &FrameSourceDevice::setStreamingStatus);
    return preview;
}

// The eight cameras of the rig, as the views ask for them.
inline void selectEightCameras(SdiProvider& provider)
{
    SelectedSources sources;
    sources.further = {0, 1, 2, 3, 4, 5, 6, 7};
    provider.setSelectedSources(sources);
}

struct DeliveredSet
{
    QList<int> cameras;
    std::vector<InputKind> kinds;
    qint64 pts = 0;
    qint64 timeScale = 0;
    qint64 generation = 0;
    int errors = 0;
};

// The sets the provider's pipe hands over, as the dispatcher threads deliver them.
class DeliveryRecorder
{
public:
    void observe(SdiProvider& provider)
    {
        provider.setDeliveryObserver([this](const TextureFrameDispatcherTicketSection::FrameSet& set) {
            DeliveredSet d;
            d.cameras = set.keys();
            for (const auto& frame : set) {
                const Ticket& t = frame->ticket();
                d.kinds.push_back(t.inputKind);
                d.pts = t.pts;
                d.timeScale = t.timeScale;
                d.generation = t.ptsGeneration;
                d.errors += t.errorText.empty() ? 0 : 1;
            }
            std::lock_guard<std::mutex> lock(mutex);
            delivered.push_back(d);
        });
    }
    size_t count() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return delivered.size();
    }
    std::vector<DeliveredSet> sets() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return delivered;
    }

private:
    mutable std::mutex mutex;
    std::vector<DeliveredSet> delivered;
};

// Ticks the provider as the Qt Quick render thread does, with an offscreen context current; the
// pipe is made and, at the end, shut down on this thread.
class RenderThread
{
public:
    RenderThread(QOffscreenSurface& surface, FrameDecoder& decoder)
        : worker([this, &surface, &decoder] { run(surface, decoder); })
    {
    }
    ~RenderThread() { finish(); }
    void finish()
    {
        running = false;
        if (worker.joinable()) {
            worker.join();
        }
    }
    std::atomic<bool> contextMade{false};
    std::atomic<bool> contextFailed{false};
    std::atomic<qint64> shownGeneration{-1};

private:
    void run(QOffscreenSurface& surface, FrameDecoder& decoder)
    {
        QOpenGLContext context;
        if (!context.create() || !context.makeCurrent(&surface)) {
            contextFailed = true;
            return;
        }
        contextMade = true;
        SdiProvider* provider = decoder.provider();
        while (running) {
            provider->prepareFrame();
            const auto shown = provider->activeTickets();
            if (!shown->empty()) {
                shownGeneration = shown->front().ptsGeneration;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        // The decoding loop ends and the provider's pipe goes while the context is current.
        decoder.stop();
        context.doneCurrent();
    }

    std::atomic<bool> running{true};
    std::thread worker;
};

} // namespace LiveTest
