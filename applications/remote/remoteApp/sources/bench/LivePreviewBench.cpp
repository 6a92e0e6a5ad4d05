// The live preview's own work against the plain ways of doing the same: the Wi-Fi back end
// gathering a loopback stream into frames against a blocking recv loop reading the same stream,
// the frame decoder's work per eight-camera frame against one memcpy of the frame, and the road
// from the decoder through the provider's pipe on the OpenCL device to delivered sets against the
// same image-processing pipe driven directly for the eight cameras. The road's frames carry eight
// cameras of J2I coded parts at the preview's size, so the road converts, decodes, develops and
// uploads every camera of every set; its stages are also timed one by one for a set.
#include "CmptoDecodeJob.h"
#include "CmptoEngine.h"
#include "DimensionsFactory.h"
#include "FrameDecoder.h"
#include "FramePool.h"
#include "IspWrapper.h"
#include "J2IConversionEngine.h"
#include "J2KTicketSection.h"
#include "LiveCameraFrames.h"
#include "LiveFrameTestSupport.h"
#include "PipeBenchRun.h"
#include "PreviewPipe.h"
#include "RatioReporter.h"
#include "SDITicketSection.h"
#include "SdiProvider.h"
#include "SmokeFlag.h"
#include "Ticket.h"
#include "WifiSource.h"
#include "WritableFrame.h"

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
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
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

// The full size of the road's pictures (the preview's: four 1024 x 1024 Bayer planes a camera), the
// bytes of each J2I coded part, and the sets of one timed run of the road and of the direct image
// processing; a smoke run takes the half-size pictures (the parts, always of 1024 x 1024 planes, are
// decoded at half resolution into their planes), few bytes and few sets.
int RoadSize = 2048;
int PartBytes = 120000;
int SetsPerRun = 12;
constexpr int RoadCameras = LiveCameraFrames::Cameras;
constexpr int RoadFrames = 64;

// The eight cameras' J2I parts, a picture of its own for every plane, coded once.
const LiveCameraFrames& roadCamera()
{
    static const LiveCameraFrames camera(PartBytes);
    return camera;
}

// The road's camera frames, one camera frame time apart, every camera carrying its parts.
const std::vector<QByteArray>& roadFrames()
{
    static const std::vector<QByteArray> frames = [] {
        std::vector<LiveTest::FrameSpec> specs(RoadFrames);
        for (int i = 1; i < RoadFrames; ++i) {
            specs[size_t(i)] = specs[size_t(i - 1)].next();
        }
        return roadCamera().frames(specs);
    }();
    return frames;
}

bool roadPartsMade()
{
    return roadCamera().ready();
}

// CPU seconds of the whole process (every thread) so far.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The CPU a stage's timed runs took, for the sets they made: the road is held by the CPU it
// needs per set once the machine's cores are busy, which its wall time alone does not show.
struct StageCpu
{
    double seconds = 0;
    double wallSeconds = 0;
    int sets = 0;
};
StageCpu decodeCpu;
StageCpu developmentCpu;
StageCpu roadCpu;

// Measures from construction to stop(), for the sets the runs made.
class CpuMeter
{
public:
    CpuMeter()
        : cpu(processCpuSeconds())
        , wall(std::chrono::steady_clock::now())
    {
    }
    void stop(StageCpu& stage, int sets) const
    {
        stage.seconds = processCpuSeconds() - cpu;
        stage.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        stage.sets = sets;
    }

private:
    double cpu;
    std::chrono::steady_clock::time_point wall;
};

// Render-thread time spent showing sets (uploading them), and how many were shown.
std::atomic<int64_t> uploadNs{0};
std::atomic<int> uploadedSets{0};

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
// Paced, the frames are a camera frame time apart and the provider shows them on its clock, which
// holds the road to the camera's rate; unpaced, they are a millisecond apart, so every set is
// shown as soon as it is there and the road goes as fast as it can.
void liveRoad(benchmark::State& state, bool paced)
{
    if (!roadPartsMade()) {
        state.SkipWithError("the J2I parts could not be made");
        return;
    }
    FrameDecoder decoder(PreviewPipe::FullResolutionClips);
    decoder.setWifiSourceActive(true);
    SdiProvider* provider = decoder.provider();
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
                const auto start = std::chrono::steady_clock::now();
                const qulonglong shown = provider->lastRenderedFrameTime();
                provider->prepareFrame();
                if (!paced && provider->lastRenderedFrameTime() != shown) {
                    uploadNs +=
                        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                            .count();
                    ++uploadedSets;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        decoder.stop();
    });
    const std::vector<QByteArray>& frames = roadFrames();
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
            frame->video = QByteArray(frames[size_t(queued % RoadFrames)].constData(), FrameBytes);
            frame->ticket.duration = paced ? 100 : 1;
            frame->ticket.timeScale = paced ? 3000 : 1000;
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
        if (!paced) {
            uploadNs = 0;
            uploadedSets = 0;
        }
        const CpuMeter meter;
        int sets = 0;
        for (auto _ : state) {
            if (!feed(SetsPerRun)) {
                state.SkipWithError("sets went missing");
                break;
            }
            sets += SetsPerRun;
        }
        if (!paced) {
            meter.stop(roadCpu, sets);
        }
        state.counters["fps"] = benchmark::Counter(double(SetsPerRun), benchmark::Counter::kIsIterationInvariantRate);
    }
    ticking = false;
    render.join();
    thread.quit();
    thread.wait();
}
// One run of a fixed count: a road is built once per process, as the program builds it.
BENCHMARK_CAPTURE(liveRoad, unpaced, false)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(liveRoad, paced, true)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Busy threads that take a quarter of the cores this process may run on, one pinned to each of the
// last cores of its set, spinning until the load goes out of scope: the fixed background load of a
// desktop doing other work beside the live preview.
class BusyLoad
{
public:
    BusyLoad()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
            return;
        }
        std::vector<int> cores;
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &allowed)) {
                cores.push_back(core);
            }
        }
        const size_t taken = std::max<size_t>(1, cores.size() / 4);
        for (size_t i = cores.size() - taken; i < cores.size(); ++i) {
            spinners.emplace_back([this, core = cores[i]] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(core, &one);
                pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
                volatile uint64_t work = 0;
                while (!stopping.load(std::memory_order_relaxed)) {
                    work = work + 1;
                }
            });
        }
    }
    ~BusyLoad()
    {
        stopping = true;
        for (std::thread& spinner : spinners) {
            spinner.join();
        }
    }
    int threads() const { return int(spinners.size()); }

private:
    std::atomic<bool> stopping{false};
    std::vector<std::thread> spinners;
};

// The unpaced road beside the busy threads. Their spinning is CPU of this process, so the idle road's
// CPU and upload figures are kept as they were.
void liveRoadBusy(benchmark::State& state)
{
    const StageCpu idleRoadCpu = roadCpu;
    const int64_t idleUploadNs = uploadNs;
    const int idleUploadedSets = uploadedSets;
    {
        const BusyLoad load;
        state.counters["busy threads"] = load.threads();
        liveRoad(state, false);
    }
    roadCpu = idleRoadCpu;
    uploadNs = idleUploadNs;
    uploadedSets = idleUploadedSets;
}
BENCHMARK(liveRoadBusy)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reader's decode of one set on its own: for each of the eight cameras of a road frame, its J2I
// parts rebuilt into code-streams and decoded by the decode engine into a frame of the road's
// input size in host memory, until all eight frames are complete.
void decodeSet(benchmark::State& state)
{
    if (!roadPartsMade()) {
        state.SkipWithError("the J2I parts could not be made");
        return;
    }
    DimensionsFactory factory(RoadSize, RoadSize, 10);
    auto pool = FramePool::create("DecodeSet");
    const Dimensions input =
        factory.get(DimensionsFactory::BayerRgb, DimensionsFactory::FullSize, DimensionsFactory::UnsignedSamples, 0);
    pool->setDimensions(input);
    pool->setup(RoadCameras, -2, true, false);
    // Held as the readers hold them, for the whole run.
    const QSharedPointer<CmptoEngine> engine = CmptoEngine::instance();
    const QSharedPointer<J2IConversionEngine> converter = J2IConversionEngine::instance();
    QByteArray video = roadFrames().front();
    auto codec = QSharedPointer<SdiMetadataCodec>::create();
    if (codec->decodeFrame(reinterpret_cast<uint32_t*>(video.data()), std::size_t(video.size()),
                           SdiMetadataCodec::frameWidth, SdiMetadataCodec::frameHeight) != SdiMetadataCodec::Ok) {
        state.SkipWithError("the road frame does not open");
        return;
    }
    auto sdi = std::make_shared<SDITicketSection>();
    sdi->frame = video;
    sdi->codec = codec;
    const int layout = input.layout;
    const CpuMeter meter;
    int sets = 0;
    for (auto _ : state) {
        for (int camera = 0; camera < RoadCameras; ++camera) {
            Ticket ticket;
            ticket.sourceId = camera;
            ticket.frameNumber = camera;
            ticket.addSection(sdi);
            if (!sdi->decode(ticket, layout).isEmpty() || ticket.incomplete) {
                state.SkipWithError("a camera did not convert");
                return;
            }
            auto job = std::make_unique<CmptoDecodeJob>(ticket, pool->getFreeFrame(-1));
            job->section = ticket.get<J2KTicketSection>();
            engine->decode(std::move(job));
        }
        for (int camera = 0; camera < RoadCameras; ++camera) {
            auto frame = pool->getReadyFrame();
            if (!frame || !frame->ticket().errorText.empty()) {
                state.SkipWithError("a camera did not decode");
                return;
            }
            frame->readDone();
        }
        ++sets;
    }
    meter.stop(decodeCpu, sets);
}
BENCHMARK(decodeSet)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames' image processing for the eight cameras: the medium preview's pipe between two
// pools, host bytes to host bytes, once per camera, on the road's wrapper, which outlives the
// road's decoder and keeps that decoder's calibration store.
void directIsp(benchmark::State& state)
{
    DimensionsFactory factory(RoadSize, RoadSize, 10);
    PipeBenchRun run;
    if (!PipeBenchRun::record() ||
        !run.open("RawToRgbLowResHq",
                  factory.get(DimensionsFactory::BayerRgb, DimensionsFactory::FullSize,
                              DimensionsFactory::UnsignedSamples, 0),
                  factory.get(DimensionsFactory::PackedRgbaImage, DimensionsFactory::HalfSize,
                              DimensionsFactory::UnsignedSamples, 8),
                  sharedWrapper())) {
        state.SkipWithError("no image-processing pipe");
        return;
    }
    const std::vector<uint16_t> raw = smoothRawPlanes(run.input.width, run.input.height, run.input.planeCount());
    const size_t size = raw.size() * sizeof(uint16_t);
    const uint16_t* bytes = raw.data();
    // Past the kernels' first runs and the temporal filter's filling history, as the image-processing
    // benchmarks take it: the road it is compared with runs its sets in steady state too.
    if (warmUp("directIsp", PipeBenchRun::warmUpFrames, [&](int n) { return run.frame(n, bytes, size); }) >= 0) {
        state.SkipWithError("the pipe failed");
        return;
    }
    int number = PipeBenchRun::warmUpFrames;
    const CpuMeter meter;
    int sets = 0;
    for (auto _ : state) {
        for (int f = 0; f < SetsPerRun * 8; ++f) {
            if (!run.frame(number++, bytes, size)) {
                state.SkipWithError("a frame failed");
                return;
            }
        }
        sets += SetsPerRun;
    }
    meter.stop(developmentCpu, sets);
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
        RoadSize = 1024;
        PartBytes = 12000;
        SetsPerRun = 3;
        PipeBenchRun::warmUpFrames = PipeBenchRun::SmokeWarmUpFrames;
    }
    benchmark::Initialize(&argc, argv);
    QOffscreenSurface surface;
    surface.create();
    roadSurface = &surface;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double road = reporter.secondsPerIteration("liveRoad/unpaced/iterations:4/real_time");
    const double paced = reporter.secondsPerIteration("liveRoad/paced/iterations:4/real_time");
    if (road > 0) {
        std::printf("fps live road: %.1f\n", SetsPerRun / road);
    }
    if (paced > 0) {
        std::printf("fps live road paced: %.1f\n", SetsPerRun / paced);
    }
    const double busy = reporter.secondsPerIteration("liveRoadBusy/iterations:4/real_time");
    if (busy > 0) {
        std::printf("fps live road busy: %.1f\n", SetsPerRun / busy);
    }
    // Each stage timed on its own for one set: the reader's conversion and decode, the image
    // processing of the eight cameras, and the render thread's showing of a set (its upload) as
    // the unpaced road measured it.
    const double decode = reporter.secondsPerIteration("decodeSet/real_time");
    const double development = reporter.secondsPerIteration("directIsp/real_time");
    if (decode > 0) {
        std::printf("ms per set decode: %.1f\n", decode * 1e3);
    }
    if (development > 0) {
        std::printf("ms per set development: %.1f\n", development * 1e3 / SetsPerRun);
    }
    if (uploadedSets > 0) {
        std::printf("ms per set upload: %.1f\n", double(uploadNs) / 1e6 / uploadedSets);
    }
    // The CPU each stage takes per set, on every thread of the process, and how many cores the
    // road kept busy on average.
    const std::pair<const char*, const StageCpu*> stages[] = {
        {"decode", &decodeCpu}, {"development", &developmentCpu}, {"live road", &roadCpu}};
    for (const auto& [name, stage] : stages) {
        if (stage->sets > 0) {
            std::printf("ms CPU per set %s: %.1f\n", name, stage->seconds * 1e3 / stage->sets);
        }
    }
    if (roadCpu.wallSeconds > 0) {
        std::printf("cores busy live road: %.2f\n", roadCpu.seconds / roadCpu.wallSeconds);
    }
    reporter.printRatio("live road / direct ISP", "liveRoad/unpaced/iterations:4/real_time", "directIsp/real_time");
    printRatio(reporter, "Wi-Fi gathering / recv loop", "wifiGathering", "recvLoop",
               {"/10/real_time", "/100/real_time"});
    printRatio(reporter, "decoder per frame / memcpy", "decoderPerFrame", "frameMemcpy", {"/real_time"});
    benchmark::Shutdown();
    return 0;
}
