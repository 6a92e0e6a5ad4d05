// The preview provider's three hot paths against the plain way of doing the same job, in one run:
// a render tick showing eight RGBA8 frames against eight glTexSubImage2D of the same bytes; saving
// a set of eight frames against eight QImage::save one after the other; one video frame's audio
// through writeInt32 against a plain int-to-float loop.
#include "FramePoolGL.h"
#include "OpenCLContext.h"
#include "PackedRgba8.h"
#include "PreviewPipe.h"
#include "RatioReporter.h"
#include "SdiProvider.h"
#include "TextureCache.h"
#include "TextureFrameHost.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int Cameras = 8;
QOpenGLFunctions_2_1* gl = nullptr;

std::vector<uint8_t> picture(int size, int seed)
{
    std::vector<uint8_t> bytes(size_t(size) * size_t(size) * 4);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>((i / 4 + i / 4096 * 3 + size_t(seed) * 29) & 0xff);
    }
    return bytes;
}

// The live provider without a pipe, its clock held still by an attached player token, with its
// frame-set hooks opened for the benchmark.
class BenchProvider : public SdiProvider
{
public:
    BenchProvider()
        : SdiProvider(1)
    {
        static int token;
        audioBuffer.setPlayer(reinterpret_cast<AudioSourcePlayer*>(&token));
        audioBuffer.setPlayerReady(reinterpret_cast<AudioSourcePlayer*>(&token), true);
    }
    using SdiProvider::processFrameSet;

protected:
    bool configurePipe(PreviewPipe*) override { return false; }
};

std::shared_ptr<FramePoolGL> makePool(int size, int frames)
{
    auto pool = FramePoolGL::create("MovHiRes");
    pool->setOpenClInterop(false);
    pool->setDimensions(packedRgba8(size, size));
    pool->setup(frames, 0, false, true);
    pool->initializeGlFrames();
    return pool->isGlReady() ? pool : nullptr;
}

// A finished set of the pool's frames holding the pictures; null frames when the pool ran dry.
TextureFrameDispatcherTicketSection::FrameSet makeSet(FramePoolGL& pool, int size, qint64 pts, InputKind kind,
                                                      int frameNumber, bool fill, qint64 duration = 1)
{
    TextureFrameDispatcherTicketSection::FrameSet set;
    for (int camera = 0; camera < Cameras; ++camera) {
        std::shared_ptr<WritableFrame> frame = pool.getFreeFrame(-1);
        if (!frame || !frame->hostData()) {
            return {};
        }
        if (fill) {
            const auto bytes = picture(size, camera);
            std::memcpy(frame->hostData(), bytes.data(), bytes.size());
        }
        Ticket& t = frame->ticket();
        t = Ticket();
        t.sourceId = camera;
        t.pts = pts;
        t.duration = duration;
        t.timeScale = 30;
        t.ptsGeneration = 1;
        t.inputKind = kind;
        t.frameNumber = frameNumber;
        t.deviceId = "PC01001234";
        frame->writeDone(true);
        set.insert(camera, std::dynamic_pointer_cast<ReadableTextureFrame>(pool.getReadyFrame()));
    }
    return set;
}

void providerTick(benchmark::State& state)
{
    const int size = int(state.range(0));
    auto pool = makePool(size, 3 * Cameras);
    if (!pool) {
        state.SkipWithError("no GL frame pool");
        return;
    }
    // Every frame of the pool once holds the pictures; later hand-outs keep them.
    {
        std::vector<TextureFrameDispatcherTicketSection::FrameSet> sets;
        for (int i = 0; i < 3; ++i) {
            sets.push_back(makeSet(*pool, size, 0, InputKind::MovPreview, i, true));
        }
        for (auto& set : sets) {
            for (auto& frame : set) {
                frame->readDone();
            }
        }
    }
    auto provider = std::make_unique<BenchProvider>();
    provider->prepareFrame();
    // A first set of a second's span ends the buffering, so that every tick shows the newest set.
    auto first = makeSet(*pool, size, 0, InputKind::MovPreview, 0, false, 30);
    provider->deliver(first);
    provider->prepareFrame();
    if (provider->buffering()) {
        state.SkipWithError("the provider still buffers");
        return;
    }
    for (auto _ : state) {
        // Every set at time 0 is due at once: the tick shows it.
        auto set = makeSet(*pool, size, 0, InputKind::MovPreview, 0, false);
        if (set.isEmpty()) {
            state.SkipWithError("the pool ran dry");
            break;
        }
        provider->deliver(set);
        provider->prepareFrame();
        gl->glFinish();
    }
    if (!provider->textures().value(0).size.isValid()) {
        state.SkipWithError("the tick showed no picture");
    }
    provider.reset();
    pool->releaseGlResources();
}

void bareTexSubImage(benchmark::State& state)
{
    const int size = int(state.range(0));
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<GLuint> textures(Cameras);
    gl->glGenTextures(Cameras, textures.data());
    for (int camera = 0; camera < Cameras; ++camera) {
        pictures.push_back(picture(size, camera));
        gl->glBindTexture(GL_TEXTURE_2D, textures[size_t(camera)]);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state) {
        for (int camera = 0; camera < Cameras; ++camera) {
            gl->glBindTexture(GL_TEXTURE_2D, textures[size_t(camera)]);
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE,
                                pictures[size_t(camera)].data());
        }
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        gl->glFinish();
    }
    gl->glDeleteTextures(Cameras, textures.data());
}

void removePngs(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList({"*.png"}, QDir::Files)) {
        dir.remove(name);
    }
}

void setSave(benchmark::State& state)
{
    const int size = int(state.range(0));
    QTemporaryDir home;
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    auto pool = makePool(size, Cameras);
    if (!pool) {
        state.SkipWithError("no GL frame pool");
        return;
    }
    auto provider = std::make_unique<BenchProvider>();
    auto set = makeSet(*pool, size, 0, InputKind::Mov, -2, true);
    for (auto _ : state) {
        provider->processFrameSet(set);
        state.PauseTiming();
        removePngs(home.path() + "/Desktop");
        state.ResumeTiming();
    }
    for (auto& frame : set) {
        frame->readDone();
    }
    provider.reset();
    pool->releaseGlResources();
    qputenv("HOME", previousHome);
}

void sequentialSave(benchmark::State& state)
{
    const int size = int(state.range(0));
    QTemporaryDir folder;
    std::vector<std::vector<uint8_t>> pictures;
    for (int camera = 0; camera < Cameras; ++camera) {
        pictures.push_back(picture(size, camera));
    }
    for (auto _ : state) {
        for (int camera = 0; camera < Cameras; ++camera) {
            const QImage image(pictures[size_t(camera)].data(), size, size, size * 4, QImage::Format_RGBX8888);
            image.convertToFormat(QImage::Format_RGB888).save(folder.filePath(QString("sensor%1.png").arg(camera)));
        }
        state.PauseTiming();
        removePngs(folder.path());
        state.ResumeTiming();
    }
}

void audioWrite(benchmark::State& state)
{
    const auto samples = quint64(state.range(0)) * 8;
    AudioSourceBuffer buffer;
    buffer.initialize(8, 48000, 6000, false);
    std::vector<qint32> audio(samples);
    for (size_t i = 0; i < audio.size(); ++i) {
        audio[i] = qint32(i * 2654435761u);
    }
    for (auto _ : state) {
        if (quint64(buffer.freeSamples()) < samples) {
            // Gives the room back as the player would, without copying the samples out: the
            // player's side, outside the time measured, and once a round of the ring, as the
            // plain loop writes round its buffer.
            state.PauseTiming();
            buffer.skipTo(quint64(-1));
            state.ResumeTiming();
        }
        if (!buffer.writeInt32(audio.data(), samples, nullptr, false, 0)) {
            state.SkipWithError("the ring is full");
            break;
        }
    }
}

void plainConversion(benchmark::State& state)
{
    const auto samples = size_t(state.range(0)) * 8;
    std::vector<qint32> audio(samples);
    for (size_t i = 0; i < audio.size(); ++i) {
        audio[i] = qint32(i * 2654435761u);
    }
    // Into six seconds of 8-channel 48 kHz audio, written round like the buffer's ring.
    std::vector<float> out(size_t(48000) * 8 * 6);
    size_t at = 0;
    for (auto _ : state) {
        const float scale = 1.0f / 2147483648.0f;
        if (at + samples > out.size()) {
            at = 0;
        }
        float* dst = out.data() + at;
        for (size_t i = 0; i < samples; ++i) {
            dst[i] = float(audio[i]) * scale;
        }
        at += samples;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(providerTick)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(bareTexSubImage)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(setSave)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(sequentialSave)->Arg(256)->Arg(2048)->Unit(benchmark::kMillisecond);
// One video frame's audio: 1600 sample frames of 8 channels.
BENCHMARK(audioWrite)->Arg(1600)->Unit(benchmark::kMicrosecond);
BENCHMARK(plainConversion)->Arg(1600)->Unit(benchmark::kMicrosecond);

namespace {

// The ratio of the largest size that ran, else the smallest.
void printRatio(const RatioReporter& reporter, const char* what, const char* ours, const char* reference,
                std::initializer_list<int> sizes)
{
    for (auto it = std::rbegin(sizes); it != std::rend(sizes); ++it) {
        const std::string suffix = "/" + std::to_string(*it);
        if (reporter.printRatio(what, ours + suffix, reference + suffix)) {
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface) ||
        !(gl = context.versionFunctions<QOpenGLFunctions_2_1>())) {
        std::fprintf(stderr, "no OpenGL 2.1 context\n");
        return 1;
    }
    try {
        OpenCLContext::instance()->context();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "no OpenCL device for the frames: %s\n", e.what());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter, "provider tick / glTexSubImage2D", "providerTick", "bareTexSubImage", {128, 1024});
    printRatio(reporter, "set save / sequential save", "setSave", "sequentialSave", {256, 2048});
    printRatio(reporter, "audio write / plain conversion", "audioWrite", "plainConversion", {1600});
    context.doneCurrent();
    benchmark::Shutdown();
    return 0;
}
