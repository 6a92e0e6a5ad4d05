/*
 * Compares the module reader with an image written by a separate Python script. The suite runs the
 * script once and keeps the JSON manifest of what it put on the disk; each test then opens the
 * image through PCFilesystemWin and checks the header, the records, the clip bytes or the frame
 * heads against that manifest. The fake system and the manifest are static and shared by the
 * tests, and a null manifest means that the script failed. Records are parsed straight from their
 * blocks, so nothing here depends on readMetadata.
 */
#include "MediaModuleLayout.h"
#include "PCFilesystem.h"
#include "PCFilesystemRawClip.h"
#include "PCFilesystemWin.h"

#include "FakeSystem.h"
#include "FileSystemHelpers.h"
#include "SdiMetadata.h"
#include "SdiMetadataCodec.h"
#include "WmiSystem.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A module written by the independent image generator (testing/mediamodule), read through the
// back end as the service reads a disk.
class GeneratedModule : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        system = new FakeSystem;
        const std::string image = system->devicePath("sdm");
        const std::string manifestPath = system->root() + "/manifest.json";
        system->writeFile("dev/sdm", "");
        QProcess generator;
        generator.start(QStringLiteral(IXA_PYTHON3),
                        {QStringLiteral(MODULE_IMAGE_SCRIPT), QStringLiteral("basic"), QString::fromStdString(image),
                         QString::fromStdString(manifestPath)});
        // False after two minutes or when the script cannot start. Standard error is taken before
        // the check below, so that SetUp can show it.
        const bool finished = generator.waitForFinished(120000);
        generatorOutput = generator.readAllStandardError().toStdString();
        QFile file(QString::fromStdString(manifestPath));
        // Returning here leaves manifest null, and SetUp then fails each test with the script's
        // own message before anything uses the manifest.
        if (!finished || generator.exitCode() != 0 || !file.open(QIODevice::ReadOnly)) {
            return;
        }
        manifest = new QJsonObject(QJsonDocument::fromJson(file.readAll()).object());
        // A JSON number is a double, exact for whole numbers up to 2^53, while toInt would give 0
        // for a count beyond int. The disk is added only now because its sector count comes from
        // the manifest.
        const auto sectors = std::uint64_t(manifest->value("totalSectors").toDouble());
        system->addDisk({"sdm", sectors, 512, "", 0});
    }
    static void TearDownTestSuite()
    {
        delete manifest;
        delete system;
        manifest = nullptr;
        system = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(manifest, nullptr) << "the generator failed: " << generatorOutput;
        // The root is static state that outlives the test. TearDown sets it back to "/", and gtest
        // runs TearDown even when the assertion above has failed.
        WmiSystem::setRoot(system->root());
        const QString device = QString::fromStdString(system->devicePath("sdm"));
        filesystem = std::make_unique<PCFilesystem>(
            new PCFilesystemWin(device, FileSystemHelpers::openPhysicalDisk(device, RawDiskHandle::ReadOnly)), true);
    }
    void TearDown() override { WmiSystem::setRoot("/"); }

    QByteArray read(std::uint64_t position, int length) const
    {
        QByteArray bytes(length, '\0');
        // A short read leaves a shorter array, so it fails a comparison or a parse instead of
        // passing as zero bytes.
        bytes.resize(int(filesystem->backend()->read(bytes.data(), std::uint64_t(length), position)));
        return bytes;
    }

    static FakeSystem* system;
    static QJsonObject* manifest;
    static std::string generatorOutput;
    // Destroyed with the fixture object after each test, thus before TearDownTestSuite deletes the
    // fake system.
    std::unique_ptr<PCFilesystem> filesystem;
};

FakeSystem* GeneratedModule::system = nullptr;
QJsonObject* GeneratedModule::manifest = nullptr;
std::string GeneratedModule::generatorOutput;

TEST_F(GeneratedModule, RecordsMatchTheManifest)
{
    EXPECT_EQ(read(0, 9), QByteArray("PCSTORE01"));
    MediaModuleHeader header;
    ASSERT_TRUE(MediaModuleHeader::parse(read(MediaModuleLayout::HeaderOffset, MediaModuleLayout::BlockSize), header));
    const QJsonArray clips = manifest->value("clips").toArray();
    EXPECT_TRUE(header.isSound());
    // Fatal, because with a wrong count the loop would parse blocks that hold no record.
    ASSERT_EQ(header.clipCount, std::uint32_t(clips.size()));
    for (int i = 0; i < clips.size(); ++i) {
        const QJsonObject expected = clips[i].toObject();
        SCOPED_TRACE(expected.value("path").toString().toStdString());
        const PCFilesystem::RawClip clip(filesystem.get(),
                                         read(MediaModuleLayout::recordOffset(i), MediaModuleLayout::BlockSize));
        EXPECT_EQ(clip.name, expected.value("name").toString());
        EXPECT_EQ(clip.path, expected.value("path").toString());
        EXPECT_EQ(int(clip.type), expected.value("type").toInt());
        EXPECT_EQ(clip.cameraId, expected.value("cameraId").toString());
        EXPECT_EQ(clip.clipNumber, std::uint32_t(expected.value("clipNumber").toInt()));
        EXPECT_EQ(clip.firstFrame, std::uint64_t(expected.value("firstFrame").toInt()));
        EXPECT_EQ(clip.frameCount, std::uint64_t(expected.value("frameCount").toInt()));
        // Microsecond timestamps and sizes go through double because they outgrow int: at
        // 5,529,600 bytes a frame, 389 frames are enough.
        EXPECT_EQ(clip.timestamp, std::uint64_t(expected.value("timestamp").toDouble()));
        EXPECT_EQ(clip.size(), std::int64_t(expected.value("size").toDouble()));
    }
}

TEST_F(GeneratedModule, ClipContentReadInStepsHasTheManifestsDigest)
{
    const QJsonArray clips = manifest->value("clips").toArray();
    for (int i = 0; i < clips.size(); ++i) {
        const QJsonObject expected = clips[i].toObject();
        SCOPED_TRACE(expected.value("path").toString().toStdString());
        const PCFilesystem::RawClip clip(filesystem.get(),
                                         read(MediaModuleLayout::recordOffset(i), MediaModuleLayout::BlockSize));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        std::vector<char> buffer(1000000); // not a divisor of the frame size
        std::uint64_t offset = 0;
        // The steps cross frame borders: in a clip of several frames the sixth asks for bytes
        // 5,000,000 to 5,999,999, while the first frame ends at 5,529,600. A read may return less
        // than asked, so the offset moves by what came.
        while (offset < std::uint64_t(clip.size())) {
            const std::int64_t got = clip.read(buffer.data(), buffer.size(), offset);
            // A result of 0 would keep the loop running for ever, and -1 would move the offset
            // back.
            ASSERT_GT(got, 0);
            hash.addData(buffer.data(), int(got));
            offset += std::uint64_t(got);
        }
        EXPECT_EQ(offset, std::uint64_t(clip.size()));
        EXPECT_EQ(hash.result().toHex().toStdString(), expected.value("sha256").toString().toStdString());
        // RawClip::read answers -1 from the end on, where MountCallbacks::read answers 0.
        EXPECT_EQ(clip.read(buffer.data(), 10, offset), -1) << "at the end";
        EXPECT_EQ(clip.read(buffer.data(), 10, offset + 1), -1) << "past the end";
    }
}

TEST_F(GeneratedModule, EachFramesHeadNamesItsClipsCameraAndNumber)
{
    const QJsonArray clips = manifest->value("clips").toArray();
    for (const QJsonValue value : clips) {
        const QJsonObject expected = value.toObject();
        const auto first = std::uint64_t(expected.value("firstFrame").toInt());
        const auto count = std::uint64_t(expected.value("frameCount").toInt());
        for (std::uint64_t n = first; n < first + count; ++n) {
            SCOPED_TRACE(n);
            std::uint64_t offset = 0;
            // Frame n starts at 0xF00000 + n * 5529600, so frame 2 is at byte 26,787,840.
            ASSERT_TRUE(MediaModuleLayout::frameOffset(n, offset));
            QByteArray head = read(offset, MediaModuleLayout::FrameHeadBytes);
            ASSERT_EQ(head.size(), MediaModuleLayout::FrameHeadBytes);
            SdiMetadataCodec codec;
            ASSERT_EQ(codec.decodeHead(reinterpret_cast<uint32_t*>(head.data()), std::size_t(head.size()), 1920, 1080),
                      0);
            const SdiMetadata record = codec.metadata();
            const SdiMetadataBlock* block = record.block(0);
            ASSERT_NE(block, nullptr);
            const SdiDeviceBlock device = SdiDeviceBlock::version3Copy(*block);
            const QString id = MediaModuleLayout::cameraIdText(device.modelCode(), device.serialNumber());
            // A record gives ten characters of id, so the ids can be compared only if nothing was
            // padded or cut: a short id carries NULs in the manifest, and PC001234567 has eleven
            // characters here but ten in its record.
            if (expected.value("cameraId").toString().count(QChar(0)) == 0 && id.size() == 10) {
                EXPECT_EQ(id, expected.value("cameraId").toString());
            }
            EXPECT_EQ(device.streamId(), std::uint32_t(expected.value("clipNumber").toInt()));
            // The counter starts at 0 in each clip: if a clip begins at frame 100, its frame 103
            // carries 3.
            EXPECT_EQ(device.frameCounter(), std::uint32_t(n - first));
            const std::uint32_t flags = device.flags();
            EXPECT_EQ(int(PCFilesystem::RawClip::typeOfFlags(flags)),
                      block->version() >= 3 ? expected.value("type").toInt() : 0)
                << "version-2 blocks carry no flags";
            codec.close();
        }
    }
}

} // namespace
