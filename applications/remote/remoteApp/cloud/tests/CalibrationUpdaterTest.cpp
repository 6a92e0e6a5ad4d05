// The calibration updater with the camera manager connected to the loopback camera: which package is
// offered to the active camera, and the push through the loopback maintenance server, or to the silent
// peer for a camera that takes the connection and says nothing.
#include "CalibrationUpdater.h"
#include "CalibrationDownloader.h"
#include "CalibrationPackage.h"
#include "CameraManagerFixture.h"
#include "LoopbackMaintenanceServer.h"
#include "Runtime.h"
#include "SilentPeer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>

namespace {

// The serial is the first key to a package: the file name carries it, and the tests expect the
// connected loopback camera to report the same one.
const QString kSerial = QStringLiteral("PC01000042");
// The stamp is hexadecimal text, so "00000010" is the number 0x10 (16): a camera at 0x0f is behind
// it, a camera at 0x10 is level with it, and the push request carries 0x10.
const QString kStamp = QStringLiteral("00000010");

class CalibrationUpdaterTest : public CameraManagerFixture
{
protected:
    // The home folder and Qt's test mode are set before the base suite starts, so that whatever
    // the base looks up already resolves to the temporary folder. The static directory lives until
    // the process ends, across all suites that use this fixture.
    static void SetUpTestSuite()
    {
        // The calibration folder of this process alone.
        static QTemporaryDir home;
        qputenv("HOME", QFile::encodeName(home.path()));
        QStandardPaths::setTestModeEnabled(true);
        CameraManagerFixture::SetUpTestSuite();
    }

    void SetUp() override
    {
        CameraManagerFixture::SetUp();
        // Tests of one process share the folder, so a package left by an earlier test would
        // otherwise be found by the next one. It is made again at once because writePackage()
        // writes straight into it.
        QDir folder(Runtime::calibrationDirectory());
        folder.removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        ASSERT_TRUE(server.listen());
        // The port is read only after listen() has succeeded, and it is in the settings before a
        // test makes its updater, so the first maintenance connection already goes to the loopback
        // server.
        QSettings settings;
        settings.setValue(QStringLiteral("camera/maintenanceAddress"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("camera/maintenancePort"), server.port());
    }

    void TearDown() override
    {
        // The updater was given a bare pointer to the manager, so it goes before the base fixture
        // takes its own objects down.
        updater.reset();
        CameraManagerFixture::TearDown();
    }

    // A version-7 package of the camera in the calibration folder, with release notes; its bytes.
    static QByteArray writePackage(int version = 7)
    {
        CalibrationPackage package;
        package.addSensorIds({{0, 0xA0A0}});
        package.addSensorMember(0xA0A0, QStringLiteral("meta.dat"), "other = {}");
        const QString folder = QDir(Runtime::calibrationDirectory()).path();
        const QString name = CalibrationPackage::fileName(version, kSerial, kStamp);
        const QString path = package.writeInto(folder, name);
        // The notes take the package's name with its last four characters replaced by ".txt", so
        // the two files differ only in their ending; getReleaseNote() is expected to find them by
        // the camera's serial.
        QFile notes(folder + QLatin1Char('/') + name.chopped(4) + QStringLiteral(".txt"));
        // A fatal ASSERT needs a function that returns void, so this one can only record the
        // failure and go on.
        EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("what changed");
        QFile file(path);
        // A package that cannot be read back gives empty bytes, so a test that compares an upload
        // with them should first check that they are not empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The manager with the camera connected, and an updater over the process-wide downloader.
    CaptureDevice* connectWithUpdater(uint minVersion = 2, uint maxVersion = 7)
    {
        CaptureDevice* device = connectCamera(20);
        // Without a camera no updater is made and the member stays null, so callers must assert on
        // the returned device before they use the updater.
        if (!device)
            return nullptr;
        device->setMinSupportedCalibration(minVersion);
        device->setMaxSupportedCalibration(maxVersion);
        makeUpdater();
        return device;
    }

    // Points the maintenance channel at the port from its next connection on.
    static void useMaintenancePort(quint16 port)
    {
        QSettings().setValue(QStringLiteral("camera/maintenancePort"), port);
    }

    // A push of the package to the camera, which the loopback server answers, to the installation report.
    void expectAPushToRun(const QByteArray& bytes)
    {
        // The asserts below leave only this helper, not the test that calls it; callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop there too. The spy is made here, so failures of an
        // earlier push are not counted.
        QSignalSpy failed(updater.get(), &CalibrationUpdater::calibrationUpdateFailed);
        updater->pushCalibrationToDevice(kSerial);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.uploadComplete(); }, kCameraWaitMs));
        EXPECT_EQ(server.upload(), bytes);
        // The server's report comes only after the updater has reached 100, so the upload is over
        // on both sides before the installation is announced.
        ASSERT_TRUE(QTest::qWaitFor([&] { return updater->uploadProgress() == 100; }, kCameraWaitMs));
        server.send(LoopbackMaintenanceServer::flashProgress(0, 3)); // installed
        // The status is read after the client has left the server: a finished push must end in
        // NoUpdate, where a failed one stays in Error.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.hasClient(); }, kCameraWaitMs));
        EXPECT_EQ(updater->maintenanceClient()->updateStatus(), MaintenanceClient::NoUpdate);
        EXPECT_TRUE(failed.isEmpty());
    }

    void makeUpdater()
    {
        // The manager must exist by now, connected or not, since its pointer is taken here. The
        // downloader is the process-wide one and is not owned by the updater.
        updater = std::make_unique<CalibrationUpdater>(CalibrationDownloader::instance(), manager.get());
        updater->maintenanceClient()->setRebootDeadline(20);
    }

    // Members are destroyed in reverse order, so even without TearDown() the updater would go
    // before the server it talks to.
    LoopbackMaintenanceServer server;
    std::unique_ptr<CalibrationUpdater> updater;
};

TEST_F(CalibrationUpdaterTest, OffersANewerPackageInsideTheActiveCamerasRange)
{
    writePackage();
    CaptureDevice* device = connectWithUpdater();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(manager->activeCaptureDevice(), device);
    EXPECT_EQ(device->cameraSerial(), kSerial);
    // The package's stamp must be greater than the camera's: 0x10 against 0x10 is no update, 0x10
    // against 0x0f is one.
    EXPECT_FALSE(updater->updateAvailable(kSerial, 0x10));
    EXPECT_TRUE(updater->updateAvailable(kSerial, 0x0f));
    // Both ends of the range are inclusive. Version 7 fits 2 to 7, is above a maximum of 6, and is
    // below a minimum of 8; the maximum goes back to 7 first so that the minimum alone decides the
    // last case.
    device->setMaxSupportedCalibration(6);
    EXPECT_FALSE(updater->updateAvailable(kSerial, 0x0f));
    device->setMaxSupportedCalibration(7);
    device->setMinSupportedCalibration(8);
    EXPECT_FALSE(updater->updateAvailable(kSerial, 0x0f));
    EXPECT_FALSE(updater->updateAvailable(QStringLiteral("PC09999999"), 0));
    // The range still excludes version 7 here, so the notes are given whether or not the package
    // is offered.
    EXPECT_EQ(updater->getReleaseNote(kSerial), QStringLiteral("what changed"));
    EXPECT_EQ(updater->getReleaseNote(QStringLiteral("PC09999999")), QString());
}

TEST_F(CalibrationUpdaterTest, WithoutAnActiveCameraNothingIsOffered)
{
    writePackage();
    makeManager();
    makeUpdater();
    // Stamp 0 is older than the package's 0x10, so the stamp cannot be the reason for the refusal;
    // the absent active camera is.
    ASSERT_EQ(manager->activeCaptureDevice(), nullptr);
    EXPECT_FALSE(updater->updateAvailable(kSerial, 0));
}

TEST_F(CalibrationUpdaterTest, PushesThePackageWithItsRecordAndReportsProgressOnlyOnChanges)
{
    const QByteArray bytes = writePackage();
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_NE(connectWithUpdater(), nullptr);
    QSignalSpy started(updater.get(), &CalibrationUpdater::uploadStarted);
    QSignalSpy failed(updater.get(), &CalibrationUpdater::calibrationUpdateFailed);
    QSignalSpy progress(updater.get(), &CalibrationUpdater::uploadProgressChanged);
    QSignalSpy updated(updater.get(), &CalibrationUpdater::calibrationUpdated);
    updater->pushCalibrationToDevice(kSerial);
    // Nothing has run the event loop since the push, so the start must be announced from within
    // the call itself.
    EXPECT_EQ(started.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.uploadComplete(); }, kCameraWaitMs));
    EXPECT_EQ(server.countOf(MaintenanceClient::MESSAGE_ID_DEVICE_CALIBRATION_UPDATE_REQUEST), 1);
    const QByteArray request = server.calibrationRequest();
    // The big-endian record adds up to 84 bytes: version at 0, stamp at 4, four bytes at 8 that
    // are not checked here, the serial padded with zeros to 64 at 12, and the 8-byte package size
    // at 76.
    ASSERT_EQ(request.size(), 84);
    EXPECT_EQ(qFromBigEndian<quint32>(request.constData()), 7u);
    EXPECT_EQ(qFromBigEndian<quint32>(request.constData() + 4), 0x10u);
    EXPECT_EQ(request.mid(12, 64), kSerial.toLatin1() + QByteArray(64 - kSerial.size(), '\0'));
    EXPECT_EQ(qFromBigEndian<qint64>(request.constData() + 76), bytes.size());
    EXPECT_EQ(server.upload(), bytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->uploadProgress() == 100; }, kCameraWaitMs));
    server.send(LoopbackMaintenanceServer::flashProgress(0, 3)); // installed
    // Once the installation is reported the progress falls back to 0, so the spy holds at least
    // the changes to 100 and to 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updater->uploadProgress() == 0; }, kCameraWaitMs));
    ASSERT_GE(progress.size(), 2);
    // Each reported value is compared with the one before it; two equal neighbours would mean a
    // signal without a change.
    for (int i = 1; i < progress.size(); ++i)
        EXPECT_NE(progress.at(i).at(0).toUInt(), progress.at(i - 1).at(0).toUInt()) << i;
    EXPECT_TRUE(failed.isEmpty());
    // The manager's signal is raised by hand to show that the updater passes it on. A count of
    // exactly 1 also shows that the push did not announce the calibration as updated by itself.
    emit manager->calibrationUpdated();
    EXPECT_EQ(updated.size(), 1);
}

TEST_F(CalibrationUpdaterTest, AfterTheQuitHasDeletedTheDownloaderAndTheManagerNothingIsOfferedOrSent)
{
    writePackage();
    ASSERT_NE(connectWithUpdater(), nullptr);
    ASSERT_TRUE(updater->updateAvailable(kSerial, 0));
    // The quit deletes both; the updater stays until the program goes, and the documents may still ask it.
    delete CalibrationDownloader::instance();
    EXPECT_FALSE(updater->updateAvailable(kSerial, 0));
    // The notes file is still in the folder; the answer is empty because the downloader that would
    // find it is gone.
    EXPECT_EQ(updater->getReleaseNote(kSerial), QString());
    manager.reset();
    EXPECT_FALSE(updater->updateAvailable(kSerial, 0));
    QSignalSpy started(updater.get(), &CalibrationUpdater::uploadStarted);
    QSignalSpy failed(updater.get(), &CalibrationUpdater::calibrationUpdateFailed);
    updater->pushCalibrationToDevice(kSerial);
    // Even with nothing left to send, a push reports its start and its failure before it returns,
    // so a listener that reacted to the start also sees an end.
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(failed.size(), 1);
    // The event loop runs for a while so that a connection opened late would still be counted.
    QTest::qWait(100);
    EXPECT_EQ(server.connectionCount(), 0);
}

// The name becomes part of the test's name, and the flag says whether a package for kSerial is
// written before the push.
struct RefusedPushCase
{
    const char* name;
    const char* deviceId;
    bool package;
};

class RefusedPushTest : public CalibrationUpdaterTest, public ::testing::WithParamInterface<RefusedPushCase>
{
};

TEST_P(RefusedPushTest, StartsAndFailsWithoutSendingAnything)
{
    const RefusedPushCase& c = GetParam();
    if (c.package)
        writePackage();
    ASSERT_NE(connectWithUpdater(), nullptr);
    QSignalSpy started(updater.get(), &CalibrationUpdater::uploadStarted);
    QSignalSpy failed(updater.get(), &CalibrationUpdater::calibrationUpdateFailed);
    // Two spies can count their signals but not show which came first, so both signals append to
    // one list. Exactly {1, 2} means one start, then one failure, both before the push returned.
    QList<int> order;
    QObject::connect(updater.get(), &CalibrationUpdater::uploadStarted, [&] { order.append(1); });
    QObject::connect(updater.get(), &CalibrationUpdater::calibrationUpdateFailed, [&] { order.append(2); });
    updater->pushCalibrationToDevice(QString::fromLatin1(c.deviceId));
    EXPECT_EQ(order, QList<int>({1, 2}));
    QTest::qWait(100);
    EXPECT_EQ(server.connectionCount(), 0);
}

// In AnotherCamera the folder holds a package, but for the serial ending in 42 while 43 is asked
// for; in NoRecord the serial is right and the folder is empty.
INSTANTIATE_TEST_SUITE_P(Pushes, RefusedPushTest,
                         ::testing::Values(RefusedPushCase{"AnotherCamera", "PC01000043", true},
                                           RefusedPushCase{"NoRecord", "PC01000042", false},
                                           RefusedPushCase{"NoDevice", "", true}),
                         [](const ::testing::TestParamInfo<RefusedPushCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(CalibrationUpdaterTest, ARefusedRequestFailsTheUpdate)
{
    writePackage();
    ASSERT_NE(connectWithUpdater(), nullptr);
    // With result 0 the server turns the request down, so the push must end before any byte of the
    // package is sent.
    server.setCalibrationResult(0);
    QSignalSpy failed(updater.get(), &CalibrationUpdater::calibrationUpdateFailed);
    updater->pushCalibrationToDevice(kSerial);
    ASSERT_TRUE(failed.wait(kCameraWaitMs));
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(server.upload().isEmpty());
    // Cancelling outside an upload changes nothing.
    updater->cancelUpdate();
    // The error of the refused push must outlast the cancel; a cancel that reset the state would
    // show NoUpdate here.
    EXPECT_EQ(updater->maintenanceClient()->updateStatus(), MaintenanceClient::Error);
}

// A camera that takes the maintenance connection and then says nothing, or half its version answer: the
// push fails at the channel's time limit for the answer, as a refused one does, and Cancel meanwhile
// ends it; either way the channel closes and the next push runs.
class SilentCameraPushTest : public CalibrationUpdaterTest, public ::testing::WithParamInterface<SilentPeer::Behaviour>
{
protected:
    void SetUp() override
    {
        // The base SetUp() writes the port of the answering server, so the silent peer's port has
        // to be written after it.
        CalibrationUpdaterTest::SetUp();
        silent = std::make_unique<SilentPeer>(GetParam());
        silent->setAnswer(LoopbackMaintenanceServer::versionResponse(QStringLiteral("maint-2.1")));
        ASSERT_TRUE(silent->listenLocal());
        useMaintenancePort(silent->port());
    }

    // Pushes the package to the silent camera and waits until it has the version request.
    void pushToTheSilentCamera()
    {
        updater->pushCalibrationToDevice(kSerial);
        // The request is four bytes long, and nothing may follow it while the version answer is
        // outstanding, hence the exact size.
        ASSERT_TRUE(QTest::qWaitFor([&] { return silent->received().size() == 4; }, kCameraWaitMs)); // 1101
        EXPECT_EQ(updater->maintenanceClient()->currentUploadMode(), MaintenanceClient::Calibration);
    }

    void expectTheChannelClosed()
    {
        // The client's own state must be settled by the time this is called, while the peer learns
        // of the close only through the event loop and is waited for.
        MaintenanceClient* channel = updater->maintenanceClient();
        EXPECT_EQ(channel->currentUploadMode(), MaintenanceClient::NoUpload);
        EXPECT_EQ(channel->connectionStatus(), QAbstractSocket::UnconnectedState);
        EXPECT_TRUE(QTest::qWaitFor([&] { return silent->openConnections() == 0; }, kCameraWaitMs));
    }

    std::unique_ptr<SilentPeer> silent;
};

TEST_P(SilentCameraPushTest, FailsAtTheTimeLimitForTheAnswer)
{
    const QByteArray bytes = writePackage();
    ASSERT_NE(connectWithUpdater(), nullptr);
    // The limit is shortened before the push, so that it already holds for the wait on the version
    // answer.
    updater->maintenanceClient()->setAnswerDeadline(200);
    QSignalSpy failed(updater.get(), &CalibrationUpdater::calibrationUpdateFailed);
    ASSERT_NO_FATAL_FAILURE(pushToTheSilentCamera());
    EXPECT_TRUE(failed.isEmpty());
    ASSERT_TRUE(failed.wait(kCameraWaitMs));
    EXPECT_EQ(updater->maintenanceClient()->updateStatus(), MaintenanceClient::Error);
    expectTheChannelClosed();
    // Counted again after the close, to show that closing the channel does not report the same
    // failure a second time.
    EXPECT_EQ(failed.size(), 1);

    // The same updater then pushes to the answering server, which shows that the failed attempt
    // left nothing behind that blocks the next one.
    useMaintenancePort(server.port());
    ASSERT_NO_FATAL_FAILURE(expectAPushToRun(bytes));
}

TEST_P(SilentCameraPushTest, CancelEndsTheWaitAndTheNextPushRuns)
{
    const QByteArray bytes = writePackage();
    ASSERT_NE(connectWithUpdater(), nullptr);
    QSignalSpy failed(updater.get(), &CalibrationUpdater::calibrationUpdateFailed);
    ASSERT_NO_FATAL_FAILURE(pushToTheSilentCamera());
    updater->cancelUpdate();
    // A cancel is not a failure: the status returns to NoUpdate at once, where the time limit
    // leaves Error, and no failure signal is sent.
    EXPECT_EQ(updater->maintenanceClient()->updateStatus(), MaintenanceClient::NoUpdate);
    expectTheChannelClosed();
    EXPECT_TRUE(failed.isEmpty());

    useMaintenancePort(server.port());
    ASSERT_NO_FATAL_FAILURE(expectAPushToRun(bytes));
}

INSTANTIATE_TEST_SUITE_P(Cameras, SilentCameraPushTest,
                         ::testing::Values(SilentPeer::AcceptsAndNeverAnswers, SilentPeer::AnswersHalfThenStalls),
                         [](const ::testing::TestParamInfo<SilentPeer::Behaviour>& info) {
                             // The suffix must be unique within the suite and made of letters and
                             // digits, so the two behaviours are spelled out instead of numbered.
                             return std::string(info.param == SilentPeer::AcceptsAndNeverAnswers
                                                    ? "SaysNothing"
                                                    : "StallsHalfwayThroughTheVersion");
                         });

} // namespace
