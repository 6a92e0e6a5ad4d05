/*
 * Calls the mount's callbacks directly, with paths and flags as the kernel passes them, and checks
 * their results: 0 or a byte count, or a negative errno. Each disk is a SyntheticModule that the
 * test fills with frames and mostly also with a table; readMetadata turns these into the clip list
 * that the callbacks look paths up in. The module records its writes, which shows what an erase or
 * a load did to the disk. The last suite runs one test over a table of cases in which several
 * clips would get the same file name.
 */
#include "MountCallbacks.h"
#include "PCFilesystemRawClip.h"
#include "SyntheticModule.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Microseconds; 1,500,000,000 seconds is 2017-07-14 02:40:00 in UTC, the time seen in the names
// made from timestamps below.
constexpr std::uint64_t T0 = 1500000000000000ull;

// The callbacks over a module of two clips, called as the kernel would.
class MountCallbacksTest : public ::testing::Test
{
protected:
    // The module has room for 40 whole frames; the half frame at its end holds none. The callbacks
    // are made before the table is loaded, so they have to look at the filesystem's clips at each
    // call and not keep a list from construction.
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
        // The first and third arguments are the header's two guards, equal here, with the clip
        // count between them. Clip 1 has frames 0 and 1, clip 2 has frame 2 and flags 2, a time
        // lapse, hence its _TLC name.
        disk->setTable(0, 2, 0,
                       {clipRecord("PC00000123", 1, 0, 2, T0, "first"),
                        clipRecord("PC00000123", 2, 2, 1, T0 + 60000000, "second", 2)});
        // EXPECT and not ASSERT, because a fatal assertion returns from its function with a value,
        // which a constructor cannot do.
        EXPECT_EQ(filesystem.readMetadata(false, 2), PCFilesystem::MetadataOk);
    }

    // The order of these members matters: filesystem is built from disk and callbacks from
    // filesystem. The pointer stays here so that tests can look at the disk behind the callbacks;
    // the fixture does not delete it.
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
    // O_TRUNC is refused on a clip even with O_RDONLY, since it would change the file. Paths match
    // as a whole and by case, so neither /FIRST.ixaraw nor a path below a clip is found.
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
    // Owner and group may write the control file and nobody may read it. The group is the 1234
    // given to the constructor, so its members can erase.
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
                                    // The -1 marks entries that come without attributes, so a
                                    // missing stat cannot pass for the size 0 expected of .erase.
                                    sizes.push_back(st != nullptr ? st->st_size : -1);
                                }),
              0);
    // Clips come in table order between the dot entries and the control file, and without the
    // leading slash that their paths have.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "first.ixaraw", "second_TLC.ixaraw", ".erase"}));
    EXPECT_EQ(sizes[2], 2 * 5529600);
    EXPECT_EQ(sizes[3], 5529600);
    EXPECT_EQ(sizes[4], 0);
    // The error must come before any entry is reported: FAIL runs if the callback is called even
    // once.
    EXPECT_EQ(callbacks.readdir("/first.ixaraw", [&](const char*, const struct stat*) { FAIL(); }), -ENOTDIR);

    struct statvfs fs;
    ASSERT_EQ(callbacks.statfs(&fs), 0);
    EXPECT_EQ(fs.f_bsize, 512u);
    EXPECT_EQ(fs.f_blocks, disk->sectorCount());
    // The last clip ends after frame 2, so three frames are used, each of 5529600 / 512 = 10800
    // sectors.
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
    // For "huge" first plus count wraps around to 4, so a sum cannot be trusted to show that it is
    // too large. For "far" the sum is 2^63, which still fits into 64 unsigned bits, but the size
    // in bytes does not. The first and last records are plain ones, as these are checked.
    disk->setTable(0, 4, 0,
                   {clipRecord("PC00000123", 1, 0, 2, T0, "first"), clipRecord("PC00000123", 1, 5, ~0ull, T0, "huge"),
                    clipRecord("PC00000123", 1, 1ull << 62, 1ull << 62, T0, "far"),
                    clipRecord("PC00000123", 1, 0, 2, T0, "last")});
    ASSERT_EQ(filesystem.readMetadata(false, PCFilesystem::FastVerification), PCFilesystem::MetadataOk);
    MountCallbacks callbacks(filesystem, 0, T0);
    struct stat info;
    ASSERT_EQ(callbacks.getattr("/huge.ixaraw", &info), 0);
    EXPECT_EQ(info.st_size, std::numeric_limits<off_t>::max());
    // Blocks are rounded up: (2^63 - 1) / 512 is 2^54 - 1 with a rest, so 2^54. Adding 511 before
    // the division would overflow off_t.
    EXPECT_EQ(info.st_blocks, std::numeric_limits<off_t>::max() / 512 + 1);
    ASSERT_EQ(callbacks.getattr("/far.ixaraw", &info), 0);
    EXPECT_EQ(info.st_size, std::numeric_limits<off_t>::max());
    const auto* far = static_cast<const PCFilesystem::RawClip*>(filesystem.findClip(QStringLiteral("/far.ixaraw")));
    ASSERT_NE(far, nullptr);
    // First plus count minus one: 2^62 + 2^62 - 1, the largest number that a signed 64-bit value
    // holds.
    EXPECT_EQ(far->lastFrameText().toStdString(), "9223372036854775807");
    const auto* first = static_cast<const PCFilesystem::RawClip*>(filesystem.findClip(QStringLiteral("/first.ixaraw")));
    PCFilesystem::RawClip none(&filesystem);
    // A clip without frames gives 0 + 0 - 1, which must appear as -1 and not as 2^64 - 1.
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
    // The clip's only frame is the disk's frame 2, so its first byte lies two frames after
    // 0xF00000.
    EXPECT_EQ(QByteArray(buffer.data(), 4096), disk->bytesAt(0xF00000 + 2 * 5529600ull, 4096));
    EXPECT_EQ(callbacks.read("/second_TLC.ixaraw", buffer.data(), 8192, size - 100), 100);
    // 0 is how a read reports the end of a file, so readers stop there without an error.
    EXPECT_EQ(callbacks.read("/second_TLC.ixaraw", buffer.data(), 8192, size), 0);
    EXPECT_EQ(callbacks.read("/second_TLC.ixaraw", buffer.data(), 8192, size + 1), 0);
    EXPECT_EQ(callbacks.read("/nothing", buffer.data(), 10, 0), -ENOENT);
    // From here on each read of the disk fails. A result of 0 or a short count would look like the
    // end of the clip, and a copy would end early with no error.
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
        // A fresh module for each case, so that writes holds only what this one write caused. No
        // table is loaded first: the control file works without one.
        auto* module = new SyntheticModule(40.5);
        PCFilesystem fs(module, true);
        MountCallbacks control(fs, 0, 0);
        // The full size is returned even when nothing is erased, so the writing program sees
        // success and does not send the rest again.
        EXPECT_EQ(control.write("/.erase", c.data, c.size, 0), int(c.size)) << c.data;
        // One more than the spans, for the table: "1" makes 3 writes and "2junk" makes 41, as the
        // module has 40 whole frames. Only the first byte decides, so "x1" makes none.
        EXPECT_EQ(module->writes.size(), c.spans == 0 ? 0u : c.spans + 1) << c.data;
    }
    EXPECT_EQ(callbacks.write("/first.ixaraw", "1", 1, 0), -EACCES);
    EXPECT_EQ(callbacks.write("/new", "1", 1, 0), -ENOENT);
    // Truncating the control file succeeds and does nothing, which lets a shell redirect into it;
    // the erase depends on the data written.
    EXPECT_EQ(callbacks.truncate("/.erase", 0), 0);
    EXPECT_EQ(callbacks.truncate("/first.ixaraw", 0), -EACCES);
    EXPECT_TRUE(disk->writes.empty()) << "refused writes and truncates wrote nothing";
    EXPECT_EQ(filesystem.clips().size(), 2u);
}

// Clips whose file names meet, from the table or from a rebuild: each one is listed once, under a name of
// its own, and that name reaches the clip's own frames. The table keeps the names as it had them.
struct Take
{
    std::string name; // the record's
    std::uint32_t flags;
    std::uint64_t frames;
    std::uint64_t after; // microseconds after T0 of its first frame
};

// What the listing must show for the take at the same position. The frames can be fewer than the
// take's, as in the last clip of the rebuilt case.
struct Shown
{
    std::string name;
    std::uint64_t frames;
};

struct MeetingNames
{
    const char* label;
    std::vector<Take> takes; // frames in a row from frame 0, clip numbers 1, 2, ...
    bool rebuilt;            // the table is unsound: the clips come from the frames
    std::vector<Shown> shown;
};

// gtest finds this function by the type of its argument and prints the label; without it a failing
// case would be shown as raw bytes.
void PrintTo(const MeetingNames& c, std::ostream* out)
{
    *out << c.label;
}

class ClipsOfMeetingNames : public ::testing::TestWithParam<MeetingNames>
{
};

TEST_P(ClipsOfMeetingNames, AreListedOnceEachAndReadTheirOwnFrames)
{
    const MeetingNames& c = GetParam();
    // Later loops use one index for both lists and for firsts, so unequal lengths would read out
    // of bounds.
    ASSERT_EQ(c.takes.size(), c.shown.size());
    auto* disk = new SyntheticModule(40.5);
    PCFilesystem filesystem(disk, true);
    std::vector<QByteArray> records;
    std::vector<std::uint64_t> firsts;
    std::uint64_t next = 0;
    for (const Take& take : c.takes) {
        SyntheticModule::Device device;
        // Taken before the record is added, so the numbers start at 1.
        device.clipNumber = std::uint32_t(records.size() + 1);
        device.timestamp = T0 + take.after;
        // The frames carry the same number, time and flags as the record, so a clip rebuilt from
        // its frames can be compared with the same take.
        device.flags = take.flags;
        disk->setClipFrames(next, take.frames, device);
        records.push_back(clipRecord("PC00000123", device.clipNumber, next, take.frames, device.timestamp,
                                     QByteArray::fromStdString(take.name), take.flags));
        firsts.push_back(next);
        next += take.frames;
    }
    // Guards of 0 and 1 make the header unsound, so the load ignores the records, rebuilds the
    // clips from the frames and reports ErrorsFixed.
    disk->setTable(0, std::uint32_t(records.size()), c.rebuilt ? 1 : 0, records);
    ASSERT_EQ(filesystem.readMetadata(true, PCFilesystem::NormalVerification),
              c.rebuilt ? PCFilesystem::ErrorsFixed : PCFilesystem::MetadataOk);
    MountCallbacks callbacks(filesystem, 0, T0);

    std::vector<std::string> names;
    ASSERT_EQ(callbacks.readdir("/", [&](const char* name, const struct stat*) { names.push_back(name); }), 0);
    std::vector<std::string> expected{".", ".."};
    for (const Shown& shown : c.shown) {
        expected.push_back(shown.name);
    }
    expected.push_back(".erase");
    EXPECT_EQ(names, expected);

    for (size_t i = 0; i < c.shown.size(); ++i) {
        const std::string path = "/" + c.shown[i].name;
        EXPECT_LE(c.shown[i].name.size(), 255u);
        struct stat info;
        ASSERT_EQ(callbacks.getattr(path.c_str(), &info), 0) << path;
        // From the listed frames, not the take's, so the read near the end below stays inside the
        // clip as the filesystem sees it.
        const off_t size = off_t(c.shown[i].frames * 5529600);
        EXPECT_EQ(info.st_size, size) << path;
        EXPECT_EQ(info.st_mtim.tv_sec, time_t((T0 + c.takes[i].after) / 1000000)) << path;
        EXPECT_EQ(callbacks.open(path.c_str(), O_RDONLY), 0) << path;
        // A frame's head carries its clip's number: the head tells one clip's frames from another's.
        const std::uint64_t start = 0xF00000 + firsts[i] * 5529600;
        std::vector<char> bytes(5632);
        ASSERT_EQ(callbacks.read(path.c_str(), bytes.data(), bytes.size(), 0), 5632) << path;
        // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both arrays of 5,632 bytes on a
        // mismatch.
        EXPECT_TRUE(QByteArray(bytes.data(), 5632) == disk->bytesAt(start, 5632)) << path << ": another clip's head";
        // The head alone would not show a wrong length; the last 100 bytes must come from the
        // clip's own last frame.
        ASSERT_EQ(callbacks.read(path.c_str(), bytes.data(), bytes.size(), size - 100), 100) << path;
        EXPECT_TRUE(QByteArray(bytes.data(), 100) == disk->bytesAt(start + std::uint64_t(size) - 100, 100))
            << path << ": another clip's end";
    }

    // The records hold the names the camera (or the rebuild) gave, not the numbered ones.
    for (size_t i = 0; i < c.takes.size(); ++i) {
        // The header takes the table's first block, so record i is in block i + 1, and its name
        // starts at byte 48: for record 0 that is byte 1,050,672 of the disk.
        const QByteArray field = disk->bytesAt(0x100000 + (i + 1) * 2048 + 48, 256);
        const QByteArray name = field.left(field.indexOf('\0'));
        // Rebuilt clips all carry one name here because their times, 0, 0.4 and 0.8 seconds after
        // T0, fall in the same second. The numbers exist only in the listing.
        EXPECT_EQ(name.toStdString(), c.rebuilt ? "20170714_024000_PC00000123" : c.takes[i].name.substr(0, 255)) << i;
    }
    if (!c.rebuilt) {
        EXPECT_TRUE(disk->writes.empty()) << "loading a sound table writes nothing";
    }
}

// The letter added to it is character 251, while a file name keeps 248 before ".ixaraw". The two
// names differ in the table but meet as files.
const std::string LongName(250, 'n');

// The number goes before the extension and after _TLC, and the first clip in the table keeps the
// plain name. A number that a camera's own name already uses is skipped: with x, x (2), x, x the
// last two become (3) and (4). Names meet only if the whole file name is equal, so t.ixaraw and
// t.ixaexb stay as they are. A name with nothing left after cleaning is made from time and camera
// id. In a long name " (2)" takes four more letters, 244 in place of 248.
INSTANTIATE_TEST_SUITE_P(
    Tables, ClipsOfMeetingNames,
    ::testing::Values(
        MeetingNames{"TwoRecordsOfOneName",
                     {{"twin", 0, 2, 0}, {"twin", 0, 3, 60000000}},
                     false,
                     {{"twin.ixaraw", 2}, {"twin (2).ixaraw", 3}}},
        MeetingNames{"NamesThatMeetOnceCleaned",
                     {{"a/b", 0, 1, 0},
                      {"ab", 0, 1, 1000000},
                      {"a\x01"
                       "b",
                       0, 1, 2000000}},
                     false,
                     {{"ab.ixaraw", 1}, {"ab (2).ixaraw", 1}, {"ab (3).ixaraw", 1}}},
        MeetingNames{"ANumberedNameTheCameraGave",
                     {{"x", 0, 1, 0}, {"x (2)", 0, 1, 1000000}, {"x", 0, 1, 2000000}, {"x", 0, 1, 3000000}},
                     false,
                     {{"x.ixaraw", 1}, {"x (2).ixaraw", 1}, {"x (3).ixaraw", 1}, {"x (4).ixaraw", 1}}},
        MeetingNames{"TypesKeepTheirSuffixAndExtension",
                     {{"t", 2, 1, 0}, {"t", 2, 1, 1000000}, {"t", 0, 1, 2000000}, {"t", 1, 1, 3000000}},
                     false,
                     {{"t_TLC.ixaraw", 1}, {"t_TLC (2).ixaraw", 1}, {"t.ixaraw", 1}, {"t.ixaexb", 1}}},
        MeetingNames{"EmptyNamesAreNamedAsRebuiltClips",
                     {{"", 0, 1, 0}, {"20170714_024000_PC00000123", 0, 1, 500000}, {"\x02/", 0, 2, 900000}},
                     false,
                     {{"20170714_024000_PC00000123.ixaraw", 1},
                      {"20170714_024000_PC00000123 (2).ixaraw", 1},
                      {"20170714_024000_PC00000123 (3).ixaraw", 2}}},
        MeetingNames{"LongNamesCutAlike",
                     {{LongName + "A", 0, 1, 0}, {LongName + "B", 0, 1, 1000000}},
                     false,
                     {{std::string(248, 'n') + ".ixaraw", 1}, {std::string(244, 'n') + " (2).ixaraw", 1}}},
        MeetingNames{"ClipsRebuiltInOneSecond",
                     {{"", 0, 3, 0}, {"", 0, 2, 400000}, {"", 0, 3, 800000}},
                     true,
                     {{"20170714_024000_PC00000123.ixaraw", 3},
                      {"20170714_024000_PC00000123 (2).ixaraw", 2},
                      {"20170714_024000_PC00000123 (3).ixaraw", 1}}}),
    [](const ::testing::TestParamInfo<MeetingNames>& info) { return std::string(info.param.label); });

} // namespace
