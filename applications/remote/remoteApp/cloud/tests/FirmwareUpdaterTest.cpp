// The firmware updater from the manifest to the camera's reboot: the loopback store for the manifest and
// the image, the loopback camera's maintenance server for the upload, the silent peer for a camera that
// closes or leaves unanswered what it takes, the test bearer for being online.
#include "AwsDownload.h"
#include "CapturedLog.h"
#include "CompatibleFirmware.h"
#include "FirmwareTestSupport.h"
#include "LoopbackMaintenanceServer.h"
#include "MaintenanceClient.h"
#include "SilentPeer.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QSettings>
#include <QTcpServer>
#include <limits>

namespace {

const char kBuild[] = "201705021030";
const char kDefaultImage[] = "ixa-mk1-encrypted-core-1.5.45_201705021030.bin";

// A manifest offering build 300 of "fw/300" to every camera, its core image named image, with an optional
// digest of it.
QByteArray manifest(const QString& image = QStringLiteral("img.bin"), const QByteArray& digest = QByteArray())
{
    QByteArray digests;
    if (!digest.isEmpty())
        digests = ", \"imageSha256\": {\"normal_core\": \"" + digest + "\"}";
    return R"({"timestamp": 1, "deviceVariantConfigurations": {"notSpecified": "mk1"},
      "softwareVariantConfigurations": {"mk1": {"2.0.0": {"compatibleFirmwares": {
        "300": {"firmware_file_path": "fw/300", "releaseInfo": "notes.html",
                "imageFiles": {"normal_core": ")" +
           image.toUtf8() + "\"}" + digests + "}}}}}}";
}

class FirmwareUpdaterTest : public FirmwareTest
{
protected:
    void SetUp() override
    {
        FirmwareTest::SetUp();
        ASSERT_TRUE(server.listen());
        QSettings settings;
        settings.setValue(QStringLiteral("camera/maintenanceAddress"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("camera/maintenancePort"), server.port());
    }

    void TearDown() override
    {
        updater.reset();
        QSettings().remove(QStringLiteral("camera"));
        FirmwareTest::TearDown();
    }

    void make()
    {
        updater = makeUpdater();
        updater->maintenanceClient()->setRebootDeadline(20);
        QObject::connect(updater.get(), &FirmwareUpdater::updateStateChanged, updater.get(),
                         [this](FirmwareUpdater::FirmwareUpdateState s) {
                             if (states.isEmpty() || states.last() != s)
                                 states.append(s);
                         });
    }

    // Waits for the whole image at the camera: the request, the header and the payload.
    bool waitForUpload() const
    {
        return QTest::qWaitFor([&] { return server.uploadComplete(); }, kWaitMs);
    }

    static int requestsFor(const QByteArray& path)
    {
        int count = 0;
        for (const StoreRequest& request : CloudTestSupport::store().requests())
            count += request.path == path;
        return count;
    }

    // An updater whose every attempt is refused (the image's size does not match), so that only its retry
    // timer makes attempts after the first hand-over, and the camera to update.
    std::unique_ptr<CaptureDevice> updaterWithARefusedImage()
    {
        writeFile(dataFolder() + "img.bin", FirmwareImage::make("abc", 4));
        make();
        readManifest(*updater, manifest());
        return camera("1");
    }

    // The camera to update, once the published image is downloaded. The retry timer's interval is by
    // default far more than a connection on 127.0.0.1 takes to be made and closed, so that no attempt
    // meets the one before it still under way.
    std::unique_ptr<CaptureDevice> cameraWithADownloadedImage(const QByteArray& image, int retryIntervalMs = 100)
    {
        CloudTestSupport::store().putObject("fw/300/img.bin", image);
        make();
        updater->setRetryInterval(retryIntervalMs);
        readManifest(*updater, manifest());
        QSignalSpy downloaded(updater.get(), &FirmwareUpdater::firmwareImageDownloaded);
        auto device = camera("1");
        updater->getFirmwareImage(device.get());
        EXPECT_TRUE(downloaded.wait(kWaitMs)) << "the image was not downloaded";
        return device;
    }

    // The update's first attempt hands the camera the refused image at once; the retry timer then makes the
    // others every 5 ms.
    void startRetries(CaptureDevice& device, QSignalSpy& fileErrors)
    {
        updater->getFirmwareImage(&device);
        ASSERT_EQ(fileErrors.size(), 1);
        updater->setRetryInterval(5);
        updater->updateFirmware(&device);
    }

    // An updater that has read the manifest, with the given connectivity deadline, from a store that
    // answers the image with its headers and half of object, then nothing.
    void makeWithAStallingImage(const QByteArray& object, int deadlineMs)
    {
        StoreAnswer stall;
        stall.kind = StoreAnswer::Stall;
        CloudTestSupport::store().putObject("fw/300/img.bin", object);
        CloudTestSupport::store().setAnswer("fw/300/img.bin", stall);
        make();
        updater->setConnectivityDeadline(deadlineMs);
        readManifest(*updater, manifest());
    }

    // Points the maintenance channel at the port from its next connection on.
    static void useMaintenancePort(quint16 port)
    {
        QSettings().setValue(QStringLiteral("camera/maintenancePort"), port);
    }

    // Lets a connection that should not be made have its chance.
    void expectNoConnection()
    {
        QTest::qWait(100);
        EXPECT_EQ(server.connectionCount(), 0);
    }

    LoopbackMaintenanceServer server;
    std::unique_ptr<FirmwareUpdater> updater;
    QList<FirmwareUpdater::FirmwareUpdateState> states;
};

// --- the image file check ---

struct HeaderCase
{
    const char* name;
    int payload;
    qint64 declared;
    int extra; // bytes added (> 0) or cut (< 0) at the end of the file
    bool passes;
};

constexpr qint64 kOwn = FirmwareImage::kOwnSize;

class ImageHeaderTest : public FirmwareUpdaterTest, public ::testing::WithParamInterface<HeaderCase>
{
};

TEST_P(ImageHeaderTest, OnlyAFileOfHeaderPlusPayloadReachesTheCamera)
{
    const HeaderCase& c = GetParam();
    QByteArray image = FirmwareImage::make(FirmwareImage::randomBytes(c.payload, 3), c.declared);
    if (c.extra > 0)
        image.append(QByteArray(c.extra, 'x'));
    else
        image.chop(-c.extra);
    const QString path = writeFile(resources.filePath("chosen.bin"), image);
    make();
    QSignalSpy fileErrors(updater.get(), &FirmwareUpdater::firmwareFileError);
    updater->updateFirmwareFromFile(QUrl::fromLocalFile(path).toString());
    if (!c.passes) {
        EXPECT_EQ(fileErrors.size(), 1);
        expectNoConnection();
        return;
    }
    ASSERT_TRUE(waitForUpload());
    EXPECT_EQ(server.countOf(MaintenanceClient::MESSAGE_ID_DEVICE_FIRMWARE_UPDATE_REQUEST), 1);
    EXPECT_EQ(server.firmwareHeader(), image.left(68));
    EXPECT_EQ(server.upload(), image.mid(68));
    EXPECT_TRUE(fileErrors.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImageHeaderTest,
    ::testing::Values(HeaderCase{"Exact", 1000, kOwn, 0, true}, HeaderCase{"OneByteMore", 1000, kOwn, 1, false},
                      HeaderCase{"OneByteLess", 1000, kOwn, -1, false},
                      HeaderCase{"ShorterThanAHeader", 0, kOwn, -1, false},
                      HeaderCase{"NegativePayload", 10, -58, 0, false}, HeaderCase{"MinusOnePayload", 10, -1, 0, false},
                      HeaderCase{"PayloadThatWouldOverflow", 10, std::numeric_limits<qint64>::max() - 10, 0, false}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST_F(FirmwareUpdaterTest, AFileThatCannotBeOpenedReachesNoCameraAndEndsAtTheLastAttempt)
{
    make();
    updater->setRetryInterval(10);
    QSignalSpy fileErrors(updater.get(), &FirmwareUpdater::firmwareFileError);
    updater->updateFirmwareFromFile(resources.filePath("missing.bin"));
    EXPECT_TRUE(fileErrors.isEmpty());
    // Its attempts find nothing to read, and the last one ends the update.
    ASSERT_TRUE(fileErrors.wait(kWaitMs));
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    expectNoConnection();
    EXPECT_EQ(fileErrors.size(), 1);
}

// --- whether a camera has an update ---

struct UpdateCase
{
    const char* name;
    const char* firmware;
    const char* skipVersion;
    bool ignoreSkipVersion;
    quint32 imageFlags;
    bool cameraEncrypted;
    bool expected;
};

class DefaultImageUpdateTest : public FirmwareUpdaterTest, public ::testing::WithParamInterface<UpdateCase>
{
};

TEST_P(DefaultImageUpdateTest, ComparesTheDefaultBuildAndItsEncryption)
{
    const UpdateCase& c = GetParam();
    writeFile(resources.filePath(kDefaultImage), FirmwareImage::make("payload", kOwn, c.imageFlags));
    make();
    EXPECT_EQ(updater->defaultImageBuild(), QString::fromLatin1(kBuild));
    auto device = camera(QString::fromLatin1(c.firmware), "PC01", c.cameraEncrypted);
    device->setSkipVersion(QString::fromLatin1(c.skipVersion));
    EXPECT_EQ(updater->hasUpdates(device.get(), c.ignoreSkipVersion), c.expected);
}

constexpr quint32 kEnc = FirmwareImage::kEncryptedFlags;
constexpr quint32 kPlain = FirmwareImage::kPlainFlags;

INSTANTIATE_TEST_SUITE_P(
    Builds, DefaultImageUpdateTest,
    ::testing::Values(UpdateCase{"Equal", "201705021030", "", false, kEnc, true, false},
                      UpdateCase{"Older", "201705021029", "", false, kEnc, true, true},
                      UpdateCase{"Newer", "201705021031", "", false, kEnc, true, false},
                      UpdateCase{"Skipped", "201705021029", "201705021030", false, kEnc, true, false},
                      UpdateCase{"SkippedButIgnored", "201705021029", "201705021030", true, kEnc, true, true},
                      UpdateCase{"SkippedAnOlderOne", "201705021029", "201705021029", false, kEnc, true, true},
                      UpdateCase{"PlainImagePlainCamera", "201705021029", "", false, kPlain, false, true},
                      UpdateCase{"PlainImageEncryptedCamera", "201705021029", "", false, kPlain, true, false},
                      UpdateCase{"EncryptedImagePlainCamera", "201705021029", "", false, kEnc, false, false},
                      UpdateCase{"OneFlagBitIsEnough", "201705021029", "", false, 0x00010000u, true, true},
                      UpdateCase{"BitsAboveDoNotCount", "201705021029", "", false, 0x01000000u, true, false}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

TEST_F(FirmwareUpdaterTest, TheDefaultImageIsOfferedByItsHeaderWhateverFollowsIt)
{
    // Whether it is whole is checked when it goes to the camera; offering it needs only a whole header.
    writeFile(resources.filePath(kDefaultImage), FirmwareImage::make("payload", 99, kEnc));
    make();
    auto device = camera("201705021029", "PC01", true);
    EXPECT_TRUE(updater->hasUpdates(device.get()));
    writeFile(resources.filePath(kDefaultImage), FirmwareImage::make(QByteArray(), kOwn, kEnc).left(67));
    EXPECT_FALSE(updater->hasUpdates(device.get()));
}

TEST_F(FirmwareUpdaterTest, WithoutTheDefaultImageNothingIsOffered)
{
    make();
    auto device = camera("1");
    EXPECT_FALSE(updater->hasUpdates(device.get()));
    EXPECT_FALSE(updater->hasUpdates(nullptr));
    EXPECT_EQ(updater->getChangelog(device.get()), QString());
    writeFile(resources.filePath("whats_changed_201705021030.html"), "<p>default</p>");
    EXPECT_EQ(updater->getChangelog(device.get()), QStringLiteral("<p>default</p>"));
}

TEST_F(FirmwareUpdaterTest, ASkippedManifestBuildIsOfferedOnlyWhenSkipsAreIgnored)
{
    make();
    readManifest(*updater, manifest());
    auto device = camera("299");
    EXPECT_TRUE(updater->hasUpdates(device.get()));
    device->setSkipVersion(QStringLiteral("300"));
    EXPECT_FALSE(updater->hasUpdates(device.get()));
    EXPECT_TRUE(updater->hasUpdates(device.get(), true));
    device->setFirmware(QStringLiteral("300"));
    EXPECT_FALSE(updater->hasUpdates(device.get(), true));
}

TEST_F(FirmwareUpdaterTest, IgnoringTheLatestUpdateRemembersTheOfferedBuild)
{
    make();
    auto device = camera("1");
    updater->ignoreLastestUpdate(device.get());
    EXPECT_EQ(device->skipVersion(), QString::fromLatin1(kBuild));
    updater->ignoreLastestUpdate(nullptr);
    readManifest(*updater, manifest());
    updater->ignoreLastestUpdate(device.get());
    EXPECT_EQ(device->skipVersion(), QStringLiteral("300"));
}

// --- the road of an update ---

TEST_F(FirmwareUpdaterTest, UpdatesFromTheManifestAtStartToTheReboot)
{
    const QByteArray image = FirmwareImage::make(FirmwareImage::randomBytes(3000, 5));
    CloudTestSupport::store().putObject("firmware_manifest.json", manifest());
    CloudTestSupport::store().putObject("fw/300/img.bin", image);
    goOnline();
    make();
    updater->setRetryInterval(1000);
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::MANIFEST_DOWNLOAD);
    QSignalSpy manifestRead(updater.get(), &FirmwareUpdater::manifestDownloaded);
    ASSERT_TRUE(manifestRead.wait(kWaitMs));
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);

    auto device = camera("299");
    ASSERT_TRUE(updater->hasUpdates(device.get()));
    QSignalSpy downloaded(updater.get(), &FirmwareUpdater::firmwareImageDownloaded);
    QSignalSpy progress(updater.get(), &FirmwareUpdater::downloadProgressChanged);
    updater->getFirmwareImage(device.get());
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::FIRMWARE_DOWNLOAD);
    ASSERT_TRUE(downloaded.wait(kWaitMs));
    EXPECT_EQ(progress.last().at(0).toInt(), 100);
    EXPECT_EQ(updater->downloadProgress(), 100);
    EXPECT_EQ(server.connectionCount(), 0);
    // Kept as the program has it: the state stays at the download after it completed.
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::FIRMWARE_DOWNLOAD);

    qRegisterMetaType<CaptureDevice*>();
    QSignalSpy updated(updater.get(), &FirmwareUpdater::deviceUpdated);
    QSignalSpy totals(updater.get(), &FirmwareUpdater::totalSizeChanged);
    QSignalSpy rebooting(updater.get(), &FirmwareUpdater::deviceRebooting);
    updater->updateFirmware(device.get());
    ASSERT_TRUE(waitForUpload());
    EXPECT_EQ(server.upload(), image.mid(68));
    ASSERT_TRUE(QTest::qWaitFor([&] { return updated.size() == 1; }, kWaitMs));
    EXPECT_EQ(updated.at(0).at(0).value<CaptureDevice*>(), device.get());
    EXPECT_EQ(updater->totalSize(), 3000);
    EXPECT_EQ(totals.last().at(0).toLongLong(), 3000);
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::FIRMWARE_INSTALL);

    server.send(LoopbackMaintenanceServer::flashProgress(50, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->flashProgress() == 50; }, kWaitMs));
    server.send(LoopbackMaintenanceServer::flashProgress(100, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->updateState() == FirmwareUpdater::REBOOTING; }, kWaitMs));
    server.send(LoopbackMaintenanceServer::reboot());
    ASSERT_TRUE(rebooting.wait(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->updateState() == FirmwareUpdater::NO_DOWNLOAD; }, kWaitMs));
    EXPECT_EQ(states,
              QList<FirmwareUpdater::FirmwareUpdateState>(
                  {FirmwareUpdater::FIRMWARE_DOWNLOAD, FirmwareUpdater::FIRMWARE_UPLOAD,
                   FirmwareUpdater::FIRMWARE_INSTALL, FirmwareUpdater::REBOOTING, FirmwareUpdater::NO_DOWNLOAD}));
    EXPECT_EQ(server.countOf(MaintenanceClient::MESSAGE_ID_DEVICE_FIRMWARE_UPDATE_REQUEST), 1);
    EXPECT_EQ(requestsFor("/fw/300/img.bin"), 1);
}

TEST_F(FirmwareUpdaterTest, AnImageInTheDownloadFolderGoesToTheCameraWithoutARequest)
{
    const QByteArray image = FirmwareImage::make(FirmwareImage::randomBytes(500, 6));
    writeFile(dataFolder() + "img.bin", image);
    make();
    readManifest(*updater, manifest());
    updater->getFirmwareImage(camera("1").get());
    ASSERT_TRUE(waitForUpload());
    EXPECT_EQ(server.upload(), image.mid(68));
    // Only the release notes are asked for.
    ASSERT_TRUE(CloudTestSupport::store().waitForRequests(1, kWaitMs));
    QTest::qWait(50);
    EXPECT_EQ(CloudTestSupport::store().requestCount(), 1);
    EXPECT_EQ(requestsFor("/fw/300/img.bin"), 0);
}

TEST_F(FirmwareUpdaterTest, WithoutABuildTheDefaultImageGoesToTheCamera)
{
    const QByteArray image = FirmwareImage::make(FirmwareImage::randomBytes(400, 7));
    writeFile(resources.filePath(kDefaultImage), image);
    make();
    updater->getFirmwareImage(camera("1").get());
    ASSERT_TRUE(waitForUpload());
    EXPECT_EQ(server.upload(), image.mid(68));
}

TEST_F(FirmwareUpdaterTest, AStallingStoreEndsInATimeoutAndASecondRequestMeanwhileIsIgnored)
{
    makeWithAStallingImage("x", 300); // headers, then nothing
    QSignalSpy errors(updater.get(), &FirmwareUpdater::error);
    auto device = camera("1");
    updater->getFirmwareImage(device.get());
    ASSERT_TRUE(QTest::qWaitFor([] { return requestsFor("/fw/300/img.bin") == 1; }, kWaitMs));
    updater->getFirmwareImage(camera("2").get());
    ASSERT_TRUE(errors.wait(kWaitMs));
    EXPECT_EQ(errors.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::TimeoutError);
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_EQ(states.last(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_TRUE(log.contains(QStringLiteral("Timeout triggered, it seems we have no connectivity")));
    EXPECT_EQ(requestsFor("/fw/300/img.bin"), 1);
}

// A download that hangs is ended by a cancel or by the time-out, so that it neither reports later nor
// holds up the next update's download.
class EndedDownloadTest : public FirmwareUpdaterTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(EndedDownloadTest, AHangingDownloadEndsAndTheNextOneReachesTheComputer)
{
    const bool cancelled = GetParam();
    const QByteArray image = FirmwareImage::make(FirmwareImage::randomBytes(600, 5));
    makeWithAStallingImage(image, cancelled ? 60000 : 300);
    QSignalSpy errors(updater.get(), &FirmwareUpdater::error);
    QSignalSpy downloaded(updater.get(), &FirmwareUpdater::firmwareImageDownloaded);
    auto device = camera("1");
    updater->getFirmwareImage(device.get());
    ASSERT_TRUE(QTest::qWaitFor([] { return requestsFor("/fw/300/img.bin") == 1; }, kWaitMs));
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::FIRMWARE_DOWNLOAD);
    if (cancelled)
        updater->cancelUpdate();
    else
        ASSERT_TRUE(errors.wait(kWaitMs));
    const int errorsAtTheEnd = errors.size();

    CloudTestSupport::store().setAnswer("fw/300/img.bin", StoreAnswer());
    updater->getFirmwareImage(device.get());
    ASSERT_TRUE(downloaded.wait(kWaitMs));
    EXPECT_EQ(requestsFor("/fw/300/img.bin"), 2);
    EXPECT_EQ(errors.size(), errorsAtTheEnd) << "the ended download reports nothing";
    QFile file(dataFolder() + "img.bin");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), image);
}

INSTANTIATE_TEST_SUITE_P(Ways, EndedDownloadTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Cancelled" : "TimedOut");
                         });

// An image that fails its check is fetched again when it is asked for again (the window's Retry), so that
// a sound copy in the store reaches the camera: a corrupt image left in the download folder, or a download
// that arrived corrupt once; neither the folder's copy nor a completed download holds the next request off.
struct RefusedImageCase
{
    const char* name;
    bool corruptInTheFolder; // else the store serves it corrupt once
};

class RefusedImageTest : public FirmwareUpdaterTest, public ::testing::WithParamInterface<RefusedImageCase>
{
};

TEST_P(RefusedImageTest, IsDownloadedAgainWhenAskedForAgainAndTheSoundCopyReachesTheCamera)
{
    const RefusedImageCase c = GetParam();
    const QByteArray image = FirmwareImage::make(FirmwareImage::randomBytes(800, 12));
    const QByteArray corrupt = FirmwareImage::make(FirmwareImage::randomBytes(800, 12), 801);
    CloudTestSupport::store().putObject("fw/300/img.bin", image);
    if (c.corruptInTheFolder) {
        writeFile(dataFolder() + "img.bin", corrupt);
    } else {
        StoreAnswer once;
        once.kind = StoreAnswer::ServeBody;
        once.body = corrupt;
        once.times = 1;
        CloudTestSupport::store().setAnswer("fw/300/img.bin", once);
    }
    make();
    updater->setRetryInterval(20);
    readManifest(*updater, manifest());
    QSignalSpy fileErrors(updater.get(), &FirmwareUpdater::firmwareFileError);
    QSignalSpy downloaded(updater.get(), &FirmwareUpdater::firmwareImageDownloaded);
    auto device = camera("1");
    updater->getFirmwareImage(device.get());
    if (!c.corruptInTheFolder) {
        ASSERT_TRUE(downloaded.wait(kWaitMs));
        updater->updateFirmware(device.get());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileErrors.isEmpty(); }, kWaitMs));
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_EQ(server.connectionCount(), 0) << "the refused image went to the camera";

    const int downloads = downloaded.size();
    updater->getFirmwareImage(device.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return downloaded.size() > downloads; }, kWaitMs)) << "no new download";
    updater->updateFirmware(device.get());
    ASSERT_TRUE(waitForUpload());
    EXPECT_EQ(server.upload(), image.mid(68));
    EXPECT_EQ(requestsFor("/fw/300/img.bin"), c.corruptInTheFolder ? 1 : 2);
    QFile file(dataFolder() + "img.bin");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), image);
}

INSTANTIATE_TEST_SUITE_P(Images, RefusedImageTest,
                         ::testing::Values(RefusedImageCase{"CorruptInTheFolder", true},
                                           RefusedImageCase{"DownloadedCorruptOnce", false}),
                         [](const ::testing::TestParamInfo<RefusedImageCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FirmwareUpdaterTest, AnEmptyImageReportsZeroPercentAndFails)
{
    CloudTestSupport::store().putObject("fw/300/img.bin", QByteArray());
    make();
    readManifest(*updater, manifest());
    QSignalSpy progress(updater.get(), &FirmwareUpdater::downloadProgressChanged);
    QSignalSpy errors(updater.get(), &FirmwareUpdater::error);
    updater->getFirmwareImage(camera("1").get());
    ASSERT_TRUE(errors.wait(kWaitMs));
    ASSERT_GE(progress.size(), 2);
    for (const QList<QVariant>& value : progress)
        EXPECT_EQ(value.at(0).toInt(), 0);
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "img.bin"));
}

TEST_F(FirmwareUpdaterTest, TheRetryTimerMakesSixAttemptsAtMost)
{
    auto device = updaterWithARefusedImage();
    QSignalSpy fileErrors(updater.get(), &FirmwareUpdater::firmwareFileError);
    ASSERT_NO_FATAL_FAILURE(startRetries(*device, fileErrors));
    // The hand-over's attempt is the first of the six.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileErrors.size() == 6; }, kWaitMs));
    QTest::qWait(100); // twenty more intervals
    EXPECT_EQ(fileErrors.size(), 6);
    updater->updateFirmware(device.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileErrors.size() == 7; }, kWaitMs));
    QTest::qWait(100);
    EXPECT_EQ(fileErrors.size(), 7);
    expectNoConnection();
}

TEST_F(FirmwareUpdaterTest, CancellingStopsTheAttemptsOfTheRetryTimer)
{
    auto device = updaterWithARefusedImage();
    QSignalSpy fileErrors(updater.get(), &FirmwareUpdater::firmwareFileError);
    ASSERT_NO_FATAL_FAILURE(startRetries(*device, fileErrors));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileErrors.size() == 2; }, kWaitMs));
    updater->cancelUpdate();
    QTest::qWait(100); // twenty intervals
    EXPECT_EQ(fileErrors.size(), 2);
    // The next update gets its six attempts again.
    updater->updateFirmware(device.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileErrors.size() == 8; }, kWaitMs));
    expectNoConnection();
}

// A camera that reboots takes each connection of its maintenance channel and closes it before it has
// taken a byte of the image: each close is a failed attempt, never progress. The retry timer goes on
// until the camera takes the image, or makes its six attempts and the update ends in an error. The
// rebooting camera is the silent peer; once up, the loopback server on a port of its own.
struct ClosingCameraCase
{
    const char* name;
    int closedConnections; // -1: every one
    int attempts;
    bool takesTheImage;
};

class ClosingCameraTest : public FirmwareUpdaterTest, public ::testing::WithParamInterface<ClosingCameraCase>
{
};

TEST_P(ClosingCameraTest, EveryCloseBeforeTheImageIsAFailedAttempt)
{
    const ClosingCameraCase& c = GetParam();
    const QByteArray image = FirmwareImage::make(FirmwareImage::randomBytes(400, 12));
    auto device = cameraWithADownloadedImage(image);
    ASSERT_FALSE(HasFailure());
    QSignalSpy errors(updater.get(), &FirmwareUpdater::error);
    ASSERT_EQ(server.connectionCount(), 0);

    SilentPeer rebooting(SilentPeer::AcceptsAndCloses);
    ASSERT_TRUE(rebooting.listenLocal());
    useMaintenancePort(rebooting.port());
    // The camera is up after its closes: the next attempt reaches it.
    QObject::connect(&rebooting, &SilentPeer::connectionTaken, &rebooting, [&] {
        if (rebooting.connectionCount() == c.closedConnections)
            useMaintenancePort(server.port());
    });
    CapturedLog log;
    updater->updateFirmware(device.get());
    if (c.takesTheImage) {
        ASSERT_TRUE(waitForUpload());
        EXPECT_EQ(server.upload(), image.mid(68));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return updater->updateState() == FirmwareUpdater::FIRMWARE_INSTALL; }, kWaitMs));
    } else {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, kWaitMs))
            << rebooting.connectionCount() << " connections";
        EXPECT_EQ(errors.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::RemoteHostClosedError);
        EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
        EXPECT_EQ(states.last(), FirmwareUpdater::NO_DOWNLOAD);
        EXPECT_TRUE(log.contains(
            QStringLiteral("Firmware upload failed, the camera did not take the image: RemoteHostClosedError")))
            << log.lines().join(QLatin1Char('\n')).toStdString();
    }
    QTest::qWait(400); // four more intervals
    EXPECT_EQ(rebooting.connectionCount() + server.connectionCount(), c.attempts);
    EXPECT_EQ(server.connectionCount(), c.takesTheImage ? 1 : 0);
    EXPECT_EQ(errors.size(), c.takesTheImage ? 0 : 1);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("QIODevice::write")).isEmpty())
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cameras, ClosingCameraTest,
                         ::testing::Values(ClosingCameraCase{"ClosesEveryConnection", -1, 6, false},
                                           ClosingCameraCase{"TakesTheImageAfterThreeCloses", 3, 4, true},
                                           ClosingCameraCase{"TakesTheImageAtTheLastAttempt", 5, 6, true}),
                         [](const ::testing::TestParamInfo<ClosingCameraCase>& info) {
                             return std::string(info.param.name);
                         });

// A camera that takes each connection and then leaves the channel waiting, saying nothing or half its
// version answer: each attempt ends at the channel's deadline for the answer, on the road of a refused
// connection, and the last one ends the update in the same error. Attempts made while the one before
// still waits are refused by the busy channel and count all the same, so that with the program's limits
// (an answer may take ten retry intervals) the first attempt's deadline ends the update.
struct SilentCameraCase
{
    const char* name;
    SilentPeer::Behaviour behaviour;
    int answerDeadlineMs;
    int retryIntervalMs;
    int connections;
};

class SilentCameraTest : public FirmwareUpdaterTest, public ::testing::WithParamInterface<SilentCameraCase>
{
};

TEST_P(SilentCameraTest, EachUnansweredAttemptFailsAtTheTimeLimitAndTheLastEndsTheUpdate)
{
    const SilentCameraCase& c = GetParam();
    SilentPeer silent(c.behaviour);
    silent.setAnswer(LoopbackMaintenanceServer::versionResponse(QStringLiteral("maint-2.1")));
    ASSERT_TRUE(silent.listenLocal());
    useMaintenancePort(silent.port());
    auto device =
        cameraWithADownloadedImage(FirmwareImage::make(FirmwareImage::randomBytes(300, 14)), c.retryIntervalMs);
    ASSERT_FALSE(HasFailure());
    updater->maintenanceClient()->setAnswerDeadline(c.answerDeadlineMs);
    QSignalSpy errors(updater.get(), &FirmwareUpdater::error);

    CapturedLog log;
    updater->updateFirmware(device.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, kWaitMs))
        << silent.connectionCount() << " connections";
    EXPECT_EQ(errors.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::UnknownNetworkError);
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_EQ(states.last(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_TRUE(
        log.contains(QStringLiteral("Firmware upload failed, the camera did not take the image: UnknownNetworkError")));
    QTest::qWait(400);
    EXPECT_EQ(silent.connectionCount(), c.connections);
    EXPECT_EQ(log.lines().filter(QStringLiteral("did not answer the version request in time")).size(), c.connections)
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(silent.openConnections(), 0);
    EXPECT_EQ(updater->maintenanceClient()->currentUploadMode(), MaintenanceClient::NoUpload);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, SilentCameraTest,
    ::testing::Values(SilentCameraCase{"SaysNothing", SilentPeer::AcceptsAndNeverAnswers, 50, 100, 6},
                      SilentCameraCase{"StallsHalfwayThroughTheVersion", SilentPeer::AnswersHalfThenStalls, 50, 100, 6},
                      SilentCameraCase{"SaysNothingForLongerThanTheAttempts", SilentPeer::AcceptsAndNeverAnswers, 400,
                                       20, 1}),
    [](const ::testing::TestParamInfo<SilentCameraCase>& info) { return std::string(info.param.name); });

// Every way into an update (a download, the image already on the computer, the default image) makes the
// same counted attempts, and every end other than the camera's restart after a complete installation is
// an error the window offers Retry for: a camera that says nothing or half its version answer, one that
// goes while it installs, one that reports its installation finished and then neither restarts nor
// closes. Retry then updates the camera, which answers now. Short deadlines keep each case well under
// a second.
enum class WayIn
{
    Download,
    ImageOnTheComputer,
    DefaultImage
};

enum class Fault
{
    SilentChannel,
    HalfAnswer,
    CloseWhileFlashing,
    InstalledWithoutARestart
};

const char* const kWayNames[] = {"Download", "ImageOnTheComputer", "DefaultImage"};
const char* const kFaultNames[] = {"SilentChannel", "HalfAnswer", "CloseWhileFlashing", "InstalledWithoutARestart"};

class FailedUpdateTest : public FirmwareUpdaterTest, public ::testing::WithParamInterface<std::tuple<WayIn, Fault>>
{
};

TEST_P(FailedUpdateTest, EndsInAnErrorWithRetryWithinItsDeadlineAndRetryCompletes)
{
    const WayIn way = std::get<0>(GetParam());
    const Fault fault = std::get<1>(GetParam());
    const QByteArray image = FirmwareImage::make(FirmwareImage::randomBytes(1500, 40));
    if (way == WayIn::Download)
        CloudTestSupport::store().putObject("fw/300/img.bin", image);
    else if (way == WayIn::ImageOnTheComputer)
        writeFile(dataFolder() + "img.bin", image);
    else
        writeFile(resources.filePath(kDefaultImage), image);
    make();
    updater->setRetryInterval(50);
    MaintenanceClient* channel = updater->maintenanceClient();
    channel->setAnswerDeadline(150);
    channel->setFlashDeadline(300);
    channel->setRebootDeadline(200);
    if (way != WayIn::DefaultImage)
        readManifest(*updater, manifest());
    auto device = camera("1");
    // As the window does once the image is on the computer.
    QObject::connect(updater.get(), &FirmwareUpdater::firmwareImageDownloaded, updater.get(),
                     [&] { updater->updateFirmware(device.get()); });

    std::unique_ptr<SilentPeer> silent;
    if (fault == Fault::SilentChannel || fault == Fault::HalfAnswer) {
        silent = std::make_unique<SilentPeer>(fault == Fault::SilentChannel ? SilentPeer::AcceptsAndNeverAnswers
                                                                            : SilentPeer::AnswersHalfThenStalls);
        silent->setAnswer(LoopbackMaintenanceServer::versionResponse(QStringLiteral("maint-2.1")));
        ASSERT_TRUE(silent->listenLocal());
        useMaintenancePort(silent->port());
    }
    QSignalSpy errors(updater.get(), &FirmwareUpdater::error);
    QSignalSpy rebooting(updater.get(), &FirmwareUpdater::deviceRebooting);
    CapturedLog log;
    updater->getFirmwareImage(device.get());
    if (!silent) {
        ASSERT_TRUE(waitForUpload());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return updater->updateState() == FirmwareUpdater::FIRMWARE_INSTALL; }, kWaitMs));
        if (fault == Fault::CloseWhileFlashing) {
            server.send(LoopbackMaintenanceServer::flashProgress(30, 0));
            ASSERT_TRUE(QTest::qWaitFor([&] { return updater->flashProgress() == 30; }, kWaitMs));
            server.dropConnection();
        } else {
            server.send(LoopbackMaintenanceServer::flashProgress(100, 1));
            ASSERT_TRUE(QTest::qWaitFor([&] { return updater->updateState() == FirmwareUpdater::REBOOTING; }, kWaitMs));
        }
    }
    // Six attempts 50 ms apart and the last one's deadline, or one deadline after the image: far less
    // than this, and far less than the program's own deadlines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 3000))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    const int code = errors.at(0).at(0).toInt();
    EXPECT_TRUE(code != QNetworkReply::NoError && !(code > 200 && code < 300)) << code << ": no Retry for it";
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_EQ(states.last(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_TRUE(rebooting.isEmpty());
    if (silent) {
        // The count is spent: four more retry intervals make no attempt.
        const int connections = silent->connectionCount();
        QTest::qWait(200);
        EXPECT_EQ(silent->connectionCount(), connections);
        EXPECT_EQ(silent->openConnections(), 0);
    }
    EXPECT_EQ(errors.size(), 1);

    // Retry, against a camera that answers.
    useMaintenancePort(server.port());
    const int requests = server.countOf(MaintenanceClient::MESSAGE_ID_DEVICE_FIRMWARE_UPDATE_REQUEST);
    updater->getFirmwareImage(device.get());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return server.countOf(MaintenanceClient::MESSAGE_ID_DEVICE_FIRMWARE_UPDATE_REQUEST) > requests &&
                   server.uploadComplete();
        },
        kWaitMs));
    EXPECT_EQ(server.upload(), image.mid(68));
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->updateState() == FirmwareUpdater::FIRMWARE_INSTALL; }, kWaitMs));
    server.send(LoopbackMaintenanceServer::flashProgress(100, 1) + LoopbackMaintenanceServer::reboot());
    ASSERT_TRUE(rebooting.wait(kWaitMs));
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(requestsFor("/fw/300/img.bin"), way == WayIn::Download ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    WaysAndFaults, FailedUpdateTest,
    ::testing::Combine(::testing::Values(WayIn::Download, WayIn::ImageOnTheComputer, WayIn::DefaultImage),
                       ::testing::Values(Fault::SilentChannel, Fault::HalfAnswer, Fault::CloseWhileFlashing,
                                         Fault::InstalledWithoutARestart)),
    [](const ::testing::TestParamInfo<std::tuple<WayIn, Fault>>& info) {
        return std::string(kWayNames[int(std::get<0>(info.param))]) + "_" + kFaultNames[int(std::get<1>(info.param))];
    });

// A camera that goes after it reported its installation finished, without its reboot notice, restarts
// all the same: the window hears of the restart, and of no error.
TEST_F(FirmwareUpdaterTest, ACameraThatClosesAfterItsInstallationRestarts)
{
    auto device = cameraWithADownloadedImage(FirmwareImage::make(FirmwareImage::randomBytes(900, 41)));
    ASSERT_FALSE(HasFailure());
    QSignalSpy errors(updater.get(), &FirmwareUpdater::error);
    QSignalSpy rebooting(updater.get(), &FirmwareUpdater::deviceRebooting);
    updater->updateFirmware(device.get());
    ASSERT_TRUE(waitForUpload());
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->updateState() == FirmwareUpdater::FIRMWARE_INSTALL; }, kWaitMs));
    server.send(LoopbackMaintenanceServer::flashProgress(100, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->updateState() == FirmwareUpdater::REBOOTING; }, kWaitMs));
    server.dropConnection();
    ASSERT_TRUE(rebooting.wait(kWaitMs));
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    QTest::qWait(100);
    EXPECT_EQ(rebooting.size(), 1);
    EXPECT_TRUE(errors.isEmpty());
}

// The operator's Cancel while the channel waits on a silent camera ends the cycle and closes the channel;
// the next update reaches the camera, which now answers.
TEST_F(FirmwareUpdaterTest, CancelWhileTheCameraSaysNothingFreesTheChannelForTheNextUpdate)
{
    SilentPeer silent(SilentPeer::AcceptsAndNeverAnswers);
    ASSERT_TRUE(silent.listenLocal());
    useMaintenancePort(silent.port());
    const QByteArray image = FirmwareImage::make(FirmwareImage::randomBytes(2000, 15));
    auto device = cameraWithADownloadedImage(image);
    ASSERT_FALSE(HasFailure());
    QSignalSpy closed(&silent, &SilentPeer::connectionClosed);
    updater->updateFirmware(device.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.received().size() == 4; }, kWaitMs)); // 1101
    MaintenanceClient* channel = updater->maintenanceClient();
    EXPECT_EQ(channel->currentUploadMode(), MaintenanceClient::Firmware);

    updater->cancelUpdate();
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_EQ(channel->currentUploadMode(), MaintenanceClient::NoUpload);
    EXPECT_EQ(channel->updateStatus(), MaintenanceClient::NoUpdate);
    EXPECT_EQ(channel->connectionStatus(), QAbstractSocket::UnconnectedState);
    ASSERT_TRUE(closed.size() == 1 || closed.wait(kWaitMs));
    EXPECT_EQ(silent.openConnections(), 0);
    QTest::qWait(300); // three retry intervals: no attempt follows the cancel
    EXPECT_EQ(silent.connectionCount(), 1);

    // The operator starts again; the image is in the download folder already.
    useMaintenancePort(server.port());
    QSignalSpy rebooting(updater.get(), &FirmwareUpdater::deviceRebooting);
    updater->getFirmwareImage(device.get());
    ASSERT_TRUE(waitForUpload());
    EXPECT_EQ(server.upload(), image.mid(68));
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->updateState() == FirmwareUpdater::FIRMWARE_INSTALL; }, kWaitMs));
    server.send(LoopbackMaintenanceServer::flashProgress(100, 1) + LoopbackMaintenanceServer::reboot());
    ASSERT_TRUE(rebooting.wait(kWaitMs));
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_EQ(states.mid(states.size() - 4), QList<FirmwareUpdater::FirmwareUpdateState>(
                                                 {FirmwareUpdater::FIRMWARE_UPLOAD, FirmwareUpdater::FIRMWARE_INSTALL,
                                                  FirmwareUpdater::REBOOTING, FirmwareUpdater::NO_DOWNLOAD}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.hasClient(); }, kWaitMs));
}

// A camera that takes the image and then stops reporting its installation, its channel open: the channel
// gives the cycle up at its deadline, and the update ends in an error rather than waiting in the
// installation, where the window offers no Cancel.
TEST_F(FirmwareUpdaterTest, ACameraThatStopsReportingItsInstallationEndsTheUpdateInAnError)
{
    const QByteArray image = FirmwareImage::make(FirmwareImage::randomBytes(2000, 16));
    auto device = cameraWithADownloadedImage(image);
    ASSERT_FALSE(HasFailure());
    updater->maintenanceClient()->setFlashDeadline(200);
    QSignalSpy errors(updater.get(), &FirmwareUpdater::error);
    CapturedLog log;
    updater->updateFirmware(device.get());
    ASSERT_TRUE(waitForUpload());
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->updateState() == FirmwareUpdater::FIRMWARE_INSTALL; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, kWaitMs));
    EXPECT_EQ(errors.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::UnknownNetworkError);
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_EQ(states.last(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_TRUE(log.contains(QStringLiteral("the camera stopped reporting its installation")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.hasClient(); }, kWaitMs));
    EXPECT_EQ(errors.size(), 1);
}

// A camera whose maintenance port is not open yet refuses each connection: six failed attempts, then the
// update ends in an error rather than staying at the completed download.
TEST_F(FirmwareUpdaterTest, ARefusedMaintenanceConnectionIsAFailedAttempt)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    QSettings().setValue(QStringLiteral("camera/maintenancePort"), closed.serverPort());
    closed.close();
    auto device = cameraWithADownloadedImage(FirmwareImage::make(FirmwareImage::randomBytes(300, 13)));
    ASSERT_FALSE(HasFailure());
    QSignalSpy errors(updater.get(), &FirmwareUpdater::error);

    CapturedLog log;
    updater->updateFirmware(device.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, kWaitMs));
    EXPECT_EQ(errors.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::UnknownNetworkError);
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_EQ(states.last(), FirmwareUpdater::NO_DOWNLOAD);
    QTest::qWait(400); // four more intervals
    EXPECT_EQ(log.lines().filter(QStringLiteral("maintenance connection failed")).size(), 6)
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(FirmwareUpdaterTest, APublishedDigestMustMatchTheImage)
{
    const QByteArray image = FirmwareImage::make(FirmwareImage::randomBytes(700, 9));
    writeFile(dataFolder() + "img.bin", image);
    const QByteArray good = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex();
    QByteArray bad = good;
    bad[0] = bad[0] == 'a' ? 'b' : 'a';

    make();
    readManifest(*updater, manifest(QStringLiteral("img.bin"), bad));
    QSignalSpy fileErrors(updater.get(), &FirmwareUpdater::firmwareFileError);
    updater->getFirmwareImage(camera("1").get());
    EXPECT_EQ(fileErrors.size(), 1);
    expectNoConnection();

    make();
    readManifest(*updater, manifest(QStringLiteral("img.bin"), good.toUpper()));
    updater->getFirmwareImage(camera("1").get());
    ASSERT_TRUE(waitForUpload());
    EXPECT_EQ(server.upload(), image.mid(68));
}

TEST_F(FirmwareUpdaterTest, ADownloadedImageIsCheckedAgainstItsDigestBeforeEachAttempt)
{
    const QByteArray image = FirmwareImage::make(FirmwareImage::randomBytes(900, 10));
    CloudTestSupport::store().putObject("fw/300/img.bin", image);
    const QByteArray other = QCryptographicHash::hash("another image", QCryptographicHash::Sha256).toHex();
    make();
    updater->setRetryInterval(5);
    readManifest(*updater, manifest(QStringLiteral("img.bin"), other));
    QSignalSpy downloaded(updater.get(), &FirmwareUpdater::firmwareImageDownloaded);
    QSignalSpy fileErrors(updater.get(), &FirmwareUpdater::firmwareFileError);
    auto device = camera("1");
    updater->getFirmwareImage(device.get());
    ASSERT_TRUE(downloaded.wait(kWaitMs));
    EXPECT_TRUE(fileErrors.isEmpty());
    updater->updateFirmware(device.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileErrors.size() == 6; }, kWaitMs));
    expectNoConnection();
}

TEST_F(FirmwareUpdaterTest, ACameraThatGoesWhileItsUpdateWaitsGetsNoAttempt)
{
    auto device = cameraWithADownloadedImage(FirmwareImage::make(FirmwareImage::randomBytes(300, 11)), 5);
    ASSERT_FALSE(HasFailure());
    updater->updateFirmware(device.get());
    // The camera manager drops the camera before the first attempt.
    device.reset();
    expectNoConnection();
}

TEST_F(FirmwareUpdaterTest, AnImageNameThatLeavesTheFolderIsRefused)
{
    CloudTestSupport::store().putObject("fw/x.bin", FirmwareImage::make("abc"));
    make();
    readManifest(*updater, manifest(QStringLiteral("..%2Fx.bin")));
    QSignalSpy fileErrors(updater.get(), &FirmwareUpdater::firmwareFileError);
    QSignalSpy errors(updater.get(), &FirmwareUpdater::error);
    updater->getFirmwareImage(camera("1").get());
    EXPECT_EQ(fileErrors.size(), 1);
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    QTest::qWait(100);
    EXPECT_EQ(requestsFor("/fw/x.bin"), 0);
    EXPECT_EQ(requestsFor("/x.bin"), 0);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dataFolder() + "../x.bin"));
}

TEST_F(FirmwareUpdaterTest, AForbiddenManifestIsAskedOnceMoreAndAMissingOneLeavesTheDownloadState)
{
    CloudTestSupport::store().putObject("firmware_manifest.json", manifest());
    StoreAnswer forbidden;
    forbidden.kind = StoreAnswer::Forbidden;
    forbidden.body = "<Error><Code>AccessDenied</Code></Error>";
    forbidden.times = 1;
    CloudTestSupport::store().setAnswer("firmware_manifest.json", forbidden);
    goOnline();
    make();
    QSignalSpy manifestRead(updater.get(), &FirmwareUpdater::manifestDownloaded);
    ASSERT_TRUE(manifestRead.wait(kWaitMs));
    EXPECT_EQ(requestsFor("/firmware_manifest.json"), 2);
    EXPECT_EQ(updater->latestFirmwareFor(camera("1").get()), QStringLiteral("300"));

    // Kept as the program has it: after another error the state stays, and no image is fetched.
    updater.reset();
    CloudTestSupport::store().clear();
    make();
    ASSERT_TRUE(QTest::qWaitFor([] { return requestsFor("/firmware_manifest.json") == 1; }, kWaitMs));
    QTest::qWait(100);
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::MANIFEST_DOWNLOAD);
    EXPECT_EQ(requestsFor("/firmware_manifest.json"), 1);
    // A build in a manifest read later is not fetched while the state stays.
    readManifest(*updater, manifest());
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
}

TEST_F(FirmwareUpdaterTest, CancellingEndsIdle)
{
    make();
    QSignalSpy changed(updater.get(), &FirmwareUpdater::updateStateChanged);
    updater->cancelUpdate();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_EQ(updater->eta(), -1);
    EXPECT_EQ(updater->totalSize(), 0);
}

// --- the time left ---

struct EtaCase
{
    const char* name;
    qint64 elapsedMs;
    qint64 progress;
    qint64 total;
    qint64 baseline;
    int current;
    int expected;
};

class EtaTest : public ::testing::TestWithParam<EtaCase>
{
};

TEST_P(EtaTest, EstimatesFromTheProgressSinceTheBaseline)
{
    const EtaCase& c = GetParam();
    EXPECT_EQ(FirmwareUpdater::estimateSeconds(c.elapsedMs, c.progress, c.total, c.baseline, c.current), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, EtaTest,
                         ::testing::Values(EtaCase{"Halfway", 10000, 600, 1000, 100, -1, 8},
                                           EtaCase{"Done", 10000, 1000, 1000, 100, 5, 0},
                                           EtaCase{"TruncatesTowardZero", 3999, 2, 3, 1, -1, 3},
                                           EtaCase{"NothingSinceTheBaselineKeepsTheValue", 5000, 100, 1000, 100, 7, 7},
                                           EtaCase{"UnknownTotalKeepsTheValue", 5000, 500, 0, 100, -1, -1},
                                           // 3,600,000 ms x 3 GB needs 64 bits.
                                           EtaCase{"LargeFiles", 3600000, 1000000000, 4000000000, 0, -1, 10800},
                                           EtaCase{"BeyondSixtyFourBits", std::numeric_limits<qint64>::max() / 2, 1,
                                                   std::numeric_limits<qint64>::max(), 0, -1,
                                                   std::numeric_limits<int>::max()}),
                         [](const ::testing::TestParamInfo<EtaCase>& info) { return std::string(info.param.name); });

} // namespace
