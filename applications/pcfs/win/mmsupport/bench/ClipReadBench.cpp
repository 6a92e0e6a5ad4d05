// Reading a 20-frame clip through the back end against plain pread of the same bytes, both warm
// (the image sits in the page cache after the first pass).
#include "FileSystemHelpers.h"
#include "MediaModuleLayout.h"
#include "PCFilesystem.h"
#include "PCFilesystemRawClip.h"
#include "PCFilesystemWin.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t FirstFrame = 0;
constexpr std::uint64_t Frames = 20;
// Request sizes of 128 KiB and 1 MiB. One iteration reads the whole clip once with each, so the
// factor 2 in SetBytesProcessed must follow the number of entries, and the 1 MiB buffers must hold
// the largest.
constexpr std::uint64_t Steps[] = {128 << 10, 1 << 20};

// The image of a module holding one 20-frame clip, written once per run.
struct ModuleImage
{
    // Fills the file in 1 MiB chunks up to the end of the last frame, the last chunk cut to fit.
    // The file is left empty-handed to the readers if it cannot be opened: no exception is thrown,
    // and their first read reports the failure.
    ModuleImage()
        : path((std::filesystem::temp_directory_path() / ("pcfs-bench-" + std::to_string(getpid()) + ".img")).string())
    {
        const std::uint64_t bytes =
            MediaModuleLayout::DiskOffset + MediaModuleLayout::FrameAreaOffset + Frames * MediaModuleLayout::FrameBytes;
        std::vector<char> chunk(1 << 20);
        for (size_t i = 0; i < chunk.size(); ++i) {
            // The cast keeps the low 8 bits: i = 8 gives 255, and i = 9 gives 286, which is stored
            // as 30.
            chunk[i] = char(i * 31 + 7);
        }
        FILE* out = std::fopen(path.c_str(), "wb");
        for (std::uint64_t written = 0; out != nullptr && written < bytes; written += chunk.size()) {
            std::fwrite(chunk.data(), 1, size_t(std::min<std::uint64_t>(chunk.size(), bytes - written)), out);
        }
        if (out != nullptr) {
            std::fclose(out);
        }
    }
    ~ModuleImage() { std::remove(path.c_str()); }
    std::string path;
};

// One image serves both benchmarks; it is made on the first call, ahead of the timed loops, and
// deleted at normal exit.
const ModuleImage& image()
{
    static const ModuleImage made;
    return made;
}

void BM_BackendClipRead(benchmark::State& state)
{
    const QString device = QString::fromStdString(image().path);
    PCFilesystem filesystem(
        new PCFilesystemWin(device, FileSystemHelpers::openPhysicalDisk(device, RawDiskHandle::ReadOnly)), true);
    // Read directly, without being added to the file system, so no lookup by path is part of the
    // measurement.
    PCFilesystem::RawClip clip(&filesystem);
    clip.firstFrame = FirstFrame;
    clip.frameCount = Frames;
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        for (const std::uint64_t step : Steps) {
            std::uint64_t offset = 0;
            while (offset < std::uint64_t(clip.size())) {
                const std::int64_t got = clip.read(buffer.data(), step, offset);
                // An end of data before clip.size() is an error as well; going on with 0 would
                // repeat the same read for ever.
                if (got <= 0) {
                    state.SkipWithError("clip read failed");
                    return;
                }
                offset += std::uint64_t(got);
            }
            benchmark::DoNotOptimize(offset);
        }
    }
    // Iterations times two passes times the clip: 10 iterations count as 400 frames. The error
    // return above skips this, so a broken run reports no throughput.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 2 *
                            std::int64_t(Frames * MediaModuleLayout::FrameBytes));
}

void BM_PreadClipRead(benchmark::State& state)
{
    const int fd = open(image().path.c_str(), O_RDONLY | O_CLOEXEC);
    // The file position of frame 0, with the DiskOffset that the back end adds for the other
    // benchmark.
    const std::uint64_t start = MediaModuleLayout::DiskOffset + MediaModuleLayout::FrameAreaOffset;
    const std::uint64_t size = Frames * MediaModuleLayout::FrameBytes;
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        for (const std::uint64_t step : Steps) {
            std::uint64_t offset = 0;
            while (offset < size) {
                // The same two step sizes as the back end's side, so that the ratio compares like
                // with like.
                const ssize_t got =
                    pread(fd, buffer.data(), size_t(std::min(step, size - offset)), off_t(start + offset));
                if (got <= 0) {
                    state.SkipWithError("pread failed");
                    close(fd);
                    return;
                }
                offset += std::uint64_t(got);
            }
            benchmark::DoNotOptimize(offset);
        }
    }
    close(fd);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 2 * std::int64_t(size));
}

BENCHMARK(BM_BackendClipRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreadClipRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The names must match the registered functions plus the "/real_time" that UseRealTime
    // appends.
    return RatioReporter::runAndPrintRatio(&argc, argv, "backend clip read / pread", "BM_BackendClipRead/real_time",
                                           "BM_PreadClipRead/real_time");
}
