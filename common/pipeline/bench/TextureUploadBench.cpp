// A 3840 x 2160 RGBA8 picture brought into a GL texture through a texture frame's pixel buffer
// (write into the mapping, unmap, upload from the buffer, map again) against glTexSubImage2D
// from client memory (write into it, upload), on the same context in the same run.
#include "RatioReporter.h"
#include "TextureCache.h"
#include "TextureFrameHost.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
// 3840 x 2160 x 4 = 33,177,600 bytes. The tightly packed picture has no row padding.
constexpr size_t kBytes = size_t(kWidth) * kHeight * 4;

// Set in main once the context is current, before any benchmark runs; it is usable only while that
// context lives.
QOpenGLFunctions_2_1* gl = nullptr;

Dimensions pictureDimensions()
{
    Dimensions d;
    d.width = kWidth;
    d.height = kHeight;
    d.channels = 4;
    d.layout = Dimensions::Packed;
    d.containerBits = 8;
    d.bitDepth = 8;
    d.image = 1;
    return d;
}

std::vector<uint8_t> picture()
{
    std::vector<uint8_t> pixels(kBytes);
    for (size_t i = 0; i < kBytes; ++i) {
        // The cast keeps the low 8 bits: byte 20 is 260 - 256 = 4.
        pixels[i] = static_cast<uint8_t>(i * 13);
    }
    return pixels;
}

// Times the write into the mapped buffer, the upload from it and the return of the frame for the
// next round.
void pboUpload(benchmark::State& state)
{
    auto frame = std::make_shared<TextureFrameHost>(nullptr, pictureDimensions(), "Bench#0", false);
    if (!frame->createGlResources()) {
        state.SkipWithError("no pixel buffer");
        return;
    }
    const std::vector<uint8_t> source = picture();
    TextureCache cache;
    std::shared_ptr<ReadableTextureFrame> readable = frame;
    // A reference to the cache's own entry, so it must not be used after deleteTextures.
    CachedTexture& texture = cache.texture(0, readable);
    for (auto _ : state) {
        // Asked for again in each round, because the buffer is unmapped for the upload and mapped
        // anew afterwards.
        void* host = frame->hostData();
        if (!host) {
            state.SkipWithError("pixel buffer not mapped");
            // Leaves the loop rather than the function, so that the GL objects below are still
            // released.
            break;
        }
        std::memcpy(host, source.data(), kBytes);
        if (!frame->copyToTexture(texture)) {
            state.SkipWithError("upload failed");
            break;
        }
        frame->unbindAfterUpload();
        frame->readDone();
        // Waits until the GL has carried out the upload; without it the loop could time little
        // more than the queueing of commands.
        gl->glFinish();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
    cache.deleteTextures();
    frame->releaseGlResources();
}

void clientUpload(benchmark::State& state)
{
    // This frame gets no pixel buffer; it only describes the picture, so that the cache makes a
    // texture for the same dimensions.
    auto frame = std::make_shared<TextureFrameHost>(nullptr, pictureDimensions(), "Bench#1", false);
    const std::vector<uint8_t> source = picture();
    std::vector<uint8_t> client(kBytes);
    TextureCache cache;
    std::shared_ptr<ReadableTextureFrame> readable = frame;
    const CachedTexture& texture = cache.texture(0, readable);
    for (auto _ : state) {
        // The same copy of the source as in pboUpload, so both rows include one write by the host.
        std::memcpy(client.data(), source.data(), kBytes);
        gl->glBindTexture(GL_TEXTURE_2D, texture.texture);
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, texture.format, texture.type, client.data());
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        gl->glFinish();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
    cache.deleteTextures();
}

} // namespace

BENCHMARK(pboUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(clientUpload)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Qt needs the application object before the surface and the context can be made.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // The order matters: the functions can be resolved only once the context exists and is
    // current. Any failure ends the program with 1 before a benchmark runs.
    if (!context.create() || !context.makeCurrent(&surface) ||
        !(gl = context.versionFunctions<QOpenGLFunctions_2_1>())) {
        std::fprintf(stderr, "no OpenGL 2.1 context\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A ratio below 1 means that the pixel buffer way took less time. Nothing is printed when
    // either row was filtered out or failed.
    reporter.printRatio("pbo upload / client upload", "pboUpload", "clientUpload");
    context.doneCurrent();
    benchmark::Shutdown();
    return 0;
}
