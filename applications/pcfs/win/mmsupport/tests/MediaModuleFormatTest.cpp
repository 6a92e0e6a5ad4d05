/*
 * Pins down the layout of the module's blocks and the rules for names and capacity, without a
 * disk. Blocks are filled byte by byte at fixed offsets and given to the parsers, and written
 * blocks are checked at the same offsets, so a reader and a writer that are wrong in the same way
 * still fail. RawClip gets a null filesystem throughout, which is enough for parsing, naming and
 * writing records but not for reading content. The tests share no state and can run in any order.
 */
#include "MediaModuleLayout.h"
#include "PCFilesystem.h"
#include "PCFilesystemRawClip.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using Layout = MediaModuleLayout;

// A block built in plain memory (the compiler cannot follow writes through QByteArray::data()).
struct Block
{
    // Zeroed, so each byte that a test does not put is 0, the two guards and the rest of a short
    // text included.
    std::array<char, MediaModuleLayout::BlockSize> bytes{};

    // T alone decides how many bytes are written, so callers name it: put<quint32> at 2044 fills
    // exactly the last four bytes of the block.
    template <class T>
    void put(int offset, T value)
    {
        value = qToLittleEndian(value);
        std::memcpy(bytes.data() + offset, &value, sizeof(T));
    }
    // Copies at most room bytes and adds no NUL. A shorter text ends at the zeros already there;
    // one that fills the field has no end mark.
    void put(int offset, const QByteArray& text, int room)
    {
        std::memcpy(bytes.data() + offset, text.constData(), size_t(std::min(text.size(), room)));
    }
    QByteArray array() const { return QByteArray(bytes.data(), int(bytes.size())); }
};

TEST(MediaModuleFormat, CameraIdTextAndClipFileName)
{
    struct Case
    {
        std::uint32_t type;
        std::uint32_t number;
        const char* id;
    };
    // The number is padded to six digits after "PC" and two digits that are 01 for type 2 and 00
    // for the other types here: type 2 with 4711 gives PC 01 004711. Type 0 with number 0 means no
    // camera and gives an empty id.
    const Case cases[] = {
        {0, 0, ""},           {1, 123, "PC00000123"}, {2, 4711, "PC01004711"},
        {3, 5, "PC00000005"}, {0, 7, "PC00000007"},   {1, 1234567, "PC001234567"}, // never cut
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Layout::cameraIdText(c.type, c.number).toStdString(), c.id) << c.type << " " << c.number;
    }
    // The timestamp is in microseconds: 1,500,000,000 seconds after 1970 is 2017-07-14 02:40:00 in
    // UTC.
    const QString name = Layout::clipFileName(1500000000000000ull, QStringLiteral("PC00000123"));
    EXPECT_EQ(name.toStdString(), "20170714_024000_PC00000123");
    PCFilesystem::RawClip clip(nullptr);
    clip.setName(name);
    clip.setType(PCFilesystem::Normal);
    EXPECT_EQ(clip.path.toStdString(), "/20170714_024000_PC00000123.ixaraw");
    // setType builds the path anew from the name, so the _TLC of a time lapse is gone again after
    // the next change of type.
    clip.setType(PCFilesystem::TimeLapse);
    EXPECT_EQ(clip.path.toStdString(), "/20170714_024000_PC00000123_TLC.ixaraw");
    clip.setType(PCFilesystem::Bracketing);
    EXPECT_EQ(clip.path.toStdString(), "/20170714_024000_PC00000123.ixaexb");
}

TEST(MediaModuleFormat, HeaderSoundnessNeedsEqualGuardsAndAtMost7167Clips)
{
    struct Case
    {
        std::uint32_t first, count, last;
        bool sound;
    };
    // The guards must be equal but need not be 0. The limit follows from the layout: the table
    // starts at 0x100000 and the frames at 0xF00000, which leaves 7168 blocks of 2048 bytes, one
    // of them the header. Record 7168 would lie on the first frame.
    const Case cases[] = {{0, 0, 0, true},    {7, 3, 7, true},     {1, 3, 2, false},
                          {0, 7167, 0, true}, {0, 7168, 0, false}, {0, 0xFFFFFFFFu, 0, false}};
    for (const Case& c : cases) {
        Block block;
        block.put<quint32>(0, c.first);
        block.put<quint32>(4, c.count);
        block.put<quint32>(2044, c.last);
        MediaModuleHeader header;
        // parse refuses only a block that is too short; an unsound header still parses, and
        // isSound has to be asked separately.
        ASSERT_TRUE(MediaModuleHeader::parse(block.array(), header));
        EXPECT_EQ(header.isSound(), c.sound) << c.first << " " << c.count << " " << c.last;
    }
    MediaModuleHeader header;
    EXPECT_FALSE(MediaModuleHeader::parse(QByteArray(2047, '\0'), header)) << "a short read is no header";
    MediaModuleHeader written;
    ASSERT_TRUE(MediaModuleHeader::parse(MediaModuleHeader::block(12), written));
    EXPECT_TRUE(written.isSound());
    EXPECT_EQ(written.clipCount, 12u);
    // The count 12 is a single non-zero byte in little-endian order, and both guards are 0.
    EXPECT_EQ(MediaModuleHeader::block(12).count('\0'), Layout::BlockSize - 1);
}

// Builds a record with fixed numbers and the given flags, id and name. The name field is bytes 48
// to 303, directly before the flags at 304, so a name without a NUL would run on into them.
QByteArray recordWith(std::uint32_t flags, const QByteArray& id, const QByteArray& name)
{
    Block record;
    record.put(4, id, 12);
    record.put<quint32>(16, 77);
    record.put<quint64>(24, 1000);
    record.put<quint64>(32, 25);
    record.put<quint64>(40, 1500000000123456ull);
    record.put(48, name, 256);
    record.put<quint32>(304, flags);
    return record.array();
}

TEST(MediaModuleFormat, RecordsReadAsThePartsOfTheirClip)
{
    struct Case
    {
        std::uint32_t flags;
        QByteArray id;
        QByteArray name;
        PCFilesystem::ClipType type;
        QString expectedId;
        QString expectedPath;
    };
    const QByteArray longName(256, 'N'); // no NUL inside the field: the first 255 count
    // Bit 0 of the flags wins over bit 1, so 3 is Bracketing like 1. The id always has ten
    // characters, a short one filled up with NULs and an eleventh dropped. The long name gives 248
    // letters, since ".ixaraw" takes 7 of the 255 bytes a file name may have. Byte 0xE9 is Latin-1
    // for the accented e.
    const Case cases[] = {
        {0, "PC00000123", "clip", PCFilesystem::Normal, "PC00000123", "/clip.ixaraw"},
        {1, "PC00000123", "clip", PCFilesystem::Bracketing, "PC00000123", "/clip.ixaexb"},
        {3, "PC00000123", "clip", PCFilesystem::Bracketing, "PC00000123", "/clip.ixaexb"},
        {2, "PC00000123", "clip", PCFilesystem::TimeLapse, "PC00000123", "/clip_TLC.ixaraw"},
        {0, "PC0012", "clip", PCFilesystem::Normal, QStringLiteral("PC0012") + QString(4, QChar(0)), "/clip.ixaraw"},
        {0, "PC001234567", "clip", PCFilesystem::Normal, "PC00123456", "/clip.ixaraw"},
        {0, "PC00000001", longName, PCFilesystem::Normal, "PC00000001", "/" + QString(248, 'N') + ".ixaraw"},
        {0, "PC00000001", "caf\xe9", PCFilesystem::Normal, "PC00000001", QStringLiteral("/caf\u00e9.ixaraw")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedPath.toStdString());
        PCFilesystem::RawClip clip(nullptr, recordWith(c.flags, c.id, c.name));
        EXPECT_EQ(clip.type, c.type);
        EXPECT_EQ(clip.cameraId, c.expectedId);
        EXPECT_EQ(clip.cameraId.size(), 10);
        EXPECT_EQ(clip.path, c.expectedPath);
        EXPECT_EQ(clip.clipNumber, 77u);
        EXPECT_EQ(clip.firstFrame, 1000u);
        EXPECT_EQ(clip.frameCount, 25u);
        EXPECT_EQ(clip.timestamp, 1500000000123456ull);
        EXPECT_EQ(clip.size(), 25 * 5529600ll);
        // Only the file name is cut to 248 letters; the clip's own name keeps 255.
        if (c.name.size() > 255) {
            EXPECT_EQ(clip.name, QString(255, 'N'));
        }
    }
}

TEST(MediaModuleFormat, WrittenRecordsReadBackAndKeepTheirFieldsApart)
{
    PCFilesystem::RawClip clip(nullptr);
    clip.clipNumber = 0xA1B2C3D4u;
    // Eight different bytes, so a swapped or shifted byte shows when the record is read back.
    clip.firstFrame = 0x0102030405060708ull;
    clip.frameCount = 3;
    clip.timestamp = 1500000000000000ull;
    clip.cameraId = QStringLiteral("PC001234567"); // 11 characters: its NUL is byte 15
    clip.setName(QStringLiteral("caf\u00e9 ") + QString(300, 'x'));
    clip.setType(PCFilesystem::TimeLapse);
    const QByteArray record = clip.writeRecord();
    ASSERT_EQ(record.size(), Layout::BlockSize);
    // The length is given because a QByteArray made from the literal alone would stop at the NUL.
    EXPECT_EQ(record.mid(4, 12), QByteArray("PC001234567\0", 12));
    EXPECT_EQ(qFromLittleEndian<quint32>(record.constData() + 16), 0xA1B2C3D4u);
    EXPECT_EQ(qFromLittleEndian<quint32>(record.constData() + 304), 2u);
    EXPECT_EQ(record.at(48 + 255), '\0') << "a name is cut at 255 bytes and keeps its NUL";
    EXPECT_EQ(record.mid(2044, 4), QByteArray(4, '\0')) << "both guards 0";
    EXPECT_EQ(record.mid(0, 4), QByteArray(4, '\0'));

    PCFilesystem::RawClip back(nullptr, record);
    EXPECT_EQ(back.name, clip.name.left(255)) << "Latin-1 both ways";
    EXPECT_EQ(back.cameraId, QStringLiteral("PC00123456"));
    EXPECT_EQ(back.firstFrame, clip.firstFrame);
    EXPECT_EQ(back.frameCount, 3u);
    EXPECT_EQ(back.timestamp, clip.timestamp);
    EXPECT_EQ(back.type, PCFilesystem::TimeLapse);
    // Starting at byte 16 skips the first guard and the id, which lost its eleventh character when
    // it was read.
    EXPECT_EQ(back.writeRecord().mid(16), record.mid(16)) << "everything but the cut id survives";
}

TEST(MediaModuleFormat, ClipFileNamesCarryNoFoldersOrControlsAndFit255Utf8Bytes)
{
    struct Case
    {
        QString name;
        PCFilesystem::ClipType type;
        QString expected;
    };
    const QString e = QStringLiteral("\u00e9"); // two bytes in UTF-8
    // The limit counts UTF-8 bytes with suffix and extension: "_TLC.ixaraw" leaves 255 - 11 = 244
    // letters, and ".ixaraw" leaves 248 bytes, which is 124 letters of two bytes. Slashes and
    // control characters, 0x7F and 0x85 included, are dropped, not replaced.
    const Case cases[] = {
        {QStringLiteral("../a/b"), PCFilesystem::Normal, QStringLiteral("..ab.ixaraw")},
        {QStringLiteral("a\tb\nc\x7f") + QChar(0x85), PCFilesystem::Normal, QStringLiteral("abc.ixaraw")},
        {QString(255, 'x'), PCFilesystem::TimeLapse, QString(255 - 11, 'x') + QStringLiteral("_TLC.ixaraw")},
        {QString(200, e.at(0)), PCFilesystem::Normal, QString(124, e.at(0)) + QStringLiteral(".ixaraw")},
    };
    for (const Case& c : cases) {
        const QString made = PCFilesystem::Clip::fileNameFor(c.name, c.type);
        EXPECT_EQ(made, c.expected) << made.toStdString();
        EXPECT_LE(made.toUtf8().size(), 255);
    }
}

TEST(MediaModuleFormat, CapacityFiguresFromTheGeometry)
{
    struct Case
    {
        std::uint64_t sectorCount;
        std::uint32_t sectorSize;
        std::uint64_t capacity;
        std::int64_t searchBound;
        std::uint64_t freeAfterFrame10; // a table whose last clip ends at frame 10
    };
    // In the first row 967,232 sectors of 512 bytes hold 89.56 frames, so 89 count. A frame is
    // 10,800 such sectors, so ten frames leave 967,232 - 108,000 = 859,232 free. In the last row
    // ten frames need more than the 20,000 sectors there are, and the result must be 0, not a
    // wrapped unsigned number.
    const Case cases[] = {
        {1000000 - 32768, 512, 89, 86, (967232ull * 512 - 10 * 5529600) / 512},
        {995904, 4096, 737, 734, (995904ull * 4096 - 10 * 5529600) / 4096},
        {0, 0, 0, -2, 0},      // unknown geometry: every figure 0
        {20000, 512, 1, 0, 0}, // less area than ten frames: none free, and no frame to rebuild into
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sectorCount);
        const MediaModuleCapacity capacity{c.sectorCount, c.sectorSize};
        EXPECT_EQ(capacity.frameCapacity(), c.capacity);
        if (c.sectorSize > 0) {
            EXPECT_EQ(capacity.searchBound(), c.searchBound);
        }
        EXPECT_EQ(capacity.freeSectors(false, 10), c.freeAfterFrame10);
        // With true the frame given is ignored and the whole area counts as free.
        EXPECT_EQ(capacity.freeSectors(true, 10), c.sectorSize ? c.sectorCount : 0);
    }
    // The capacity is 89 frames, so nine from frame 80 end exactly at the limit and ten pass it.
    // In the last two checks first plus count wraps to 0 and to 1, which a plain sum would take as
    // in range.
    const MediaModuleCapacity disk{1000000 - 32768, 512};
    EXPECT_TRUE(disk.holds(80, 9));
    EXPECT_FALSE(disk.holds(80, 10));
    EXPECT_FALSE(disk.holds(1, ~0ull)) << "a count that wraps around is out of range";
    EXPECT_FALSE(disk.holds(~0ull, 2));
}

} // namespace
