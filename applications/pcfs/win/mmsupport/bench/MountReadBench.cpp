// Reading a 20-frame clip through a real mount of the module against the same bytes through a
// bare libfuse file system of the same options that only preads them, and against pread itself.
// Needs /dev/fuse and the right to mount; says so and prints nothing otherwise.
#include "FileSystemHelpers.h"
#include "FuseVolume.h"
#include "MediaModuleLayout.h"
#include "Mounter.h"
#include "PCFilesystemRawClip.h"
#include "PCFilesystemWin.h"
#include "RatioReporter.h"
#include "SdiMetadata.h"
#include "SdiMetadataCodec.h"

#include <QtEndian>
#include <array>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t Frames = 20;
constexpr std::uint64_t ClipBytes = Frames * MediaModuleLayout::FrameBytes;
// Where frame 0 lies in the image. The module's mount reaches it through the back end, while
// bareRead and the pread benchmark add it themselves.
constexpr std::uint64_t ClipStart = MediaModuleLayout::DiskOffset + MediaModuleLayout::FrameAreaOffset;

// A module of one sound 20-frame clip, its frames made by the frame encoder.
struct ModuleImage
{
    // Lays out the image in three steps: the magic at the module's start, a table with one record,
    // then each frame in its slot. The destructor deletes the whole folder, mount points included.
    ModuleImage()
        : folder(fs::temp_directory_path() / ("mount-bench-" + std::to_string(getpid())))
    {
        fs::create_directories(folder);
        path = (folder / "module.img").string();
        FILE* out = std::fopen(path.c_str(), "wb");
        // 64 MiB of room follow the clip. ftruncate only sets the size, so whatever is not written
        // below reads as zeros.
        const std::uint64_t bytes = ClipStart + ClipBytes + (64 << 20);
        if (out == nullptr || ftruncate(fileno(out), off_t(bytes)) != 0) {
            return;
        }
        std::fseek(out, long(MediaModuleLayout::DiskOffset), SEEK_SET);
        std::fwrite(MediaModuleLayout::Magic, 1, 9, out);
        std::array<char, 4096> table{};
        qToLittleEndian<quint32>(1, table.data() + 4);
        // The record starts in the second half of the 4096-byte table. Its numbers are stored
        // little-endian whatever the host's byte order.
        char* record = table.data() + 2048;
        std::memcpy(record + 4, "PC00000123", 10);
        // The 123 in the text above and this 7 appear again in the metadata block of each frame,
        // so change them together.
        qToLittleEndian<quint32>(7, record + 16);
        qToLittleEndian<quint64>(Frames, record + 32);
        // This name becomes the "bench.ixaraw" that mountBoth points moduleClip at.
        std::memcpy(record + 48, "bench", 5);
        std::fseek(out, long(MediaModuleLayout::DiskOffset + MediaModuleLayout::HeaderOffset), SEEK_SET);
        std::fwrite(table.data(), 1, table.size(), out);
        for (std::uint64_t n = 0; n < Frames; ++n) {
            SdiMetadata metadata;
            metadata.clear();
            metadata.magic = SdiMetadata::magicValue;
            SdiMetadataBlock block;
            block.setHeader(10, SdiMetadataBlock::TypeDevice, 3);
            block.setU32(4, 1);
            block.setU32(8, 123);
            block.setU32(12, 7);
            // The only value that differs from frame to frame: the frame's index, from 0 to 19.
            block.setU32(24, std::uint32_t(n));
            metadata.appendBlock(block);
            metadata.parseDirectory();
            const QByteArray frame = SdiMetadataCodec::encodeFrame(metadata, {});
            // Each frame is placed by its own index, so one shorter than FrameBytes would leave
            // zeros behind it and not shift the next.
            std::fseek(out, long(ClipStart + n * MediaModuleLayout::FrameBytes), SEEK_SET);
            std::fwrite(frame.constData(), 1, size_t(frame.size()), out);
        }
        std::fclose(out);
    }
    // The mount points lie inside this folder, so unmountBoth has to run before the image is
    // destroyed at exit; otherwise the deletion would walk into mounted file systems.
    ~ModuleImage() { fs::remove_all(folder); }
    fs::path folder;
    std::string path;
};

const ModuleImage& image()
{
    static const ModuleImage made;
    return made;
}

// The image's geometry from its size, as the disk query would give it for a real disk.
class ImageBackend : public PCFilesystemWin
{
public:
    // The base is built first and runs its disk query, but the two overrides below answer from the
    // file's size whatever that query found.
    explicit ImageBackend(const QString& path)
        : PCFilesystemWin(path, FileSystemHelpers::openPhysicalDisk(path))
        , bytes(fs::file_size(path.toStdString()))
    {
    }
    // Leaves out the same 16 MiB head as PCFilesystemWin::sectorCount: a 17 MiB file would give 1
    // MiB / 512 = 2048 sectors.
    std::uint64_t sectorCount() override { return (bytes - 0x1000000) / 512; }
    std::uint32_t sectorSize() override { return 512; }

private:
    std::uint64_t bytes;
};

// The bare file system: one file of the clip's bytes, read with pread.
int bareFd = -1;

// Knows just the root and "/clip", both read-only. The reported size is the clip's, not the
// image's, so readers see the end of the file where the clip ends.
int bareGetattr(const char* path, struct stat* info, fuse_file_info*)
{
    std::memset(info, 0, sizeof *info);
    if (std::strcmp(path, "/") == 0) {
        info->st_mode = S_IFDIR | 0555;
        info->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, "/clip") == 0) {
        info->st_mode = S_IFREG | 0444;
        info->st_nlink = 1;
        info->st_size = off_t(ClipBytes);
        return 0;
    }
    return -ENOENT;
}

int bareRead(const char*, char* buffer, size_t size, off_t offset, fuse_file_info*)
{
    // Comes first because the subtraction below is unsigned and would wrap for an offset past the
    // end.
    if (std::uint64_t(offset) >= ClipBytes) {
        return 0;
    }
    const size_t n = size_t(std::min<std::uint64_t>(size, ClipBytes - std::uint64_t(offset)));
    // pread carries its own position, so calls on several threads can share bareFd without
    // disturbing each other.
    return int(pread(bareFd, buffer, n, off_t(ClipStart) + offset));
}

void* bareInit(fuse_conn_info*, fuse_config* config)
{
    // Zero timeouts make the kernel ask again for names and attributes instead of answering from
    // its cache.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

// Reads a whole file in 1 MiB steps; its size, or -1.
std::int64_t readWhole(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    std::vector<char> buffer(1 << 20);
    std::int64_t total = 0;
    ssize_t got = 0;
    // Ends on 0 at the end of the file or on a negative error. got keeps that last value, which is
    // how the return below tells a complete read from a broken one.
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) {
        total += got;
    }
    close(fd);
    return got < 0 ? -1 : total;
}

// Shared by mountBoth, the benchmarks and unmountBoth. The thread runs the loop of bareVolume, so
// the volume must outlive it.
std::unique_ptr<Mounter> moduleMount;
std::unique_ptr<FuseVolume> bareVolume;
std::thread bareThread;
std::string bareClip;
std::string moduleClip;

// Brings up the module's mount, then the bare one. On false the first may already be standing, so
// the caller runs unmountBoth in either case.
bool mountBoth()
{
    MountSettings settings;
    settings.base = (image().folder / "mnt").string();
    moduleMount = std::make_unique<Mounter>(QString::fromStdString(image().path), settings,
                                            [](const QString& path) { return new ImageBackend(path); });
    moduleMount->start();
    // Waits up to 60 seconds. Settling alone is not enough, since it can also end without a mount.
    if (!moduleMount->waitUntilSettled(60000) || !moduleMount->isMounted()) {
        return false;
    }
    moduleClip = moduleMount->mountPoint() + "/bench.ixaraw";

    bareFd = open(image().path.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string barePoint = (image().folder / "bare").string();
    fs::create_directories(barePoint);
    // Static, so that the table is still there when the loop serves requests after this function
    // has returned.
    static fuse_operations ops{};
    ops.init = bareInit;
    ops.getattr = bareGetattr;
    ops.read = bareRead;
    bareVolume = std::make_unique<FuseVolume>();
    std::string error;
    if (!bareVolume->mount(barePoint, ops, nullptr,
                           {"fsname=IXA Media Module", "subtype=pcfs", "allow_other", "default_permissions"}, error)) {
        return false;
    }
    // The loop blocks while it serves requests, so it gets its own thread, apart from the one that
    // runs the benchmarks.
    bareThread = std::thread([] { bareVolume->loop(); });
    bareClip = barePoint + "/clip";
    return true;
}

// The order matters: the loop is told to end, its thread is joined, and only then are the volume
// it uses and the descriptor bareRead uses released. Each step tests what exists, so a
// half-finished mountBoth can be undone too.
void unmountBoth()
{
    if (bareVolume) {
        bareVolume->exit();
    }
    if (bareThread.joinable()) {
        bareThread.join();
    }
    bareVolume.reset();
    moduleMount.reset();
    if (bareFd >= 0) {
        close(bareFd);
    }
}

void readFileBenchmark(benchmark::State& state, const std::string& path)
{
    for (auto _ : state) {
        // Comparing with the full size keeps a truncated read from passing as a fast one.
        if (readWhole(path) != std::int64_t(ClipBytes)) {
            state.SkipWithError("read failed");
            return;
        }
    }
}

void BM_MountClipRead(benchmark::State& state)
{
    readFileBenchmark(state, moduleClip);
}

void BM_BareFuseClipRead(benchmark::State& state)
{
    readFileBenchmark(state, bareClip);
}

// The descriptor is opened once, outside the timed loop, whereas the two mount benchmarks open
// their file on every pass.
void BM_PreadClipRead(benchmark::State& state)
{
    const int fd = open(image().path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        for (std::uint64_t offset = 0; offset < ClipBytes;) {
            // Has to be cut at ClipBytes, because the image goes on for 64 MiB after the clip.
            const ssize_t got = pread(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), ClipBytes - offset),
                                      off_t(ClipStart + offset));
            if (got <= 0) {
                state.SkipWithError("pread failed");
                close(fd);
                return;
            }
            offset += std::uint64_t(got);
        }
    }
    close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The benchmarks are registered only after both mounts stand. Without them the program cleans
    // up and returns 0, so a machine without FUSE does not count as a failure.
    if (!mountBoth()) {
        std::cerr << "no FUSE mount here (needs /dev/fuse and the right to mount): nothing measured\n";
        unmountBoth();
        return 0;
    }
    benchmark::RegisterBenchmark("BM_MountClipRead", BM_MountClipRead)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_BareFuseClipRead", BM_BareFuseClipRead)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_PreadClipRead", BM_PreadClipRead)->Unit(benchmark::kMillisecond)->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looks results up by name, "/real_time" included, so it has to follow the run that went
    // through this reporter.
    reporter.printRatio("clip read mount / bare libfuse", "BM_MountClipRead/real_time",
                        "BM_BareFuseClipRead/real_time");
    reporter.printRatio("clip read mount / pread", "BM_MountClipRead/real_time", "BM_PreadClipRead/real_time");
    unmountBoth();
    return 0;
}
