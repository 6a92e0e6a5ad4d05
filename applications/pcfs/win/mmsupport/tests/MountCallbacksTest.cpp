#include "MountCallbacks.h"
#include "PCFilesystemRawClip.h"
#include "SyntheticModule.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t T0 = 1500000000000000ull;

// The callbacks over a module of two clips, called as the kernel would.
class MountCallbacksTest : public ::testing::Test
{
protected:
    MountCallbacksTest()
        : disk(new SyntheticModule(40.5))
        , filesystem(disk, true)
        , callbacks(filesystem, 1234, 1700000000000000ull)
    {
        SyntheticModule::Device a;
        a.clipNumber = 1;
        a.timestamp = T0;
        disk->setClipFrames(0, 2, a);
        SyntheticModule::Device b = a;
        b.clipNumber = 2;
        b.timestamp = T0 + 60000000;
        disk->setClipFrames(2, 1, b);
        disk->setTable(0, 2, 0,
                       {clipRecord("PC00000123", 1, 0, 2, T0, "first"),
                        clipRecord("PC00000123", 2, 2, 1, T0 + 60000000, "second", 2)});
        EXPECT_EQ(filesystem.readMetadata(false, 2), PCFilesystem::MetadataOk);
    }

    SyntheticModule* disk;
    PCFilesystem filesystem;
    MountCallbacks callbacks;
};

TEST_F(MountCallbacksTest, OpensByExactPathAndClipsOnlyForReading)
{
    struct Case
    {
        const char* path;
        int flags;
        int result;
    };
    const Case cases[] = {
        {"/first.ixaraw", O_RDONLY, 0},         {"/first.ixaraw", O_WRONLY, -EACCES},
        {"/first.ixaraw", O_RDWR, -EACCES},     {"/first.ixaraw", O_RDONLY | O_TRUNC, -EACCES},
        {"/FIRST.ixaraw", O_RDONLY, -ENOENT},   {"/second_TLC.ixaraw", O_RDONLY, 0},
        {"/.erase", O_WRONLY | O_TRUNC, 0},     {"/nothing", O_RDONLY, -ENOENT},
        {"/first.ixaraw/x", O_RDONLY, -ENOENT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(callbacks.open(c.path, c.flags), c.result) << c.path << " " << c.flags;
    }
}

TEST_F(MountCallbacksTest, AttributesAndListing)
{
    struct stat info;
    ASSERT_EQ(callbacks.getattr("/", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_nlink, 2u);
    ASSERT_EQ(callbacks.getattr("/first.ixaraw", &info), 0);
    EXPECT_EQ(info.st_mode, S_IFREG | 0444);
    EXPECT_EQ(info.st_size, 2 * 5529600);
    EXPECT_EQ(info.st_mtim.tv_sec, time_t(T0 / 1000000));
    ASSERT_EQ(callbacks.getattr("/.erase", &info), 0);
    EXPECT_EQ(info.st_mode, S_IFREG | 0220);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_gid, 1234u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1474) << "1,474,449,157 microseconds after 1970";
    EXPECT_EQ(callbacks.getattr("/First.ixaraw", &info), -ENOENT);

    std::vector<std::string> names;
    std::vector<off_t> sizes;
    EXPECT_EQ(callbacks.readdir("/",
                                [&](const char* name, const struct stat* st) {
                                    names.push_back(name);
                                    sizes.push_back(st != nullptr ? st->st_size : -1);
                                }),
              0);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "first.ixaraw", "second_TLC.ixaraw", ".erase"}));
    EXPECT_EQ(sizes[2], 2 * 5529600);
    EXPECT_EQ(sizes[3], 5529600);
    EXPECT_EQ(sizes[4], 0);
    EXPECT_EQ(callbacks.readdir("/first.ixaraw", [&](const char*, const struct stat*) { FAIL(); }), -ENOTDIR);

    struct statvfs fs;
    ASSERT_EQ(callbacks.statfs(&fs), 0);
    EXPECT_EQ(fs.f_bsize, 512u);
    EXPECT_EQ(fs.f_blocks, disk->sectorCount());
    EXPECT_EQ(fs.f_bfree, disk->sectorCount() - 3 * 10800);
    EXPECT_EQ(fs.f_bavail, fs.f_bfree);
}

// A fast load checks only the first and last records: what lies between is shown as the disk holds it,
// counts no file size can carry included, and must not overflow on its way to the kernel.
TEST(MountCallbacks, UncheckedRecordsOfAFastLoadReportTheirSizesWithoutOverflow)
{
    auto* disk = new SyntheticModule(40.5);
    PCFilesystem filesystem(disk, true);
    SyntheticModule::Device a;
    disk->setClipFrames(0, 2, a);
    disk->setTable(0, 4, 0,
                   {clipRecord("PC00000123", 1, 0, 2, T0, "first"), clipRecord("PC00000123", 1, 5, ~0ull, T0, "huge"),
                    clipRecord("PC00000123", 1, 1ull << 62, 1ull << 62, T0, "far"),
                    clipRecord("PC00000123", 1, 0, 2, T0, "last")});
    ASSERT_EQ(filesystem.readMetadata(false, PCFilesystem::FastVerification), PCFilesystem::MetadataOk);
    MountCallbacks callbacks(filesystem, 0, T0);
    struct stat info;
    ASSERT_EQ(callbacks.getattr("/huge.ixaraw", &info), 0);
    EXPECT_EQ(info.st_size, std::numeric_limits<off_t>::max());
    EXPECT_EQ(info.st_blocks, std::numeric_limits<off_t>::max() / 512 + 1);
    ASSERT_EQ(callbacks.getattr("/far.ixaraw", &info), 0);
    EXPECT_EQ(info.st_size, std::numeric_limits<off_t>::max());
    const auto* far = static_cast<const PCFilesystem::RawClip*>(filesystem.findClip(QStringLiteral("/far.ixaraw")));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->lastFrameText().toStdString(), "9223372036854775807");
    const auto* first = static_cast<const PCFilesystem::RawClip*>(filesystem.findClip(QStringLiteral("/first.ixaraw")));
    PCFilesystem::RawClip none(&filesystem);
    EXPECT_EQ(none.lastFrameText().toStdString(), "-1");
    EXPECT_EQ(first->lastFrameText().toStdString(), "1");
    char byte = 0;
    EXPECT_EQ(callbacks.read("/far.ixaraw", &byte, 1, 0), -EIO) << "its frames are off any disk";
}

TEST_F(MountCallbacksTest, ReadsStopAtTheClipsEndAndDeviceFailuresAreErrors)
{
    std::vector<char> buffer(8192);
    const off_t size = 5529600;
    EXPECT_EQ(callbacks.read("/second_TLC.ixaraw", buffer.data(), 4096, 0), 4096);
    EXPECT_EQ(QByteArray(buffer.data(), 4096), disk->bytesAt(0xF00000 + 2 * 5529600ull, 4096));
    EXPECT_EQ(callbacks.read("/second_TLC.ixaraw", buffer.data(), 8192, size - 100), 100);
    EXPECT_EQ(callbacks.read("/second_TLC.ixaraw", buffer.data(), 8192, size), 0);
    EXPECT_EQ(callbacks.read("/second_TLC.ixaraw", buffer.data(), 8192, size + 1), 0);
    EXPECT_EQ(callbacks.read("/nothing", buffer.data(), 10, 0), -ENOENT);
    disk->failReadsAfter(0);
    EXPECT_EQ(callbacks.read("/second_TLC.ixaraw", buffer.data(), 4096, 0), -EIO) << "not a short file";
}

TEST_F(MountCallbacksTest, OnlyAFirstByteOfOneOrTwoOnTheControlFileErases)
{
    struct Case
    {
        const char* data;
        size_t size;
        size_t spans; // erase writes after the table: none, 2 (quick) or every frame (full)
    };
    const Case cases[] = {{"x1", 2, 0}, {"", 0, 0}, {"1", 1, 2}, {"2junk", 5, 40}};
    for (const Case& c : cases) {
        auto* module = new SyntheticModule(40.5);
        PCFilesystem fs(module, true);
        MountCallbacks control(fs, 0, 0);
        EXPECT_EQ(control.write("/.erase", c.data, c.size, 0), int(c.size)) << c.data;
        EXPECT_EQ(module->writes.size(), c.spans == 0 ? 0u : c.spans + 1) << c.data;
    }
    EXPECT_EQ(callbacks.write("/first.ixaraw", "1", 1, 0), -EACCES);
    EXPECT_EQ(callbacks.write("/new", "1", 1, 0), -ENOENT);
    EXPECT_EQ(callbacks.truncate("/.erase", 0), 0);
    EXPECT_EQ(callbacks.truncate("/first.ixaraw", 0), -EACCES);
    EXPECT_TRUE(disk->writes.empty()) << "refused writes and truncates wrote nothing";
    EXPECT_EQ(filesystem.clips().size(), 2u);
}

} // namespace
