// Reading a 20-frame clip through the mounted volume's read callback (as the kernel asks for it,
// 128 KiB at a time) against plain pread of the same bytes, both warm.
#include "FileSystemHelpers.h"
#include "MediaModuleLayout.h"
#include "MountCallbacks.h"
#include "PCFilesystem.h"
#include "PCFilesystemRawClip.h"
#include "PCFilesystemWin.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint64_t Frames = 20;
constexpr size_t Request = 128 << 10; // what the kernel asks a FUSE volume for at a time

// A temporary image that lives as long as the object: the constructor writes it and the destructor
// deletes it. The process id in the name keeps runs at the same time apart. If the file cannot be
// opened, the write loop is skipped and the benchmarks fail at their reads.
struct ModuleImage
{
    ModuleImage()
        : path((std::filesystem::temp_directory_path() / ("mmsupport-bench-" + std::to_string(getpid()) + ".img"))
                   .string())
    {
        // The image ends exactly where the last frame ends.
        const std::uint64_t bytes =
            MediaModuleLayout::DiskOffset + MediaModuleLayout::FrameAreaOffset + Frames * MediaModuleLayout::FrameBytes;
        std::vector<char> chunk(1 << 20);
        for (size_t i = 0; i < chunk.size(); ++i) {
            chunk[i] = char(i * 13 + 1);
        }
        FILE* out = std::fopen(path.c_str(), "wb");
        for (std::uint64_t written = 0; out != nullptr && written < bytes; written += chunk.size()) {
            // The last piece is cut to the remainder: 2.5 MiB would go out as 1 MiB, 1 MiB and 0.5
            // MiB.
            std::fwrite(chunk.data(), 1, size_t(std::min<std::uint64_t>(chunk.size(), bytes - written)), out);
        }
        if (out != nullptr) {
            std::fclose(out);
        }
    }
    ~ModuleImage() { std::remove(path.c_str()); }
    std::string path;
};

// Built on the first call and shared by both benchmarks. They call it before their timed loops, so
// writing the image is not measured.
const ModuleImage& image()
{
    static const ModuleImage made;
    return made;
}

void BM_CallbackClipRead(benchmark::State& state)
{
    const QString device = QString::fromStdString(image().path);
    PCFilesystem filesystem(
        new PCFilesystemWin(device, FileSystemHelpers::openPhysicalDisk(device, RawDiskHandle::ReadOnly)), true);
    auto* clip = new PCFilesystem::RawClip(&filesystem);
    // This name is what the path "/bench.ixaraw" in the loop refers to.
    clip->setName(QStringLiteral("bench"));
    clip->frameCount = Frames;
    filesystem.addClip(clip);
    MountCallbacks callbacks(filesystem, 0, 0);
    std::vector<char> buffer(Request);
    const off_t size = off_t(Frames * MediaModuleLayout::FrameBytes);
    for (auto _ : state) {
        off_t offset = 0;
        while (offset < size) {
            const int got = callbacks.read("/bench.ixaraw", buffer.data(), Request, offset);
            // 0 counts as a failure too, because the offset would stop moving and the loop would
            // not end.
            if (got <= 0) {
                state.SkipWithError("read failed");
                return;
            }
            // Moves by what came back, not by what was asked, so a short read is continued from
            // where it stopped.
            offset += got;
        }
        benchmark::DoNotOptimize(offset);
    }
}

void BM_PreadClipRead(benchmark::State& state)
{
    const int fd = open(image().path.c_str(), O_RDONLY | O_CLOEXEC);
    // Where frame 0 lies in the image. The callback path gets DiskOffset added by the back end;
    // here it has to be added by hand.
    const std::uint64_t start = MediaModuleLayout::DiskOffset + MediaModuleLayout::FrameAreaOffset;
    const std::uint64_t size = Frames * MediaModuleLayout::FrameBytes;
    std::vector<char> buffer(Request);
    for (auto _ : state) {
        std::uint64_t offset = 0;
        while (offset < size) {
            // Cut to what is left of the clip, so a remainder of 100 KiB is asked for as 100 KiB.
            const ssize_t got = pread(fd, buffer.data(), size_t(std::min<std::uint64_t>(Request, size - offset)),
                                      off_t(start + offset));
            if (got <= 0) {
                state.SkipWithError("pread failed");
                close(fd);
                return;
            }
            offset += std::uint64_t(got);
        }
        benchmark::DoNotOptimize(offset);
    }
    close(fd);
}

// UseRealTime also appends "/real_time" to the reported name, which the names given in main depend
// on.
BENCHMARK(BM_CallbackClipRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreadClipRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RatioReporter::runAndPrintRatio(&argc, argv, "clip read callbacks / pread", "BM_CallbackClipRead/real_time",
                                           "BM_PreadClipRead/real_time");
}
