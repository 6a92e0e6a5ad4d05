/*
 * Checks PCFilesystem against a module held in memory, whose frames, table, read counts and write
 * log the tests set and inspect directly. A typical test lays down frames, writes a table that
 * agrees or disagrees with them, calls the file system, and then looks at the status, the clips
 * and the spans written. Together they pin down the disk layout, what each verification level
 * notices, how a table is rebuilt from the frames, and when the disk must be left alone. Frames
 * and table are set separately, so a sound case needs records whose camera, clip number and range
 * fit the frames.
 */
#include "PCFilesystem.h"
#include "MediaModuleLayout.h"
#include "PCFilesystemRawClip.h"
#include "SyntheticModule.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using Device = SyntheticModule::Device;
using Layout = MediaModuleLayout;

// In microseconds: 1500000000 seconds after the epoch is 2017-07-14 02:40:00 UTC, which reappears
// in the names of rebuilt clips.
constexpr std::uint64_t T0 = 1500000000000000ull;

// A file system over a module held in memory; the module stays the test's to inspect.
struct Module
{
    // The default of 40.5 gives frames 0 to 39 and half a frame that must not count as one.
    explicit Module(double frameArea = 40.5)
        : disk(new SyntheticModule(frameArea))
        , filesystem(disk, true)
    {
    }
    // Must stay declared before the file system, because members are initialised in this order and
    // the file system is built from this pointer.
    SyntheticModule* disk;
    PCFilesystem filesystem;
};

// The number 123 corresponds to the serial "PC00000123" in the records, so a record with any other
// serial disagrees with a default frame.
Device camera(std::uint32_t clip, std::uint64_t timestamp, std::uint32_t flags = 0, std::uint32_t number = 123)
{
    Device d;
    d.cameraNumber = number;
    d.clipNumber = clip;
    d.timestamp = timestamp;
    d.flags = flags;
    return d;
}

TEST(PCFilesystem, MagicIsTheNineBytesAtOffsetZero)
{
    Module module;
    EXPECT_TRUE(module.filesystem.checkMagic());
    for (int i = 0; i < 9; ++i) {
        QByteArray magic("PCSTORE01");
        // Flipping this bit changes the case of a letter, so the loop also shows that the
        // comparison is case-sensitive.
        magic[i] = char(magic[i] ^ 0x20);
        module.disk->setMagic(magic);
        EXPECT_FALSE(module.filesystem.checkMagic()) << i;
    }
}

TEST(PCFilesystem, ClipListsPathsAndReads)
{
    Module module;
    module.disk->setClipFrames(0, 3, camera(1, T0));
    auto* first = new PCFilesystem::RawClip(&module.filesystem);
    first->setName("clip");
    first->frameCount = 3;
    auto* second = new PCFilesystem::RawClip(&module.filesystem);
    second->setName("clip");
    second->firstFrame = 3;
    second->frameCount = 1;
    module.filesystem.addClip(first);
    module.filesystem.addClip(second);
    EXPECT_EQ(module.filesystem.clips().size(), 2u);
    EXPECT_EQ(module.filesystem.findClip("/clip.ixaraw"), first) << "the earlier clip keeps its path";
    // The suffix goes into the path alone; the clip's name stays "clip", as the next check shows.
    EXPECT_EQ(module.filesystem.findClip("/clip (2).ixaraw"), second) << "the later one gets a name of its own";
    EXPECT_EQ(second->name.toStdString(), "clip");
    EXPECT_EQ(module.filesystem.findClip("/CLIP.ixaraw"), nullptr) << "paths are case-sensitive";

    std::vector<char> buffer(8192);
    const std::int64_t size = first->size();
    // A read that starts at the end gives -1 and not 0, while one that starts 100 bytes earlier is
    // cut to those 100 bytes although the buffer holds 8192.
    EXPECT_EQ(first->read(buffer.data(), buffer.size(), std::uint64_t(size)), -1);
    EXPECT_EQ(first->read(buffer.data(), buffer.size(), std::uint64_t(size) - 100), 100);
    // The clip starts at frame 0, so its byte n lies at FrameAreaOffset + n on the disk and is
    // handed out unchanged.
    EXPECT_EQ(QByteArray(buffer.data(), 100),
              module.disk->bytesAt(Layout::FrameAreaOffset + std::uint64_t(size) - 100, 100));

    // A null clip is refused with false and leaves the list as it was.
    EXPECT_FALSE(module.filesystem.removeClip(nullptr, false));
    EXPECT_TRUE(module.filesystem.removeClip(second, false));
    EXPECT_EQ(module.filesystem.findClip("/clip (2).ixaraw"), nullptr) << "the index lost the removed clip";
    EXPECT_EQ(module.filesystem.findClip("/clip.ixaraw"), first);
    EXPECT_EQ(module.filesystem.clips(), std::vector<PCFilesystem::Clip*>{first});
    // The table's last clip ends at frame 3.
    EXPECT_EQ(module.filesystem.freeSectors(), module.disk->sectorCount() - 3 * 10800);
}

TEST(PCFilesystem, QuickEraseWritesTheEmptyTableAndTwoSpans)
{
    Module module;
    module.disk->setClipFrames(0, 3, camera(1, T0));
    module.disk->setTable(0, 1, 0, {clipRecord("PC00000123", 1, 0, 3, T0, "clip")});
    ASSERT_EQ(module.filesystem.readMetadata(false, 2), PCFilesystem::MetadataOk);
    ASSERT_EQ(module.filesystem.clips().size(), 1u);
    std::vector<std::pair<float, int>> progress;
    module.filesystem.setProgressCallback([&](float f, int op) { progress.emplace_back(f, op); });
    EXPECT_TRUE(module.filesystem.erase(false));
    using Span = std::pair<std::uint64_t, std::uint64_t>;
    // The first span is a table header of 2048 bytes. The second starts at frame 0, and the third
    // starts 1024 bytes before frame 1, so it covers the end of one frame and the beginning of the
    // next.
    EXPECT_EQ(module.disk->writes,
              (std::vector<Span>{{0x100000, 2048}, {0xF00000, 6656}, {0xF00000 + 5529600 - 1024, 6656}}));
    EXPECT_TRUE(module.filesystem.clips().empty());
    EXPECT_EQ(module.filesystem.freeSectors(), module.disk->sectorCount());
    EXPECT_EQ(progress.front(), std::make_pair(0.0f, 1));
    EXPECT_EQ(progress.back(), std::make_pair(1.0f, 1));
    // Repair is allowed here, yet an empty table counts as sound and so does not set off a search
    // for the frames that were only partly overwritten.
    EXPECT_EQ(module.filesystem.readMetadata(true, 2), PCFilesystem::MetadataOk) << "an erased module is empty";
    EXPECT_TRUE(module.filesystem.clips().empty());
}

TEST(PCFilesystem, FullEraseVisitsEveryWholeFrameAndNeedsTheMagic)
{
    for (const double frames : {20.5, 1000.5}) {
        Module module(frames);
        EXPECT_TRUE(module.filesystem.erase(true));
        // One write for the table and one for each whole frame: 20.5 is cut to 20, which gives 21
        // writes.
        ASSERT_EQ(module.disk->writes.size(), size_t(frames) + 1) << frames;
        // For 20.5 frames the last span begins 1024 bytes before frame 19, the last whole one, and
        // the half frame after it gets no span.
        EXPECT_EQ(module.disk->writes.back(),
                  std::make_pair(0xF00000 + (std::uint64_t(frames) - 1) * 5529600 - 1024, std::uint64_t(6656)));
    }
    Module swapped;
    swapped.disk->setMagic("NOTAMODUL");
    EXPECT_FALSE(swapped.filesystem.erase(true));
    EXPECT_TRUE(swapped.disk->writes.empty()) << "no magic, no erase";
}

TEST(PCFilesystem, LoadingAtEachLevelChecksTheRecordsItShould)
{
    // Three clips; the middle record's frames belong to someone else.
    auto fresh = [] {
        // Each level gets a module of its own, because a repair rewrites the table and would
        // change what the next level finds.
        auto module = std::make_unique<Module>();
        module->disk->setClipFrames(0, 3, camera(1, T0));
        module->disk->setClipFrames(3, 2, camera(2, T0 + 1000000));
        module->disk->setClipFrames(5, 2, camera(3, T0 + 2000000));
        // Only the serial of "b" is wrong: its frames carry camera 123, while its clip number,
        // range and timestamp fit.
        module->disk->setTable(0, 3, 0,
                               {clipRecord("PC00000123", 1, 0, 3, T0, "a"), clipRecord("PC00000999", 2, 3, 2, T0, "b"),
                                clipRecord("PC00000123", 3, 5, 2, T0, "c")});
        return module;
    };
    auto fast = fresh();
    EXPECT_EQ(fast->filesystem.readMetadata(false, PCFilesystem::FastVerification), PCFilesystem::MetadataOk);
    EXPECT_EQ(fast->filesystem.clips().size(), 3u) << "the damaged middle record loads as it is";
    auto normal = fresh();
    // Without permission to repair, one bad record leaves no clips at all, not just the two good
    // ones.
    EXPECT_EQ(normal->filesystem.readMetadata(false, PCFilesystem::NormalVerification), PCFilesystem::ErrorsInMetadata);
    EXPECT_TRUE(normal->filesystem.clips().empty());
    auto repaired = fresh();
    // The repair builds the list anew from the frames, so the clip with the wrong serial comes
    // back as a clip of camera 123.
    EXPECT_EQ(repaired->filesystem.readMetadata(true, PCFilesystem::NormalVerification), PCFilesystem::ErrorsFixed);
    ASSERT_EQ(repaired->filesystem.clips().size(), 3u);
    const auto* last = static_cast<const PCFilesystem::RawClip*>(repaired->filesystem.clips()[2]);
    EXPECT_EQ(last->firstFrame, 5u);
    EXPECT_EQ(last->frameCount, 2u) << "a last clip of two frames keeps both";
    // The record's name "a" is lost in the rebuild; the new name is made from the first timestamp
    // and the camera's serial.
    EXPECT_EQ(repaired->filesystem.clips()[0]->path.toStdString(), "/20170714_024000_PC00000123.ixaraw");
}

TEST(PCFilesystem, UnsoundHeadersAndRecordsAndTheirRebuilds)
{
    struct Case
    {
        const char* what;
        std::uint32_t firstGuard, count, lastGuard;
        bool spoilFrame0;
        PCFilesystem::MetadataStatus withRepair;
        size_t rebuiltClips;
    };
    const Case cases[] = {
        {"guards differ", 1, 1, 2, false, PCFilesystem::ErrorsFixed, 1},
        {"7168 clips", 0, 7168, 0, false, PCFilesystem::ErrorsFixed, 1},
        {"frame 0 does not decode", 0, 7168, 0, true, PCFilesystem::ErrorsFixed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Module module;
        module.disk->setClipFrames(0, 3, camera(1, T0));
        if (c.spoilFrame0) {
            module.disk->spoilFrame(0);
        }
        module.disk->setTable(c.firstGuard, c.count, c.lastGuard, {clipRecord("PC00000123", 1, 0, 3, T0, "a")});
        EXPECT_EQ(module.filesystem.readMetadata(false, 1), PCFilesystem::ErrorsInMetadata);
        EXPECT_TRUE(module.filesystem.clips().empty());
        EXPECT_EQ(module.filesystem.readMetadata(true, 1), c.withRepair);
        ASSERT_EQ(module.filesystem.clips().size(), c.rebuiltClips);
        if (c.rebuiltClips == 1) {
            // The frames are intact, but the rebuild leaves out the last two frames of the final
            // clip: 3 - 2 = 1.
            EXPECT_EQ(static_cast<const PCFilesystem::RawClip*>(module.filesystem.clips()[0])->frameCount, 1u)
                << "a rebuilt last clip of three frames loses two";
        }
        // The rebuilt table is on the disk: it loads as it is now.
        EXPECT_EQ(module.filesystem.readMetadata(false, 2), PCFilesystem::MetadataOk);
        EXPECT_EQ(module.filesystem.clips().size(), c.rebuiltClips);
    }
}

TEST(PCFilesystem, RecordsThatCannotBeCheckedFailUnread)
{
    struct Case
    {
        std::uint64_t first, count;
    };
    // Frame 0 with no frames would look at the frame before frame 0; the others run off the disk
    // or wrap past 64 bits.
    const Case cases[] = {{0, 0}, {39, 2}, {41, 0}, {~0ull - 1, 3}, {~0ull, 1}, {2, ~0ull}, {1ull << 63, 1ull << 63}};
    for (const Case& c : cases) {
        Module module;
        module.disk->setClipFrames(0, 3, camera(1, T0));
        module.disk->setTable(0, 1, 0, {clipRecord("PC00000123", 1, c.first, c.count, T0, "a")});
        module.disk->frameReads = 0;
        // The check takes an index into the table on the disk and needs no readMetadata before it.
        EXPECT_FALSE(module.filesystem.writeCheckClip(0, false)) << c.first << " " << c.count;
        // The range must be refused before any frame is read, since the position would be worked
        // out from these values.
        EXPECT_EQ(module.disk->frameReads, 0);
    }
}

TEST(PCFilesystem, WriteCheckComparesTheFirstAndLastFrames)
{
    Module module;
    module.disk->setClipFrames(0, 3, camera(1, T0));
    module.disk->setClipFrames(3, 1, camera(2, T0));
    module.disk->setTable(0, 4, 0,
                          {clipRecord("PC00000123", 1, 0, 3, T0, "fits"), clipRecord("PC00000123", 1, 0, 4, T0, "long"),
                           clipRecord("PC00000124", 1, 0, 3, T0, "other camera"),
                           clipRecord("PC00000123", 1, 0, 3, T0, "guards", 0, 1, 2)});
    EXPECT_TRUE(module.filesystem.writeCheckClip(0, false));
    // The record covers frames 0 to 3, and frame 3 was written as clip 2.
    EXPECT_FALSE(module.filesystem.writeCheckClip(1, false)) << "its last frame is another clip's";
    EXPECT_FALSE(module.filesystem.writeCheckClip(2, false));
    // This record names the same camera, clip and frames as the first, which passes, so only its
    // guards can make it fail.
    EXPECT_FALSE(module.filesystem.writeCheckClip(3, false));
    EXPECT_TRUE(module.filesystem.writeCheckClip(0, true)) << "every frame decodes whole";
    module.disk->spoilFrame(1);
    EXPECT_TRUE(module.filesystem.writeCheckClip(0, false)) << "the middle frame is not looked at";
    // The same spoiled frame 1 is found once every frame is decoded.
    EXPECT_FALSE(module.filesystem.writeCheckClip(0, true));
}

TEST(PCFilesystem, AZeroFrameRecordIsCheckedAgainstTheFramesAroundItsFirst)
{
    Module module;
    module.disk->setClipFrames(0, 3, camera(1, T0));
    module.disk->setClipFrames(3, 3, camera(1, T0 + 2000000));
    module.disk->setClipFrames(6, 2, camera(2, T0 + 3000000));
    module.disk->setTable(0, 5, 0,
                          {clipRecord("PC00000123", 1, 0, 3, T0, "take1"),
                           clipRecord("PC00000123", 1, 3, 0, T0 + 1000000, "take2"),
                           clipRecord("PC00000123", 1, 3, 3, T0 + 2000000, "take3"),
                           clipRecord("PC00000123", 1, 6, 0, T0 + 2500000, "between others"),
                           clipRecord("PC00000123", 2, 6, 2, T0 + 3000000, "take4")});
    module.disk->frameReads = 0;
    EXPECT_TRUE(module.filesystem.writeCheckClip(1, false));
    EXPECT_EQ(module.disk->frameReads, 2) << "its first frame and the one before it";
    module.disk->frameReads = 0;
    EXPECT_TRUE(module.filesystem.writeCheckClip(1, true)) << "it has no frame to decode";
    EXPECT_EQ(module.disk->frameReads, 2);
    // One matching neighbour is not enough: the frame before fits the record but the frame at its
    // first does not.
    EXPECT_FALSE(module.filesystem.writeCheckClip(3, false)) << "frame 5 is clip 1's, frame 6 clip 2's";
    EXPECT_FALSE(module.filesystem.writeCheckClip(3, true));

    // Without the unmatched record the table is sound at every level and kept as it is.
    module.disk->setTable(0, 3, 0,
                          {clipRecord("PC00000123", 1, 0, 3, T0, "take1"),
                           clipRecord("PC00000123", 1, 3, 0, T0 + 1000000, "take2"),
                           clipRecord("PC00000123", 1, 3, 3, T0 + 2000000, "take3")});
    for (const int level : {1, 2, 3}) {
        module.disk->writes.clear();
        ASSERT_EQ(module.filesystem.readMetadata(true, level), PCFilesystem::MetadataOk) << level;
        ASSERT_EQ(module.filesystem.clips().size(), 3u);
        // Repair is allowed at each level, so an empty write log shows that the zero-frame record
        // did not set off a rebuild.
        EXPECT_TRUE(module.disk->writes.empty()) << level;
        const PCFilesystem::Clip* empty = module.filesystem.findClip(QStringLiteral("/take2.ixaraw"));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->size(), 0);
        char byte = 0;
        // An empty clip has its end at position 0, so even the first byte is past it.
        EXPECT_EQ(empty->read(&byte, 1, 0), -1);
    }
    // The last record ends at frame 6, so 64800 sectors are in use and the unrecorded frames count
    // as free.
    EXPECT_EQ(module.filesystem.freeSectors(), module.disk->sectorCount() - 6 * 10800);
}

TEST(PCFilesystem, RebuildTypesClipsAndStopsAtOlderRecordings)
{
    // The recordings below reach up to frame 133, more than the default module holds.
    Module module(200.5);
    // New recordings over old ones: the third clip is older than the first two and ends the rebuild.
    module.disk->setClipFrames(0, 59, camera(1, T0 + 9000000));
    module.disk->setFrame(5, camera(1, T0 + 9000000 + 5 * 33333, 1), 5); // one bracketing frame at first + 5
    module.disk->setClipFrames(59, 60, camera(2, T0 + 10000000));
    module.disk->setFrame(64, camera(2, T0 + 10000000, 1), 5); // 60 frames: typed from the first only
    // Flag value 2 on the first frame makes this a time-lapse clip. Value 3 on frame 122 adds the
    // bracketing bit at a place that is not sampled, so the type stays.
    module.disk->setClipFrames(119, 10, camera(3, T0 + 11000000, 2));
    module.disk->setFrame(122, camera(3, T0 + 11000000, 3), 3); // bit 0 at first + 3 only: not seen
    module.disk->setClipFrames(129, 5, camera(4, T0));
    // Guards 1 and 2 differ, which forces the rebuild.
    module.disk->setTable(1, 0, 2, {});
    ASSERT_EQ(module.filesystem.readMetadata(true, 2), PCFilesystem::ErrorsFixed);
    const auto& clips = module.filesystem.clips();
    ASSERT_EQ(clips.size(), 3u);
    const auto* c0 = static_cast<const PCFilesystem::RawClip*>(clips[0]);
    const auto* c1 = static_cast<const PCFilesystem::RawClip*>(clips[1]);
    const auto* c2 = static_cast<const PCFilesystem::RawClip*>(clips[2]);
    EXPECT_EQ(c0->type, PCFilesystem::Bracketing);
    // Only the final clip is shortened, so this one keeps its 59 frames.
    EXPECT_EQ(c0->frameCount, 59u);
    EXPECT_EQ(c1->type, PCFilesystem::Normal);
    EXPECT_EQ(c1->frameCount, 60u);
    EXPECT_EQ(c2->type, PCFilesystem::TimeLapse);
    // It covers frames 119 to 128, and 10 - 2 = 8. It counts as last because the older recording
    // at frame 129 ended the search.
    EXPECT_EQ(c2->frameCount, 8u) << "the last clip loses two frames";
    EXPECT_TRUE(c2->path.endsWith("_TLC.ixaraw"));
}

TEST(PCFilesystem, AReadTheDeviceRefusesWhileLoadingIsADeviceErrorAndRebuildsNothing)
{
    auto fresh = [] {
        auto module = std::make_unique<Module>();
        module->disk->setClipFrames(0, 3, camera(1, T0));
        module->disk->setClipFrames(3, 3, camera(2, T0 + 1000000));
        module->disk->setTable(
            0, 2, 0, {clipRecord("PC00000123", 1, 0, 3, T0, "a"), clipRecord("PC00000123", 2, 3, 3, T0, "b")});
        return module;
    };
    auto counting = fresh();
    ASSERT_EQ(counting->filesystem.readMetadata(false, 2), PCFilesystem::MetadataOk);
    // Loading ends with the header and the two records, after verification.
    const int total = counting->disk->reads;
    struct Case
    {
        int failAfter;
        size_t clipsLoaded;
    };
    // Stopping three reads before the end makes the header fail, so nothing is loaded; stopping
    // one before the end loses the second record only.
    for (const Case c : {Case{total - 3, 0}, Case{total - 1, 1}}) {
        auto module = fresh();
        module->disk->failReadsAfter(c.failAfter);
        EXPECT_EQ(module->filesystem.readMetadata(false, 2), PCFilesystem::DeviceReadError) << c.failAfter;
        EXPECT_EQ(module->filesystem.clips().size(), c.clipsLoaded) << "clips read so far stay";
    }
    // A device that fails during verification says nothing about the table: it is not rebuilt over
    // the camera's records, at any read of a check of frame heads or at the first read of a whole frame,
    // and it loads as it is once the device reads again.
    struct Failure
    {
        int level;
        int failAfter;
    };
    std::vector<Failure> failures;
    for (const int level : {1, 2}) {
        auto levelCount = fresh();
        ASSERT_EQ(levelCount->filesystem.readMetadata(false, level), PCFilesystem::MetadataOk);
        // The last three reads belong to loading, so this bound keeps each failure inside
        // verification.
        for (int failAfter = 0; failAfter < levelCount->disk->reads - 3; ++failAfter) {
            failures.push_back({level, failAfter});
        }
    }
    // Four reads succeed, so the fifth, the first whole frame, is the one refused.
    failures.push_back({3, 4}); // the header, the first record and its two frame heads come first
    for (const Failure& f : failures) {
        auto module = fresh();
        module->disk->failReadsAfter(f.failAfter);
        EXPECT_EQ(module->filesystem.readMetadata(true, f.level), PCFilesystem::DeviceReadError)
            << f.level << " " << f.failAfter;
        EXPECT_TRUE(module->filesystem.clips().empty());
        // The device is still failing here, so the check cannot report the table as sound and must
        // not write either.
        EXPECT_EQ(module->filesystem.check(f.level), PCFilesystem::ErrorsLeftUncorrected);
        EXPECT_TRUE(module->disk->writes.empty()) << f.level << " " << f.failAfter;
        if (f.failAfter == 0) {
            // A limit of -1 lets reads succeed again; both clips then load from the untouched
            // table.
            module->disk->failReadsAfter(-1);
            EXPECT_EQ(module->filesystem.readMetadata(true, f.level), PCFilesystem::MetadataOk);
            EXPECT_EQ(module->filesystem.clips().size(), 2u);
        }
    }
}

TEST(PCFilesystem, ADiskTooSmallForAnyFrameRebuildsNothing)
{
    // A frame area smaller than the table's own span gives a negative search bound.
    Module tiny(1.5);
    tiny.disk->setClipFrames(0, 1, camera(1, T0));
    tiny.disk->setTable(1, 0, 2, {});
    EXPECT_EQ(tiny.filesystem.readMetadata(true, 2), PCFilesystem::ErrorsFixed);
    EXPECT_TRUE(tiny.filesystem.clips().empty());
}

TEST(PCFilesystem, TablesBeyondWhatTheDiskHoldsAreNeverWritten)
{
    Module module;
    for (int i = 0; i < 7168; ++i) {
        auto* clip = new PCFilesystem::RawClip(&module.filesystem);
        clip->setName(QString::number(i));
        module.filesystem.addClip(clip);
    }
    // One clip too many must be refused before the first write, so that the table on the disk is
    // not left half replaced.
    EXPECT_FALSE(module.filesystem.writeMetadata());
    EXPECT_TRUE(module.disk->writes.empty());
    module.filesystem.removeClip(module.filesystem.clips().back(), false);
    EXPECT_TRUE(module.filesystem.writeMetadata());
    ASSERT_EQ(module.disk->writes.size(), 1u);
    // A header and 7167 records of 2048 bytes make 0xE00000 bytes; from 0x100000 they end at
    // 0xF00000, where frame 0 starts, so one more record would overwrite it.
    EXPECT_EQ(module.disk->writes[0], std::make_pair(std::uint64_t(0x100000), std::uint64_t(7168) * 2048))
        << "7167 records end where the frames begin";
}

} // namespace
