// The live preview's own work against the plain ways of doing the same: the Wi-Fi back end
// gathering a loopback stream into frames against a blocking recv loop reading the same stream,
// the frame decoder's work per eight-camera frame against one memcpy of the frame, and the road
// from the decoder through the provider's pipe on the OpenCL device to delivered sets against the
// same image-processing pipe driven directly for the eight cameras.
#include "DimensionsFactory.h"
#include "FrameDecoder.h"
#include "IspWrapper.h"
#include "LiveFrameTestSupport.h"
#include "PipeBenchRun.h"
#include "PreviewPipe.h"
#include "RatioReporter.h"
#include "SdiProvider.h"
#include "SmokeFlag.h"
#include "WifiSource.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int FrameBytes = WifiSource::FrameBytes;

const QByteArray& cameraFrame()
{
    static const QByteArray frame = LiveTest::frameBytes(LiveTest::FrameSpec());
    return frame;
}

// The camera's side: on a thread of its own, accepts one connection per run and writes the frame
// `frames` times with blocking sends, then closes.
class StreamServer
{
public:
    StreamServer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length)) {
            return;
        }
        port = ntohs(address.sin_port);
    }
    ~StreamServer()
    {
        if (worker.joinable()) {
            worker.join();
        }
        if (listener >= 0) {
            ::close(listener);
        }
    }
    // Serves the next connection on the server's thread.
    void serve(int frames)
    {
        if (worker.joinable()) {
            worker.join();
        }
        worker = std::thread([this, frames] {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            const char* bytes = cameraFrame().constData();
            for (int f = 0; f < frames; ++f) {
                for (int sent = 0; sent < FrameBytes;) {
                    const ssize_t n = ::send(client, bytes + sent, size_t(FrameBytes - sent), MSG_NOSIGNAL);
                    if (n <= 0) {
                        ::close(client);
                        return;
                    }
                    sent += int(n);
                }
            }
            ::shutdown(client, SHUT_WR);
            char drain[256];
            while (::recv(client, drain, sizeof(drain), 0) > 0) {
            }
            ::close(client);
        });
    }
    quint16 port = 0;

private:
    int listener = -1;
    std::thread worker;
};

StreamServer& server()
{
    static StreamServer made;
    return made;
}

void wifiGathering(benchmark::State& state)
{
    const int frames = int(state.range(0));
    if (server().port == 0) {
        state.SkipWithError("no loopback server");
        return;
    }
    QSettings settings;
    settings.setValue(QStringLiteral("camera/previewAddress"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("camera/previewPort"), server().port);
    FrameDecoder decoder;
    int gathered = 0;
    QEventLoop loop;
    decoder.setEnqueueObserver([&](const CapturedFrame&) {
        if (++gathered == frames) {
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        }
    });
    for (auto _ : state) {
        gathered = 0;
        server().serve(frames);
        WifiSource source(&decoder);
        source.setDeviceId(1);
        source.activate(1);
        source.startStreaming(1);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        source.stop();
        if (gathered != frames) {
            state.SkipWithError("frames went missing");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(frames) * FrameBytes);
}
BENCHMARK(wifiGathering)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void recvLoop(benchmark::State& state)
{
    const int frames = int(state.range(0));
    if (server().port == 0) {
        state.SkipWithError("no loopback server");
        return;
    }
    std::vector<char> frame(FrameBytes);
    for (auto _ : state) {
        server().serve(frames);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(server().port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            state.SkipWithError("connect failed");
            return;
        }
        int gathered = 0;
        int filled = 0;
        while (gathered < frames) {
            const ssize_t n = ::recv(fd, frame.data() + filled, size_t(FrameBytes - filled), 0);
            if (n <= 0) {
                break;
            }
            filled += int(n);
            if (filled == FrameBytes) {
                benchmark::DoNotOptimize(frame.data());
                filled = 0;
                ++gathered;
            }
        }
        ::close(fd);
        if (gathered != frames) {
            state.SkipWithError("frames went missing");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(frames) * FrameBytes);
}
BENCHMARK(recvLoop)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decoder on its thread with its provider's pipe unbuilt: each pushed batch ends a frame.
void decoderPerFrame(benchmark::State& state)
{
    FrameDecoder decoder;
    decoder.setWifiSourceActive(true);
    SdiProvider* provider = decoder.provider();
    provider->setPipeSetup([](PreviewPipe&) { return false; });
    provider->prepareFrame();
    std::mutex mutex;
    std::condition_variable done;
    int handled = 0;
    int pushed = 0;
    provider->pipe()->setPushObserver([&](const std::vector<Ticket>& batch, int, bool) {
        if (batch.size() == 8) {
            std::lock_guard<std::mutex> lock(mutex);
            ++pushed;
        }
    });
    decoder.setHandledObserver([&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++handled;
        done.notify_all();
    });
    SelectedSources sources;
    sources.further = {0, 1, 2, 3, 4, 5, 6, 7};
    provider->setSelectedSources(sources);
    QThread thread;
    decoder.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(&decoder, "startDecoding", Qt::QueuedConnection);
    // A run of camera frames, each opened once: the codec rewrites the metadata rows in place.
    std::vector<QByteArray> frames;
    LiveTest::FrameSpec spec;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(LiveTest::frameBytes(spec));
        spec = spec.next();
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto frame = std::make_unique<CapturedFrame>();
        frame->video = QByteArray(frames[size_t(n % 4)].constData(), FrameBytes);
        frame->ticket.duration = 100;
        frame->ticket.timeScale = 3000;
        state.ResumeTiming();
        decoder.enqueueFrame(std::move(frame));
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return handled > n; });
        ++n;
    }
    decoder.stop();
    thread.quit();
    thread.wait();
    if (pushed != n) {
        state.SkipWithError("a frame did not reach the pipe");
    }
}
BENCHMARK(decoderPerFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void frameMemcpy(benchmark::State& state)
{
    std::vector<char> from(cameraFrame().constData(), cameraFrame().constData() + FrameBytes);
    std::vector<char> to(FrameBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), FrameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(frameMemcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The full size of the road's pictures; a smoke run takes the smallest.
int RoadSize = 256;

std::shared_ptr<IspWrapper> sharedWrapper()
{
    // The image-processing program is built once for the process.
    static const std::shared_ptr<IspWrapper> wrapper = IspWrapper::create();
    return wrapper;
}

QOffscreenSurface* roadSurface = nullptr;

// Camera frames from the decoder's queue through the provider's pipe (without the stitcher) on the
// OpenCL device to sets delivered to the provider, which an offscreen-context thread ticks as the
// render thread does. Each frame is queued once the previous one has been handed to the pipe.
void liveRoad(benchmark::State& state)
{
    constexpr int Frames = 12;
    FrameDecoder decoder(PreviewPipe::FullResolutionClips);
    decoder.setWifiSourceActive(true);
    SdiProvider* provider = decoder.provider();
    provider->setBufferingReadyThreshold(0.02);
    provider->setPipeSetup([](PreviewPipe& pipe) {
        pipe.setFullSize(RoadSize, RoadSize);
        pipe.setIspWrapper(sharedWrapper());
        return true;
    });
    std::mutex mutex;
    std::condition_variable changed;
    int handled = 0;
    int delivered = 0;
    provider->setDeliveryObserver([&](const TextureFrameDispatcherTicketSection::FrameSet& set) {
        std::lock_guard<std::mutex> lock(mutex);
        delivered += set.size() == 8 ? 1 : 0;
        changed.notify_all();
    });
    decoder.setHandledObserver([&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++handled;
        changed.notify_all();
    });
    SelectedSources sources;
    sources.further = {0, 1, 2, 3, 4, 5, 6, 7};
    provider->setSelectedSources(sources);
    QThread thread;
    decoder.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(&decoder, "startDecoding", Qt::QueuedConnection);
    std::atomic<bool> ticking{true};
    std::atomic<bool> contextMade{false};
    std::thread render([&] {
        QOpenGLContext context;
        if (context.create() && context.makeCurrent(roadSurface)) {
            contextMade = true;
            while (ticking) {
                provider->prepareFrame();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        decoder.stop();
    });
    std::vector<QByteArray> frames;
    LiveTest::FrameSpec spec;
    for (int i = 0; i < 64; ++i) {
        frames.push_back(LiveTest::frameBytes(spec));
        spec = spec.next();
    }
    auto waitFor = [&](const std::function<bool()>& done) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(240), done);
    };
    int queued = 0;
    // At most three frames in flight: the pipe head keeps the newest batches when more queue up,
    // and a frame it drops would never be delivered.
    constexpr int InFlight = 3;
    auto feed = [&](int count) {
        int base = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            base = delivered;
        }
        const int target = base + count;
        for (int i = 0; i < count; ++i) {
            if (!waitFor([&] { return delivered >= base + i - InFlight + 1; })) {
                return false;
            }
            auto frame = std::make_unique<CapturedFrame>();
            frame->video = QByteArray(frames[size_t(queued % 64)].constData(), FrameBytes);
            frame->ticket.duration = 100;
            frame->ticket.timeScale = 3000;
            const int before = queued++;
            decoder.enqueueFrame(std::move(frame));
            if (!waitFor([&] { return handled > before; })) {
                return false;
            }
        }
        return waitFor([&] { return delivered >= target; });
    };
    // The first frames wait for the pipe and build the device's programs.
    const bool ready = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        lock.unlock();
        while (!provider->pipe()) {
            if (!contextMade && !ticking) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return feed(2);
    }();
    if (!ready) {
        state.SkipWithError("the road did not deliver");
    } else {
        for (auto _ : state) {
            if (!feed(Frames)) {
                state.SkipWithError("sets went missing");
                break;
            }
        }
        state.counters["fps"] = benchmark::Counter(double(Frames), benchmark::Counter::kIsIterationInvariantRate);
    }
    ticking = false;
    render.join();
    thread.quit();
    thread.wait();
}
// One run of a fixed count: a road is built once per process, as the program builds it.
BENCHMARK(liveRoad)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames' image processing for the eight cameras: the medium preview's pipe between two
// pools, host bytes to host bytes, once per camera. A wrapper of its own: the road's adapters keep
// the calibration store of the road's decoder, which is gone by now.
void directIsp(benchmark::State& state)
{
    constexpr int Frames = 12;
    DimensionsFactory factory(RoadSize, RoadSize, 10);
    PipeBenchRun run;
    if (!PipeBenchRun::record() ||
        !run.open("RawToRgbLowResHq", factory.get(3, 1, 2, 0), factory.get(5, 2, 2, 8), IspWrapper::create())) {
        state.SkipWithError("no image-processing pipe");
        return;
    }
    const std::vector<uint16_t> raw = smoothRawPlanes(run.input.width, run.input.height, run.input.planeCount());
    const size_t size = raw.size() * sizeof(uint16_t);
    const uint16_t* bytes = raw.data();
    int number = 0;
    if (!run.frame(number++, bytes, size)) {
        state.SkipWithError("the pipe failed");
        return;
    }
    for (auto _ : state) {
        for (int f = 0; f < Frames * 8; ++f) {
            if (!run.frame(number++, bytes, size)) {
                state.SkipWithError("a frame failed");
                return;
            }
        }
    }
}
BENCHMARK(directIsp)->Unit(benchmark::kMillisecond)->UseRealTime();

void printRatio(const RatioReporter& reporter, const char* what, const char* ours, const char* reference,
                std::initializer_list<const char*> suffixes)
{
    for (auto it = std::rbegin(suffixes); it != std::rend(suffixes); ++it) {
        if (reporter.printRatio(what, std::string(ours) + *it, std::string(reference) + *it)) {
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    LiveTest::usePrivateSettings();
    if (takeSmokeFlag(&argc, argv)) {
        RoadSize = 64;
    }
    benchmark::Initialize(&argc, argv);
    QOffscreenSurface surface;
    surface.create();
    roadSurface = &surface;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double road = reporter.secondsPerIteration("liveRoad/iterations:4/real_time");
    if (road > 0) {
        std::printf("fps live road: %.1f\n", 12.0 / road);
    }
    reporter.printRatio("live road / direct ISP", "liveRoad/iterations:4/real_time", "directIsp/real_time");
    printRatio(reporter, "Wi-Fi gathering / recv loop", "wifiGathering", "recvLoop",
               {"/10/real_time", "/100/real_time"});
    printRatio(reporter, "decoder per frame / memcpy", "decoderPerFrame", "frameMemcpy", {"/real_time"});
    benchmark::Shutdown();
    return 0;
}
