#include "PCFilesystem.h"
#include "PCFilesystemClip.h"
#include "PCFilesystemRawClip.h"
#include "PCFilesystemWin.h"

#include "FakeSystem.h"
#include "FileSystemHelpers.h"
#include "WmiSystem.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cctype>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<std::uint64_t, std::uint64_t>; // first frame, frame count

// A damaged or odd module written by the independent image generator, and what loading it
// through the back end must give: without repair, with repair, and the clips then listed.
struct TableCase
{
    const char* name;
    const char* description;
    PCFilesystem::MetadataStatus withoutRepair;
    PCFilesystem::MetadataStatus withRepair;
    std::vector<Span> clips;
    // Whether the table a rebuild writes verifies at the next mount.
    bool rebuiltTableVerifies = true;
};

// Clip A: frames 0 to 2 of camera PC00000123, clip 7; clip B: frames 3 and 4 of camera PC01004711.
#define IXA_CLIP_A(extra)                                                                                              \
    "{\"name\":\"a\",\"cameraType\":1,\"cameraNumber\":123,\"clipNumber\":7,\"firstFrame\":0,\"frameCount\":3,"        \
    "\"timestamp\":1500000000000000,\"flags\":0" extra "}"
#define IXA_CLIP_B(extra)                                                                                              \
    "{\"name\":\"b\",\"cameraType\":2,\"cameraNumber\":4711,\"clipNumber\":8,\"firstFrame\":3,\"frameCount\":2,"       \
    "\"timestamp\":1500000100000000,\"flags\":0" extra "}"
#define IXA_DISK "\"diskBytes\":83132416," // 16 MiB and 12 frames: a search bound of frame 9

const TableCase tableCases[] = {
    {"guards differ",
     "{" IXA_DISK "\"header\":{\"firstGuard\":1,\"lastGuard\":2},\"clips\":[" IXA_CLIP_A("") "," IXA_CLIP_B("") "]}",
     PCFilesystem::ErrorsInMetadata,
     PCFilesystem::ErrorsFixed,
     {{0, 3}, {3, 2}}},
    {"count 7168",
     "{" IXA_DISK "\"header\":{\"count\":7168},\"clips\":[" IXA_CLIP_A("") "," IXA_CLIP_B("") "]}",
     PCFilesystem::ErrorsInMetadata,
     PCFilesystem::ErrorsFixed,
     {{0, 3}, {3, 2}}},
    {"a record whose last frame is the next clip's",
     "{" IXA_DISK "\"clips\":[" IXA_CLIP_A(",\"frameCount\":4") "," IXA_CLIP_B(",\"record\":false") "]}",
     PCFilesystem::ErrorsInMetadata,
     PCFilesystem::ErrorsFixed,
     {{0, 3}, {3, 2}}},
    {"frame 0 undecodable",
     "{" IXA_DISK
     "\"clips\":[" IXA_CLIP_A("") "," IXA_CLIP_B("") "],\"damage\":[{\"frame\":0,\"kind\":\"undecodable\"}]}",
     PCFilesystem::ErrorsInMetadata,
     PCFilesystem::ErrorsFixed,
     {}},
    {"a newer recording over an older one",
     "{" IXA_DISK "\"header\":{\"firstGuard\":1,\"lastGuard\":2},\"clips\":["
     "{\"name\":\"new\",\"cameraType\":1,\"cameraNumber\":123,\"clipNumber\":9,\"firstFrame\":0,\"frameCount\":2,"
     "\"timestamp\":1500000900000000,\"flags\":0,\"record\":false},"
     "{\"name\":\"old\",\"cameraType\":1,\"cameraNumber\":123,\"clipNumber\":3,\"firstFrame\":2,\"frameCount\":3,"
     "\"timestamp\":1500000000000000,\"flags\":0,\"record\":false}]}",
     PCFilesystem::ErrorsInMetadata,
     PCFilesystem::ErrorsFixed,
     {{0, 2}}},
    {"a record past the disk's end",
     "{" IXA_DISK "\"clips\":[" IXA_CLIP_A("") "," IXA_CLIP_B(",\"firstFrame\":1000,\"frames\":false") "]}",
     PCFilesystem::ErrorsInMetadata,
     PCFilesystem::ErrorsFixed,
     {{0, 1}}},
    {"correctable bit errors in frame heads",
     "{" IXA_DISK "\"clips\":[" IXA_CLIP_A("") "],\"damage\":[{\"frame\":0,\"kind\":\"headBitErrors\"},"
                                               "{\"frame\":2,\"kind\":\"headBitErrors\"}]}",
     PCFilesystem::MetadataOk,
     PCFilesystem::MetadataOk,
     {{0, 3}}},
    {"the magic inside a frame",
     "{" IXA_DISK "\"clips\":[" IXA_CLIP_A("") "],\"damage\":[{\"frame\":1,\"kind\":\"magicInside\"}]}",
     PCFilesystem::MetadataOk,
     PCFilesystem::MetadataOk,
     {{0, 3}}},
    // A record keeps ten characters of the camera id: an eleven-character one never matches its
    // frames, so its module is rebuilt at every mount.
    {"an eleven character camera id",
     "{" IXA_DISK "\"clips\":[" IXA_CLIP_A(",\"cameraNumber\":1234567") "]}",
     PCFilesystem::ErrorsInMetadata,
     PCFilesystem::ErrorsFixed,
     {{0, 1}},
     false},
    {"an empty table over recorded frames",
     "{" IXA_DISK "\"clips\":[" IXA_CLIP_A(",\"record\":false") "]}",
     PCFilesystem::MetadataOk,
     PCFilesystem::MetadataOk,
     {}},
    // A take stopped before its first frame, between takes the camera numbered alike: the frames
    // before and at its first frame are its own, so the table is sound and nothing is rebuilt.
    {"a zero-frame record among others",
     "{" IXA_DISK
     "\"clips\":[" IXA_CLIP_A("") "," IXA_CLIP_A(",\"name\":\"z\",\"firstFrame\":3,\"frameCount\":0") "," IXA_CLIP_A(
         ",\"name\":\"c\",\"firstFrame\":3,\"timestamp\":1500000200000000") "]}",
     PCFilesystem::MetadataOk,
     PCFilesystem::MetadataOk,
     {{0, 3}, {3, 0}, {3, 3}}},
    // The frame before frame 0 does not exist: that record has nothing to be checked against.
    {"a zero-frame record at frame 0",
     "{" IXA_DISK "\"clips\":[" IXA_CLIP_A("") "," IXA_CLIP_A(",\"name\":\"z\",\"firstFrame\":0,\"frameCount\":0,"
                                                              "\"frames\":false") "," IXA_CLIP_B("") "]}",
     PCFilesystem::ErrorsInMetadata,
     PCFilesystem::ErrorsFixed,
     {{0, 3}, {3, 2}}},
    {"a frame count that wraps past the first frame",
     "{" IXA_DISK
     "\"clips\":[" IXA_CLIP_A("") "," IXA_CLIP_B(",\"frameCount\":18446744073709551613,\"frames\":false") "]}",
     PCFilesystem::ErrorsInMetadata,
     PCFilesystem::ErrorsFixed,
     {{0, 1}}},
    {"a first frame that wraps with its count",
     "{" IXA_DISK "\"clips\":[" IXA_CLIP_A("") "," IXA_CLIP_B(",\"firstFrame\":18446744073709551615,\"frameCount\":1,"
                                                              "\"frames\":false") "]}",
     PCFilesystem::ErrorsInMetadata,
     PCFilesystem::ErrorsFixed,
     {{0, 1}}},
};

#undef IXA_CLIP_A
#undef IXA_CLIP_B
#undef IXA_DISK

class GeneratedModuleTable : public ::testing::TestWithParam<TableCase>
{
protected:
    void SetUp() override
    {
        image = system.devicePath("sdm");
        system.writeFile("dev/sdm", "");
        system.writeFile("description.json", GetParam().description);
        const std::string manifestPath = system.root() + "/manifest.json";
        QProcess generator;
        generator.start(QStringLiteral(IXA_PYTHON3),
                        {QStringLiteral(MODULE_IMAGE_SCRIPT),
                         QString::fromStdString(system.root() + "/description.json"), QString::fromStdString(image),
                         QString::fromStdString(manifestPath)});
        ASSERT_TRUE(generator.waitForFinished(120000));
        ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
        QFile file(QString::fromStdString(manifestPath));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        manifest = QJsonDocument::fromJson(file.readAll()).object();
        system.addDisk({"sdm", std::uint64_t(manifest.value("totalSectors").toDouble()), 512, "", 0});
        WmiSystem::setRoot(system.root());
    }
    void TearDown() override { WmiSystem::setRoot("/"); }

    std::unique_ptr<PCFilesystem> open() const
    {
        const QString device = QString::fromStdString(image);
        return std::make_unique<PCFilesystem>(new PCFilesystemWin(device, FileSystemHelpers::openPhysicalDisk(device)),
                                              true);
    }

    // The disk's first 16 MiB: the magic and the whole table, all that loading may write.
    QByteArray tableDigest() const
    {
        QFile file(QString::fromStdString(image));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QCryptographicHash::hash(file.read(0x1000000), QCryptographicHash::Sha256);
    }

    static std::vector<Span> spans(const PCFilesystem& filesystem)
    {
        std::vector<Span> out;
        for (const PCFilesystem::Clip* clip : filesystem.clips()) {
            const auto* raw = static_cast<const PCFilesystem::RawClip*>(clip);
            out.emplace_back(raw->firstFrame, raw->frameCount);
        }
        return out;
    }

    FakeSystem system;
    std::string image;
    QJsonObject manifest;
};

TEST_P(GeneratedModuleTable, LoadsVerifiesAndRebuildsAsTheFramesSay)
{
    const TableCase& c = GetParam();
    const QByteArray before = tableDigest();
    {
        auto filesystem = open();
        EXPECT_TRUE(filesystem->checkMagic());
        EXPECT_EQ(filesystem->readMetadata(false, PCFilesystem::NormalVerification), c.withoutRepair);
        if (c.withoutRepair == PCFilesystem::MetadataOk) {
            EXPECT_EQ(spans(*filesystem), c.clips);
        } else {
            EXPECT_TRUE(filesystem->clips().empty());
        }
    }
    EXPECT_EQ(tableDigest(), before) << "loading without repair writes nothing";

    auto filesystem = open();
    ASSERT_EQ(filesystem->readMetadata(true, PCFilesystem::NormalVerification), c.withRepair);
    EXPECT_EQ(spans(*filesystem), c.clips);
    if (c.withRepair == PCFilesystem::MetadataOk) {
        EXPECT_EQ(tableDigest(), before) << "a sound table is not rewritten";
        // Sound at every level: no record is refused, nothing is rebuilt.
        for (const int level : {PCFilesystem::FastVerification, PCFilesystem::FullVerification}) {
            auto again = open();
            EXPECT_EQ(again->readMetadata(true, level), PCFilesystem::MetadataOk) << level;
            EXPECT_EQ(spans(*again), c.clips) << level;
        }
        EXPECT_EQ(tableDigest(), before) << "no level rewrites a sound table";
        // The clips' content is the frames as the disk holds them, damage and all.
        for (const QJsonValue value : manifest.value("clips").toArray()) {
            const QJsonObject expected = value.toObject();
            const PCFilesystem::Clip* clip = filesystem->findClip(expected.value("path").toString());
            if (!expected.value("record").toBool()) {
                EXPECT_EQ(clip, nullptr);
                continue;
            }
            ASSERT_NE(clip, nullptr) << expected.value("path").toString().toStdString();
            QByteArray content(int(clip->size()), '\0');
            // An empty clip has no byte at offset 0: the read says so, and the content is empty.
            ASSERT_EQ(clip->read(content.data(), std::uint64_t(content.size()), 0),
                      clip->size() == 0 ? -1 : clip->size());
            EXPECT_EQ(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex().toStdString(),
                      expected.value("sha256").toString().toStdString());
        }
        return;
    }
    // The rebuilt table is on the disk: a later mount loads it as it is.
    auto remounted = open();
    if (!c.rebuiltTableVerifies) {
        EXPECT_EQ(remounted->readMetadata(false, PCFilesystem::NormalVerification), PCFilesystem::ErrorsInMetadata);
        return;
    }
    EXPECT_EQ(remounted->readMetadata(false, PCFilesystem::NormalVerification), PCFilesystem::MetadataOk);
    EXPECT_EQ(spans(*remounted), c.clips);
}

INSTANTIATE_TEST_SUITE_P(DamagedAndOddModules, GeneratedModuleTable, ::testing::ValuesIn(tableCases),
                         [](const ::testing::TestParamInfo<TableCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     name += *p;
                                 }
                             }
                             return name;
                         });

} // namespace
