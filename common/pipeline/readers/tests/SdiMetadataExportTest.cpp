/*
 * Checks the metadata export both ways: tickets are written to a binary file, whose bytes are then
 * compared and read back. The binary file is a 44-byte head followed by one 4580-byte record per
 * frame of camera 0; a lens text and a motion text can be written along with it. Some tickets
 * carry a whole encoded frame, others just a parsed record. The order of calls is create,
 * writeFrame for each ticket, then close, after which another exporter object can open the file
 * for reading.
 */
#include "SdiMetadataExport.h"
#include "CaptureMetadataExportHeader.h"
#include "MediaTestSupport.h"
#include "SDITicketSection.h"
#include "SdiMetadataTicketSection.h"
#include "Ticket.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

using namespace mediatest;

namespace {

// A record of the given device model and serial, two camera blocks and, with motion, one motion block.
SdiMetadata record(uint32_t model, uint32_t serial, bool motion = false)
{
    SdiMetadata r;
    r.clear();
    SdiDeviceBlock device = SdiDeviceBlock::create();
    device.setU32(4, model);
    device.setU32(8, serial);
    r.appendBlock(device);
    // Of the values set here only the one at 32 differs by camera: 0.5, 30.5 and 60.5, which come
    // back as the yaw in the lens lines. Those at 36, 40 and 44 come back as pitch, roll and the
    // first position value.
    for (int camera = 0; camera < 3; ++camera) {
        SdiCameraBlock block = SdiCameraBlock::create(camera);
        block.setF32(32, 30.0f * float(camera) + 0.5f);
        block.setF32(36, -12.25f);
        block.setF32(40, 90.0f);
        block.setF32(44, 0.032f);
        r.appendBlock(block);
    }
    if (motion) {
        SdiMetadataBlock block;
        block.setHeader(13, SdiMetadataBlock::TypeMotion, 1);
        // These come back in the motion line: 8 as the timestamp, 28 as pitch, 30 as roll and 32
        // as heading. With 65000 the pitch passes the 16-bit limit once its offset is added, so
        // the wrap-around is tested too.
        block.setI64(8, 123456789012345LL);
        block.setU16(28, 65000);
        block.setU16(30, 1440);
        block.setU16(32, 2880);
        r.appendBlock(block);
    }
    return r;
}

// A live frame's ticket: the frame as the camera sent it, opened, and its parsed section.
Ticket liveTicket(const SdiMetadata& r, int frame, int camera)
{
    Ticket t;
    t.frameNumber = frame;
    t.sourceId = camera;
    // The section holds the frame's bytes together with the codec opened on them, so both stay
    // with the ticket. The checks below are EXPECT and not ASSERT, because a fatal assertion
    // returns without a value and this function must return a ticket.
    auto sdi = std::make_shared<SDITicketSection>();
    sdi->frame = SdiMetadataCodec::encodeFrame(r, {});
    sdi->codec = QSharedPointer<SdiMetadataCodec>::create();
    EXPECT_EQ(sdi->codec->openMetadataOnly(reinterpret_cast<uint32_t*>(sdi->frame.data()),
                                           std::size_t(sdi->frame.size()), SdiMetadataCodec::frameWidth,
                                           SdiMetadataCodec::frameHeight),
              0);
    t.addSection(sdi);
    QString error;
    t.addSection(sdi->parseMetadata(t, error));
    EXPECT_TRUE(error.isEmpty());
    return t;
}

// A ticket carrying only a parsed section that holds its own record.
Ticket parsedTicket(const SdiMetadata& r, int frame, int camera = 0)
{
    Ticket t;
    t.frameNumber = frame;
    t.sourceId = camera;
    auto section = std::make_shared<SdiMetadataTicketSection>();
    // The section gets its own copy of the record before parse runs on it, so the parsed ticket
    // does not lean on the caller's r.
    section->ownedRecord = QSharedPointer<SdiMetadata>::create(r);
    EXPECT_EQ(section->parse(*section->ownedRecord, t), QString());
    t.addSection(section);
    return t;
}

QByteArray bytesOf(const SdiMetadata& r)
{
    // Takes the object's raw memory, which is the form the export stores, so comparisons cover the
    // whole record and not just the blocks that were filled in.
    return QByteArray(reinterpret_cast<const char*>(&r), int(sizeof(r)));
}

struct Export : ::testing::Test
{
    QByteArray fileBytes(const char* name) const
    {
        QFile file(folder.path(QString::fromUtf8(name)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    QStringList lines(const char* name) const
    {
        QString text = QString::fromUtf8(fileBytes(name));
        QStringList all = text.split(QLatin1Char('\n'));
        // Two ended lines split into three pieces, the last one empty. That piece is checked and
        // then removed, so that callers count real lines.
        EXPECT_EQ(all.last(), QString()) << "every line ends with a line end";
        all.removeLast();
        return all;
    }
    QByteArray path(const char* name) const { return folder.bytes(QString::fromUtf8(name)); }
    // Record k of an export file's bytes.
    static QByteArray recordAt(const QByteArray& file, int k) { return file.mid(44 + 4580 * k, 4580); }

    TempFolder folder;
    SdiMetadataExport exporter;
};

TEST_F(Export, WritesOneRecordPerFrameOfTheFirstCamera)
{
    ASSERT_EQ(exporter.create(path("out/take.metadata"), 8, 30, 1, nullptr), QString()) << "the folder is made";
    const SdiMetadata records[3] = {record(2, 11), record(2, 12), record(2, 13)};
    for (int f = 0; f < 3; ++f) {
        ASSERT_EQ(exporter.writeFrame(liveTicket(records[f], f, 0)), QString());
        ASSERT_EQ(exporter.writeFrame(liveTicket(records[f], f, 1)), QString()) << "other cameras add no record";
    }
    EXPECT_EQ(exporter.readFrame(Ticket()).error, QStringLiteral("File not opened for reading."));
    ASSERT_EQ(exporter.close(), QString());
    const QByteArray bytes = fileBytes("out/take.metadata");
    ASSERT_EQ(bytes.size(), 44 + 3 * 4580);
    // create is not told the number of frames, so the 3 in the file's head must come from the
    // frames written afterwards; the six tickets count as three because camera 1 adds nothing.
    CaptureMetadataExportHeader header;
    header.cameraCount = 8;
    header.rateNumerator = 30;
    header.rateDenominator = 1;
    header.frameCount = 3;
    EXPECT_EQ(bytes.left(44), header.bytes());
    EXPECT_EQ(bytes.left(30), QByteArray("SorvantaCaptureMetadataExport", 30));
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(recordAt(bytes, f), bytesOf(records[f])) << f;
    }

    SdiMetadataExport reader;
    ASSERT_EQ(reader.open(folder.path("out/take.metadata")), QString());
    EXPECT_TRUE(reader.isOpenForReading());
    EXPECT_EQ(reader.frameCount, 3u);
    Ticket t;
    // Out of order, so each read has to find its own place: record f starts at 44 + 4580 * f,
    // which is 9204 for frame 2.
    for (int f : {2, 0, 1}) {
        t.frameNumber = f;
        const SdiMetadataExport::ReadRecord read = reader.readFrame(t);
        ASSERT_TRUE(read.record) << f;
        EXPECT_EQ(bytesOf(*read.record), bytesOf(records[f]));
    }
    for (int f : {3, -1}) {
        t.frameNumber = f;
        const SdiMetadataExport::ReadRecord read = reader.readFrame(t);
        EXPECT_FALSE(read.record);
        EXPECT_EQ(read.error, QStringLiteral("Frame %1 is not among the 3 frames of file %2")
                                  .arg(f)
                                  .arg(folder.path("out/take.metadata")));
    }
    EXPECT_EQ(reader.writeFrame(liveTicket(records[0], 0, 0)),
              QStringLiteral("Metadata export file was not opened for writing."));
}

TEST_F(Export, BackFillsFramesWrittenBeforeTheFirstRealRecord)
{
    ASSERT_EQ(exporter.create(path("fill.metadata"), 1, 30, 1, nullptr), QString());
    // The exporter does not take a record with model 0 and serial 0 as a real one.
    const SdiMetadata placeholder = record(0, 0);
    const SdiMetadata first = record(2, 21);
    const SdiMetadata second = record(1, 22);
    // Frames 0 and 1 come before any real record and are filled with the first one, which arrives
    // with frame 2. Later gaps repeat the last real record: frame 3 takes that of frame 2, and
    // frame 5 that of frame 4. No frame is left out, so record k still belongs to frame k.
    const Ticket sequence[] = {parsedTicket(placeholder, 0), parsedTicket(placeholder, 1),
                               parsedTicket(first, 2),       parsedTicket(placeholder, 3),
                               parsedTicket(second, 4),      parsedTicket(placeholder, 5)};
    for (const Ticket& t : sequence) {
        ASSERT_EQ(exporter.writeFrame(t), QString()) << t.frameNumber;
    }
    ASSERT_EQ(exporter.close(), QString());
    const QByteArray bytes = fileBytes("fill.metadata");
    ASSERT_EQ(bytes.size(), 44 + 6 * 4580);
    // The frame count is the last four bytes of the head, low byte first.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 40), 6u);
    const SdiMetadata* expected[] = {&first, &first, &first, &first, &second, &second};
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(recordAt(bytes, f), bytesOf(*expected[f])) << f;
    }
}

TEST_F(Export, RefusesAFirstFrameWithoutAnyMetadata)
{
    ASSERT_EQ(exporter.create(path("none.metadata"), 1, 30, 1, nullptr), QString());
    // A ticket without any section offers no record, not even a placeholder to be filled in later,
    // so the write fails and the file keeps just its head.
    Ticket bare;
    bare.frameNumber = 0;
    bare.sourceId = 0;
    EXPECT_EQ(exporter.writeFrame(bare), QStringLiteral("Coud not read the first frame. Cannot proceed."));
    ASSERT_EQ(exporter.close(), QString());
    EXPECT_EQ(fileBytes("none.metadata").size(), 44);
}

TEST_F(Export, WritesLensLinesOncePerCameraAndTheRateAsGiven)
{
    // The text is the quotient and not the pair as given: 30000 / 1001 = 29.97003 is written as
    // 29.97, and 60 / 2 as 30.
    const struct
    {
        uint32_t numerator, denominator;
        const char* fps;
    } rates[] = {{30000, 1001, "fps=29.97"}, {30, 1, "fps=30"}, {60, 2, "fps=30"}, {24000, 1001, "fps=23.976"}};
    for (const auto& rate : rates) {
        SdiMetadataExport text;
        // Without a path for the binary file only the lens text is written. Each rate uses the
        // same name, and finding four lines every time shows that the old text is replaced, not
        // extended.
        ASSERT_EQ(text.create(nullptr, 8, rate.numerator, rate.denominator, path("lens.txt")), QString());
        ASSERT_EQ(text.close(), QString());
        const QStringList got = lines("lens.txt");
        ASSERT_EQ(got.size(), 4);
        EXPECT_TRUE(got[0].startsWith(QStringLiteral("# generated "))) << got[0].toStdString();
        EXPECT_EQ(got[1], QStringLiteral("system=IXA"));
        EXPECT_EQ(got[2], QStringLiteral("version=1"));
        EXPECT_EQ(got[3], QString::fromUtf8(rate.fps));
    }

    ASSERT_EQ(exporter.create(path("lens.metadata"), 8, 30, 1, path("lens.txt")), QString());
    const SdiMetadata r = record(2, 5);
    // Cameras 0 and 2 come twice each, but the expected text has one set of eight lines for each
    // of them. The text counts cameras from 1, so they appear as lens.1 and lens.3.
    for (int f = 0; f < 2; ++f) {
        for (int camera : {0, 2}) {
            ASSERT_EQ(exporter.writeFrame(liveTicket(r, f, camera)), QString());
        }
    }
    Ticket missing = liveTicket(r, 2, 1);
    // A missing frame is accepted without an error but yields no lens lines, although its section
    // holds a full record: no lens.2 is expected below.
    missing.frameMissing = true;
    ASSERT_EQ(exporter.writeFrame(missing), QString());
    ASSERT_EQ(exporter.close(), QString());
    const QStringList got = lines("lens.txt");
    const QStringList expected = {
        "lens.1.center=1024,1024",       "lens.1.focal=590.909,590.909",
        "lens.1.distortion=0.001,0,0,0", "lens.1.yaw=0.5",
        "lens.1.pitch=-12.25",           "lens.1.roll=90",
        "lens.1.position=0.032,0,0",     "lens.1.fieldofview=195",
        "lens.3.center=1024,1024",       "lens.3.focal=590.909,590.909",
        "lens.3.distortion=0.001,0,0,0", "lens.3.yaw=60.5",
        "lens.3.pitch=-12.25",           "lens.3.roll=90",
        "lens.3.position=0.032,0,0",     "lens.3.fieldofview=195",
    };
    EXPECT_EQ(got.mid(4), expected);
    EXPECT_EQ(fileBytes("lens.metadata").size(), 44 + 2 * 4580) << "records of camera 0 only";
}

TEST_F(Export, WritesMotionLinesOfCameraZeroBesideTheExport)
{
    // The last nine characters, the length of .metadata, are cut off whatever they are. The name
    // a.metadat has just nine, so nothing remains and the answer is empty; ab.metadat has ten and
    // keeps its a.
    EXPECT_EQ(SdiMetadataExport::motionPath(QStringLiteral("/c/take.metadata")),
              QStringLiteral("/c/take_motionmetadata.txt"));
    EXPECT_EQ(SdiMetadataExport::motionPath(QStringLiteral("a.metadat")), QString());
    EXPECT_EQ(SdiMetadataExport::motionPath(QStringLiteral("ab.metadat")), QStringLiteral("a_motionmetadata.txt"));

    exporter.setMotionMetadata(true);
    EXPECT_TRUE(exporter.motionMetadata());
    ASSERT_EQ(exporter.create(path("take.metadata"), 8, 30, 1, nullptr), QString());
    const SdiMetadata r = record(2, 5, true);
    // The motion line starts with the ticket's own frame number, 7, although this is the first
    // frame written.
    ASSERT_EQ(exporter.writeFrame(liveTicket(r, 7, 0)), QString());
    ASSERT_EQ(exporter.writeFrame(liveTicket(r, 7, 1)), QString()) << "camera 1 has no motion lines";
    ASSERT_EQ(exporter.close(), QString());
    const QStringList got = lines("take_motionmetadata.txt");
    ASSERT_EQ(got.size(), 5);
    EXPECT_TRUE(got[0].startsWith(QStringLiteral("# Motiondata generated ")));
    EXPECT_EQ(got.mid(1, 3),
              (QStringList{"# system=IXA", "# version=1", "# format=framenumber,roll,pitch,heading,timestamp"}));
    // roll (1440 + 1440) / 2880, pitch ((65000 + 2880) mod 65536) / 5760, heading 2880 / 5760.
    EXPECT_EQ(got[4], QStringLiteral("7,1,0.406944,0.5,123456789012345"));
}

TEST_F(Export, ChecksTheHeadOfAFileItReads)
{
    // The QFile closes when the lambda returns, so the bytes are written out before a reader opens
    // the file.
    const auto writeFile = [this](const char* name, const QByteArray& bytes) {
        QFile file(folder.path(QString::fromUtf8(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return folder.path(QString::fromUtf8(name));
    };
    CaptureMetadataExportHeader good;
    good.cameraCount = 8;
    good.rateNumerator = 30;
    good.rateDenominator = 1;
    good.frameCount = 1;
    const QByteArray head = good.bytes();
    const auto changed = [&head](int offset, char value) {
        QByteArray bytes = head;
        bytes[offset] = value;
        return bytes;
    };
    // Byte 30 holds the version, 31 the camera count and 40 the start of the frame count. The good
    // values are small enough to fit in one byte, so a single zero makes the whole field 0. The
    // cut at 42 leaves two of the frame count's four bytes.
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* error;
    } rows[] = {
        {"short", head.left(20), "Failed to read magic string from file %1"},
        {"magic", changed(3, 'x'), "Bad magic string from file %1"},
        {"version", changed(30, 1), "Unsupported version number from file %1: 1"},
        {"cameras", changed(31, 0), "Invalid camera count from file %1"},
        {"rate", changed(36, 0), "Invalid frame rate from file %1"},
        {"count", changed(40, 0), "Invalid frame count from file %1"},
        {"cut", head.left(42), "Failed to read frame count from file %1"},
    };
    for (const auto& row : rows) {
        const QString file = writeFile(row.name, row.bytes);
        SdiMetadataExport reader;
        EXPECT_EQ(reader.open(file), QString::fromUtf8(row.error).arg(file)) << row.name;
        EXPECT_EQ(reader.readFrame(Ticket()).error, QStringLiteral("File not opened for reading.")) << row.name;
    }
    SdiMetadataExport reader;
    EXPECT_EQ(reader.open(folder.path("absent")),
              QStringLiteral("Failed to open file %1 for reading.").arg(folder.path("absent")));
    // A head that promises a record the file does not hold.
    const QString truncated = writeFile("truncated", head + QByteArray(100, 0));
    // Opening looks at the head alone, so one promised frame with only 100 bytes behind it is
    // accepted; the shortage shows when readFrame wants 4580.
    ASSERT_EQ(reader.open(truncated), QString());
    Ticket t;
    t.frameNumber = 0;
    EXPECT_TRUE(reader.readFrame(t).error.startsWith(
        QStringLiteral("Failed to read metadata from file %1 for frame 0: ").arg(truncated)));
}

} // namespace
