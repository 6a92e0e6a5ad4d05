// The maintenance client against the loopback camera's maintenance server on 127.0.0.1, and against
// the silent peer for a camera that takes the connection and then says nothing.
#include "MaintenanceClient.h"
#include "CameraWireWriter.h"
#include "CapturedLog.h"
#include "FirmwareImage.h"
#include "LoopbackMaintenanceServer.h"
#include "Runtime.h"
#include "SilentPeer.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 5000;

QByteArray randomBytes(int size, quint32 seed)
{
    return FirmwareImage::randomBytes(size, seed);
}

QByteArray firmwareImage(const QByteArray& payload, qint64 declaredPayload = -1)
{
    return declaredPayload < 0 ? FirmwareImage::make(payload) : FirmwareImage::make(payload, declaredPayload);
}

class MaintenanceClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Settings and the calibration store of this process alone.
        static QTemporaryDir settingsDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QStandardPaths::setTestModeEnabled(true);
    }

    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        QSettings settings;
        settings.clear();
        settings.setValue(QStringLiteral("camera/maintenanceAddress"), QStringLiteral("127.0.0.1"));
        settings.setValue(QStringLiteral("camera/maintenancePort"), server.port());
        client = std::make_unique<MaintenanceClient>();
        client->setRebootDeadline(20);
        QObject::connect(client.get(), &MaintenanceClient::updateStatusChanged, client.get(),
                         [this](MaintenanceClient::updateState s) { states.append(s); });
        ASSERT_TRUE(QDir().mkpath(Runtime::calibrationDirectory()));
    }

    void TearDown() override
    {
        client.reset();
        QSettings().clear();
    }

    QString writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QString storeFile(const QString& name, const QByteArray& bytes)
    {
        return writeFile(QDir(Runtime::calibrationDirectory()).filePath(name), bytes);
    }

    bool waitForState(MaintenanceClient::updateState state)
    {
        return QTest::qWaitFor([&] { return client->updateStatus() == state; }, kWaitMs);
    }

    bool waitForRequest(quint32 id, int count = 1)
    {
        return QTest::qWaitFor([&] { return server.countOf(id) >= count; }, kWaitMs);
    }

    // Points the client at the port from its next connection on.
    static void usePort(quint16 port) { QSettings().setValue(QStringLiteral("camera/maintenancePort"), port); }

    // The client holds no cycle and no connection: a new one may start.
    void expectFree()
    {
        EXPECT_EQ(client->currentUploadMode(), MaintenanceClient::NoUpload);
        EXPECT_EQ(client->connectionStatus(), QAbstractSocket::UnconnectedState);
        EXPECT_EQ(client->getUploadSize(), 0);
    }

    QTemporaryDir files;
    LoopbackMaintenanceServer server;
    std::unique_ptr<MaintenanceClient> client;
    QList<MaintenanceClient::updateState> states;
};

} // namespace

TEST_F(MaintenanceClientTest, FirmwareCycleUploadsThePayloadAndFollowsTheReboot)
{
    // Three chunks: two whole ones and a short last one.
    const QByteArray payload = randomBytes(2 * MaintenanceClient::kChunkSize + 1234, 1);
    const QByteArray image = firmwareImage(payload);
    const QString path = writeFile(files.filePath(QStringLiteral("fw.img")), image);
    QSignalSpy complete(client.get(), &MaintenanceClient::fileSendComplete);
    ASSERT_TRUE(client->firmwareUpgrade(QUrl::fromLocalFile(path).toString()));
    ASSERT_TRUE(waitForState(MaintenanceClient::Flashing));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.uploadComplete(); }, kWaitMs));
    EXPECT_EQ(server.requestIds(), (QList<quint32>{1101, 1102}));
    EXPECT_EQ(server.firmwareHeader(), image.left(68));
    EXPECT_TRUE(server.upload() == payload);
    EXPECT_EQ(complete.size(), 1);
    EXPECT_EQ(client->deviceVersion(), QStringLiteral("maint-2.1"));
    EXPECT_EQ(client->getUploadSentCount(), payload.size());
    EXPECT_EQ(client->uploadProgress(), 100);
    EXPECT_EQ(client->currentUploadMode(), MaintenanceClient::NoUpload);

    // Flashing: progress, an ignored status, then the reboot report and the end of the cycle.
    server.send(LoopbackMaintenanceServer::flashProgress(57, 0) + LoopbackMaintenanceServer::flashProgress(80, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->flashProgress() == 57; }, kWaitMs));
    client->cancelUpdate(); // nothing while flashing
    EXPECT_EQ(client->updateStatus(), MaintenanceClient::Flashing);
    QSignalSpy rebooting(client.get(), &MaintenanceClient::deviceRebooting);
    server.send(LoopbackMaintenanceServer::flashProgress(100, 1));
    ASSERT_TRUE(waitForState(MaintenanceClient::Booting));
    server.send(LoopbackMaintenanceServer::reboot());
    ASSERT_TRUE(waitForState(MaintenanceClient::NoUpdate));
    EXPECT_EQ(rebooting.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.hasClient(); }, kWaitMs));
    EXPECT_EQ(client->flashProgress(), 0);
    EXPECT_EQ(states.mid(0, 4),
              (QList<MaintenanceClient::updateState>{MaintenanceClient::Uploading, MaintenanceClient::Flashing,
                                                     MaintenanceClient::Booting, MaintenanceClient::NoUpdate}));
}

TEST_F(MaintenanceClientTest, CalibrationCycleSendsItsRecordAndTheStoreFile)
{
    const QByteArray package = randomBytes(70000, 2);
    storeFile(QStringLiteral("dev_calib_PC01000042v3_1600000000_a.zip"), package);
    const QString longId = QString(70, QLatin1Char('c'));
    // Only the last component of the name counts, written with either separator.
    ASSERT_TRUE(client->calibrationUpdate(QStringLiteral("C:\\elsewhere/deep\\dev_calib_PC01000042v3_1600000000_a.zip"),
                                          longId, 3, 1600000000u));
    ASSERT_TRUE(waitForState(MaintenanceClient::Flashing));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.uploadComplete(); }, kWaitMs));
    const QByteArray expected = CameraWireWriter()
                                    .u32(3)
                                    .u32(1600000000u)
                                    .zeros(4)
                                    .raw(QByteArray(63, 'c'))
                                    .zeros(1)
                                    .i64(package.size())
                                    .bytes();
    EXPECT_EQ(server.calibrationRequest().toHex().toStdString(), expected.toHex().toStdString());
    EXPECT_TRUE(server.upload() == package);
    server.send(LoopbackMaintenanceServer::flashProgress(0, 3));
    ASSERT_TRUE(waitForState(MaintenanceClient::NoUpdate));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.hasClient(); }, kWaitMs));
}

TEST_F(MaintenanceClientTest, NamesThatLeaveNoFileOfTheStoreAreRefused)
{
    for (const char* name : {"", ".", "..", "store/..", "folder\\", "a\\.."}) {
        EXPECT_FALSE(client->calibrationUpdate(QString::fromLatin1(name), QStringLiteral("id"), 1, 2)) << name;
    }
    EXPECT_EQ(server.connectionCount(), 0);
    // A climbing path still names a file of the store only.
    const QByteArray package = randomBytes(100, 3);
    storeFile(QStringLiteral("evil.zip"), package);
    ASSERT_TRUE(client->calibrationUpdate(QStringLiteral("../../evil.zip"), QStringLiteral("id"), 1, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.uploadComplete(); }, kWaitMs));
    EXPECT_TRUE(server.upload() == package);
}

struct RefusalCase
{
    const char* name;
    bool firmware;
};

class RefusedRequestTest : public MaintenanceClientTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(RefusedRequestTest, EndsTheCycleInErrorAndFreesTheClient)
{
    server.setFirmwareResult(0);
    server.setCalibrationResult(2);
    const QString image = writeFile(files.filePath(QStringLiteral("fw.img")), firmwareImage(randomBytes(1000, 4)));
    // Named after the case: the cases of this file run side by side over one store.
    const QString package = QStringLiteral("refused-%1.zip").arg(QString::fromLatin1(GetParam().name));
    storeFile(package, randomBytes(1000, 5));
    if (GetParam().firmware)
        ASSERT_TRUE(client->firmwareUpgrade(image));
    else
        ASSERT_TRUE(client->calibrationUpdate(package, QStringLiteral("id"), 1, 2));
    ASSERT_TRUE(waitForState(MaintenanceClient::Error));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.hasClient(); }, kWaitMs));
    EXPECT_EQ(client->updateStatus(), MaintenanceClient::Error);
    EXPECT_TRUE(server.upload().isEmpty());

    // Free for the next cycle, which the camera now accepts.
    server.setFirmwareResult(1);
    ASSERT_TRUE(client->firmwareUpgrade(image));
    ASSERT_TRUE(waitForState(MaintenanceClient::Flashing));
}

INSTANTIATE_TEST_SUITE_P(Requests, RefusedRequestTest,
                         ::testing::Values(RefusalCase{"Firmware", true}, RefusalCase{"Calibration", false}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(MaintenanceClientTest, FileThatShrinksDuringTheUploadEndsTheCycleInError)
{
    // Beyond what the file's read buffer may hold already when the request goes out.
    const QByteArray payload = randomBytes(2 * MaintenanceClient::kChunkSize, 6);
    const QString image = writeFile(files.filePath(QStringLiteral("short.img")), firmwareImage(payload));
    server.setAnswerUpdateRequests(false);
    ASSERT_TRUE(client->firmwareUpgrade(image));
    ASSERT_TRUE(waitForRequest(1102));
    constexpr int kLeft = 100000;
    ASSERT_TRUE(QFile::resize(image, 68 + kLeft));
    server.send(LoopbackMaintenanceServer::updateResponse(2102, 1));
    ASSERT_TRUE(waitForState(MaintenanceClient::Error));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.upload().size() == kLeft; }, kWaitMs));
    EXPECT_TRUE(server.upload() == payload.left(kLeft));
    EXPECT_EQ(client->currentUploadMode(), MaintenanceClient::NoUpload);
    EXPECT_TRUE(client->firmwareUpgrade(image)); // not busy
}

struct ImageFileCase
{
    const char* name;
    int payload;
    qint64 declared;
};

class ImageFileTest : public MaintenanceClientTest, public ::testing::WithParamInterface<ImageFileCase>
{
};

TEST_P(ImageFileTest, AnImageThatIsNotItsHeaderPlusPayloadNeverReachesTheCamera)
{
    const ImageFileCase& c = GetParam();
    const QByteArray bytes =
        c.payload < 0 ? QByteArray(67, 'h') : FirmwareImage::make(randomBytes(c.payload, 13), c.declared);
    const QString image = writeFile(files.filePath(QStringLiteral("%1.img").arg(QString::fromLatin1(c.name))), bytes);
    ASSERT_TRUE(client->firmwareUpgrade(image));
    ASSERT_TRUE(waitForState(MaintenanceClient::Error));
    EXPECT_EQ(server.requestIds(), QList<quint32>{1101});
    EXPECT_TRUE(server.upload().isEmpty());
    EXPECT_EQ(client->getUploadSize(), 0);
    EXPECT_EQ(client->currentUploadMode(), MaintenanceClient::NoUpload);

    // Free for the next cycle, with a whole image.
    const QByteArray payload = randomBytes(300, 14);
    ASSERT_TRUE(client->firmwareUpgrade(writeFile(image, firmwareImage(payload))));
    ASSERT_TRUE(waitForState(MaintenanceClient::Flashing));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.uploadComplete(); }, kWaitMs));
    EXPECT_TRUE(server.upload() == payload);
}

INSTANTIATE_TEST_SUITE_P(Files, ImageFileTest,
                         ::testing::Values(ImageFileCase{"ShorterThanAHeader", -1, 0},
                                           ImageFileCase{"PayloadSizeTooBig", 1000, 1001},
                                           ImageFileCase{"PayloadSizeTooSmall", 1000, 999},
                                           ImageFileCase{"NegativePayloadSize", 1000, -5}),
                         [](const ::testing::TestParamInfo<ImageFileCase>& info) { return info.param.name; });

// An image that cannot be read when the camera asks for it (gone since it was chosen, or no file) fails
// the cycle before a request reaches the camera, and frees the client.
class UnreadableImageTest : public MaintenanceClientTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(UnreadableImageTest, FailsTheCycle)
{
    const bool directory = GetParam();
    const QString path = files.filePath(QStringLiteral("unreadable.img"));
    if (directory) {
        ASSERT_TRUE(QDir().mkpath(path));
    }
    CapturedLog log;
    ASSERT_TRUE(client->firmwareUpgrade(path));
    ASSERT_TRUE(waitForState(MaintenanceClient::Error));
    EXPECT_TRUE(log.contains(QStringLiteral("the firmware image cannot be read")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(server.requestIds(), QList<quint32>{1101});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.hasClient(); }, kWaitMs));
    expectFree();
    ASSERT_TRUE(QDir(path).removeRecursively() || !directory);
    const QByteArray payload = randomBytes(200, 32);
    ASSERT_TRUE(client->firmwareUpgrade(writeFile(path, firmwareImage(payload))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.uploadComplete(); }, kWaitMs));
    EXPECT_TRUE(server.upload() == payload);
}

INSTANTIATE_TEST_SUITE_P(Images, UnreadableImageTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ADirectory" : "Gone");
                         });

TEST_F(MaintenanceClientTest, ConnectionNotMadeInTimeEndsTheCycleInError)
{
    // A listening socket that never accepts, its accept queue full: the kernel drops the connection
    // requests that follow, so a connection to it is never made. Connections are added one at a time
    // until one of them stays unmade, which shows the queue full: two racing ones could both be made.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    bool full = false;
    for (int i = 0; i < 8 && !full; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, ntohs(address.sin_port));
        full = !fillers.back()->waitForConnected(200);
    }
    ASSERT_TRUE(full) << "every connection to the full accept queue was made";
    usePort(ntohs(address.sin_port));
    // Only the connection's deadline may end the cycle within the wait: the answer's is left long.
    client->setConnectDeadline(300);
    QSignalSpy connected(client.get(), &MaintenanceClient::connectionStatusChanged);
    const QString image = writeFile(files.filePath(QStringLiteral("fw.img")), firmwareImage(randomBytes(10, 7)));
    CapturedLog log;
    ASSERT_TRUE(client->firmwareUpgrade(image));
    const bool failed = waitForState(MaintenanceClient::Error);
    ::close(listener);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(log.contains(QStringLiteral("maintenance connection not made in time")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(connected.isEmpty());
    expectFree();
}

TEST_F(MaintenanceClientTest, RefusedConnectionEndsTheCycleInError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    QSettings().setValue(QStringLiteral("camera/maintenancePort"), closed.serverPort());
    closed.close();
    const QString image = writeFile(files.filePath(QStringLiteral("fw.img")), firmwareImage(randomBytes(10, 8)));
    ASSERT_TRUE(client->firmwareUpgrade(image));
    ASSERT_TRUE(waitForState(MaintenanceClient::Error));
}

TEST_F(MaintenanceClientTest, SplitAnswerIsHandledWhenCompleteWithTheMessageBehindIt)
{
    server.setAnswerUpdateRequests(false);
    const QByteArray payload = randomBytes(3000, 9);
    const QString image = writeFile(files.filePath(QStringLiteral("fw.img")), firmwareImage(payload));
    ASSERT_TRUE(client->firmwareUpgrade(image));
    ASSERT_TRUE(waitForRequest(1102));
    QSignalSpy delivered(&server, &LoopbackMaintenanceServer::piecesDelivered);
    // The identifier alone, most of the body, then its end with a whole 3102 in the same segment.
    server.sendInPieces(
        LoopbackMaintenanceServer::updateResponse(2102, 1) + LoopbackMaintenanceServer::flashProgress(33, 0), {4, 30});
    ASSERT_TRUE(delivered.wait(kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.uploadComplete(); }, kWaitMs));
    EXPECT_EQ(client->flashProgress(), 33);
    EXPECT_TRUE(server.upload() == payload);
}

TEST_F(MaintenanceClientTest, BusyWhileUploadingNotWhileFlashingAndALateVersionSendsNothing)
{
    const QString image = writeFile(files.filePath(QStringLiteral("fw.img")), firmwareImage(randomBytes(4000, 10)));
    bool refusedWhileUploading = false;
    QObject::connect(client.get(), &MaintenanceClient::updateStatusChanged, client.get(),
                     [&](MaintenanceClient::updateState s) {
                         if (s == MaintenanceClient::Uploading) {
                             refusedWhileUploading = !client->firmwareUpgrade(image);
                             // A version answer now must not send a second request.
                             server.send(LoopbackMaintenanceServer::versionResponse(QStringLiteral("late")));
                         }
                     });
    ASSERT_TRUE(client->firmwareUpgrade(image));
    ASSERT_TRUE(waitForState(MaintenanceClient::Flashing));
    EXPECT_TRUE(refusedWhileUploading);
    QTest::qWait(50);
    EXPECT_EQ(server.countOf(1102), 1);
    EXPECT_EQ(client->deviceVersion(), QStringLiteral("late"));
    // Flashing leaves the mode free: a new cycle starts on the open connection.
    EXPECT_TRUE(client->firmwareUpgrade(image));
    ASSERT_TRUE(waitForRequest(1102, 2));
}

TEST_F(MaintenanceClientTest, BusyWhileTheRequestAwaitsTheCamerasAnswer)
{
    const QByteArray payload = randomBytes(3000, 12);
    const QString image = writeFile(files.filePath(QStringLiteral("fw.img")), firmwareImage(payload));
    server.setAnswerUpdateRequests(false);
    ASSERT_TRUE(client->firmwareUpgrade(image));
    ASSERT_TRUE(waitForRequest(1102));
    EXPECT_FALSE(client->firmwareUpgrade(image));
    server.send(LoopbackMaintenanceServer::updateResponse(2102, 1));
    ASSERT_TRUE(waitForState(MaintenanceClient::Flashing));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.uploadComplete(); }, kWaitMs));
    EXPECT_EQ(server.countOf(1102), 1);
    EXPECT_TRUE(server.upload() == payload);
}

TEST_F(MaintenanceClientTest, UnknownMessageClosesAndTheNextConnectionStartsClean)
{
    EXPECT_EQ(client->uploadProgress(), 0);
    const QString image = writeFile(files.filePath(QStringLiteral("fw.img")), firmwareImage(randomBytes(10, 11)));
    server.setAnswerUpdateRequests(false);
    ASSERT_TRUE(client->firmwareUpgrade(image));
    ASSERT_TRUE(waitForRequest(1102));
    // Half a 3102, then the camera goes: nothing of it may be pending on the next connection.
    server.send(CameraWireWriter().u32(3102).u32(5).bytes());
    QTest::qWait(30);
    server.dropConnection();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client->connectionStatus() == QAbstractSocket::UnconnectedState; }, kWaitMs));
    EXPECT_EQ(client->updateStatus(), MaintenanceClient::NoUpdate);

    ASSERT_TRUE(client->firmwareUpgrade(image));
    ASSERT_TRUE(waitForRequest(1102, 2));
    server.send(LoopbackMaintenanceServer::flashProgress(44, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->flashProgress() == 44; }, kWaitMs));

    server.send(CameraWireWriter().u32(9999).bytes());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.hasClient(); }, kWaitMs));
}

TEST_F(MaintenanceClientTest, RebootReportEndsAnyPhase)
{
    const QString image = writeFile(files.filePath(QStringLiteral("fw.img")), firmwareImage(randomBytes(10, 12)));
    server.setAnswerUpdateRequests(false);
    QSignalSpy rebooting(client.get(), &MaintenanceClient::deviceRebooting);
    ASSERT_TRUE(client->firmwareUpgrade(image));
    ASSERT_TRUE(waitForRequest(1102));
    server.send(LoopbackMaintenanceServer::reboot());
    ASSERT_TRUE(rebooting.wait(kWaitMs));
    EXPECT_EQ(client->updateStatus(), MaintenanceClient::NoUpdate);
    EXPECT_EQ(client->currentUploadMode(), MaintenanceClient::NoUpload);
}

// A camera that takes the connection and then leaves the client waiting: it says nothing, sends the first
// half of its version answer and stalls, or answers the version and leaves the update request unanswered.
// Each wait has its deadline, and Cancel ends the cycle at any of them; either way the channel is
// closed and the next update runs.
enum class Silence
{
    SaysNothing,         // the silent peer, never answering
    StallsHalfway,       // the silent peer, half a version answer
    HoldsTheUpdateAnswer // the loopback server, answering the version only
};

struct SilentCameraCase
{
    const char* name;
    Silence silence;
    bool firmware;
    const char* reason; // the client's log line when the deadline ends the wait
};

class SilentCameraTest : public MaintenanceClientTest, public ::testing::WithParamInterface<SilentCameraCase>
{
protected:
    void SetUp() override
    {
        MaintenanceClientTest::SetUp();
        const Silence silence = GetParam().silence;
        if (silence == Silence::HoldsTheUpdateAnswer) {
            server.setAnswerUpdateRequests(false);
            return;
        }
        peer = std::make_unique<SilentPeer>(silence == Silence::SaysNothing ? SilentPeer::AcceptsAndNeverAnswers
                                                                            : SilentPeer::AnswersHalfThenStalls);
        peer->setAnswer(LoopbackMaintenanceServer::versionResponse(QStringLiteral("maint-2.1")));
        ASSERT_TRUE(peer->listenLocal());
        usePort(peer->port());
    }

    // Starts the case's cycle and waits until the camera has what it is to answer, and has said all it
    // will say of it.
    void startAndWaitForTheSilence()
    {
        const QByteArray payload = randomBytes(5000, 20);
        const QString name = QStringLiteral("silent-%1").arg(QString::fromLatin1(GetParam().name));
        std::unique_ptr<QSignalSpy> half;
        if (peer)
            half = std::make_unique<QSignalSpy>(peer.get(), &SilentPeer::halfAnswerSent);
        if (GetParam().firmware)
            ASSERT_TRUE(client->firmwareUpgrade(writeFile(files.filePath(name + ".img"), firmwareImage(payload))));
        else
            ASSERT_TRUE(client->calibrationUpdate(storeFile(name + ".zip", payload), QStringLiteral("id"), 1, 2));
        if (!peer) {
            ASSERT_TRUE(waitForRequest(GetParam().firmware ? 1102 : 4201));
            return;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer->received().size() == 4; }, kWaitMs));
        EXPECT_EQ(peer->received().toHex(), QByteArray("0000044d")); // 1101
        if (GetParam().silence == Silence::StallsHalfway) {
            ASSERT_TRUE(half->size() == 1 || half->wait(kWaitMs));
            // The half has reached the client's reader: it holds the identifier and waits for the body.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return client->pendingMessageId() == MaintenanceClient::MESSAGE_ID_DEVICE_VERSION_RESPONSE; },
                kWaitMs));
        }
    }

    // The camera's end of the connection has closed.
    bool cameraSawTheClose()
    {
        if (!peer)
            return QTest::qWaitFor([&] { return !server.hasClient(); }, kWaitMs);
        return QTest::qWaitFor([&] { return peer->openConnections() == 0; }, kWaitMs);
    }

    // A whole cycle of the case's kind against the loopback server, which answers everything now.
    void expectTheNextUpdateToRun()
    {
        server.setAnswerUpdateRequests(true);
        usePort(server.port());
        const QByteArray payload = randomBytes(3000, 21);
        if (GetParam().firmware) {
            ASSERT_TRUE(client->firmwareUpgrade(writeFile(files.filePath("next.img"), firmwareImage(payload))));
        } else {
            const QString name = QStringLiteral("next-%1.zip").arg(QString::fromLatin1(GetParam().name));
            ASSERT_TRUE(client->calibrationUpdate(storeFile(name, payload), QStringLiteral("id"), 1, 2));
        }
        ASSERT_TRUE(waitForState(MaintenanceClient::Flashing));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.uploadComplete(); }, kWaitMs));
        EXPECT_TRUE(server.upload() == payload);
        EXPECT_EQ(client->deviceVersion(), QStringLiteral("maint-2.1"));
        server.send(GetParam().firmware
                        ? LoopbackMaintenanceServer::flashProgress(100, 1) + LoopbackMaintenanceServer::reboot()
                        : LoopbackMaintenanceServer::flashProgress(100, 3));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return client->updateStatus() == MaintenanceClient::NoUpdate && !server.hasClient(); }, kWaitMs));
    }

    std::unique_ptr<SilentPeer> peer;
};

TEST_P(SilentCameraTest, TheWaitEndsInErrorAtItsDeadline)
{
    // Far less than the connection's own limit, which is left as it is: only the answer's may end this.
    client->setAnswerDeadline(200);
    CapturedLog log;
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheSilence());
    EXPECT_EQ(client->connectionStatus(), QAbstractSocket::ConnectedState);
    ASSERT_TRUE(waitForState(MaintenanceClient::Error));
    EXPECT_TRUE(log.contains(QString::fromLatin1(GetParam().reason)))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    expectFree();
    // Half an answer is no answer.
    EXPECT_EQ(client->deviceVersion().isEmpty(), GetParam().silence != Silence::HoldsTheUpdateAnswer);
    EXPECT_TRUE(cameraSawTheClose());
    // One report of the failure.
    EXPECT_EQ(states.count(MaintenanceClient::Error), 1);
    EXPECT_EQ(states.count(MaintenanceClient::NoUpdate), 0);
    EXPECT_TRUE(server.upload().isEmpty());
    ASSERT_NO_FATAL_FAILURE(expectTheNextUpdateToRun());
}

TEST_P(SilentCameraTest, CancelEndsTheWaitAndClosesTheChannel)
{
    ASSERT_NO_FATAL_FAILURE(startAndWaitForTheSilence());
    QSignalSpy progress(client.get(), &MaintenanceClient::uploadProgressChanged);
    client->cancelUpdate();
    EXPECT_EQ(client->updateStatus(), MaintenanceClient::NoUpdate);
    EXPECT_EQ(states, QList<MaintenanceClient::updateState>{MaintenanceClient::NoUpdate});
    EXPECT_EQ(progress.size(), 1);
    expectFree();
    EXPECT_TRUE(cameraSawTheClose());
    ASSERT_NO_FATAL_FAILURE(expectTheNextUpdateToRun());
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, SilentCameraTest,
    ::testing::Values(SilentCameraCase{"SaysNothing", Silence::SaysNothing, true,
                                       "the camera did not answer the version request in time"},
                      SilentCameraCase{"SaysNothingToACalibration", Silence::SaysNothing, false,
                                       "the camera did not answer the version request in time"},
                      SilentCameraCase{"StallsHalfwayThroughTheVersion", Silence::StallsHalfway, true,
                                       "the camera did not answer the version request in time"},
                      SilentCameraCase{"HoldsTheFirmwareAnswer", Silence::HoldsTheUpdateAnswer, true,
                                       "the camera did not answer the update request in time"},
                      SilentCameraCase{"HoldsTheCalibrationAnswer", Silence::HoldsTheUpdateAnswer, false,
                                       "the camera did not answer the update request in time"}),
    [](const ::testing::TestParamInfo<SilentCameraCase>& info) { return info.param.name; });

TEST_F(MaintenanceClientTest, ACameraThatStopsTakingTheUploadFailsTheCycle)
{
    // Far beyond what the kernel's buffers on both ends hold (the sending one grows to 4 MB), so that the
    // writes stall.
    const QByteArray payload(12 * 1024 * 1024, '\x5a');
    const QString image = writeFile(files.filePath(QStringLiteral("big.img")), firmwareImage(payload));
    server.setTakeUpload(false);
    client->setAnswerDeadline(300);

    CapturedLog log;
    ASSERT_TRUE(client->firmwareUpgrade(image));
    ASSERT_TRUE(waitForState(MaintenanceClient::Uploading));
    ASSERT_TRUE(waitForState(MaintenanceClient::Error));
    EXPECT_TRUE(log.contains(QStringLiteral("the camera stopped taking the upload")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(server.upload().size(), payload.size());
    expectFree();
}

TEST_F(MaintenanceClientTest, ACameraThatStopsReportingItsInstallationFailsTheCycle)
{
    const QString image = writeFile(files.filePath(QStringLiteral("fw.img")), firmwareImage(randomBytes(3000, 23)));
    client->setFlashDeadline(500);
    CapturedLog log;
    ASSERT_TRUE(client->firmwareUpgrade(image));
    ASSERT_TRUE(waitForState(MaintenanceClient::Flashing));
    // The camera installs, and reports: each report gives it the deadline anew, so that reports
    // spread over more than one limit keep the cycle.
    for (int progress : {10, 20, 30, 40}) {
        QTest::qWait(200);
        server.send(LoopbackMaintenanceServer::flashProgress(progress, 0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->flashProgress() == progress; }, kWaitMs));
        EXPECT_EQ(client->updateStatus(), MaintenanceClient::Flashing);
    }
    // Then it goes quiet with the connection open.
    ASSERT_TRUE(waitForState(MaintenanceClient::Error));
    EXPECT_TRUE(log.contains(QStringLiteral("the camera stopped reporting its installation")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    expectFree();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !server.hasClient(); }, kWaitMs));
}

TEST_F(MaintenanceClientTest, APackageMissingFromTheStoreFailsTheCycle)
{
    ASSERT_TRUE(client->calibrationUpdate(QStringLiteral("not-there.zip"), QStringLiteral("id"), 1, 2));
    ASSERT_TRUE(waitForState(MaintenanceClient::Error));
    EXPECT_EQ(server.requestIds(), QList<quint32>{1101});
    expectFree();
    // Free for the next cycle.
    const QByteArray package = randomBytes(500, 24);
    ASSERT_TRUE(client->calibrationUpdate(storeFile(QStringLiteral("there.zip"), package), QStringLiteral("id"), 1, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.uploadComplete(); }, kWaitMs));
    EXPECT_TRUE(server.upload() == package);
}

// A camera that goes before its last status (the 3102 that says it reboots, or that the calibration is
// installed) has not installed what it was sent: the cycle fails. After that status its close is its
// restart, and a camera that then neither restarts nor closes fails the cycle at the reboot deadline.
enum class Gone
{
    DuringTheUpload,
    WhileInstalling,
    AfterInstallingClosing,
    AfterInstallingSilent
};

struct GoneCameraCase
{
    const char* name;
    Gone when;
    bool firmware;
    const char* reason; // the client's log line of the failure; none when the cycle ends well
};

class GoneCameraTest : public MaintenanceClientTest, public ::testing::WithParamInterface<GoneCameraCase>
{
};

TEST_P(GoneCameraTest, EndsTheCycleInErrorUnlessItReportedTheEndOfItsInstallation)
{
    const GoneCameraCase& c = GetParam();
    client->setRebootDeadline(200);
    // An upload that stalls needs more than the kernel's buffers on both ends hold.
    const QByteArray payload =
        c.when == Gone::DuringTheUpload ? QByteArray(12 * 1024 * 1024, '\x5a') : randomBytes(3000, 30);
    server.setTakeUpload(c.when != Gone::DuringTheUpload);
    QSignalSpy rebooting(client.get(), &MaintenanceClient::deviceRebooting);
    CapturedLog log;
    if (c.firmware) {
        ASSERT_TRUE(
            client->firmwareUpgrade(writeFile(files.filePath(QStringLiteral("gone.img")), firmwareImage(payload))));
    } else {
        const QString name = QStringLiteral("gone-%1.zip").arg(QString::fromLatin1(c.name));
        ASSERT_TRUE(client->calibrationUpdate(storeFile(name, payload), QStringLiteral("id"), 1, 2));
    }
    if (c.when == Gone::DuringTheUpload) {
        ASSERT_TRUE(waitForState(MaintenanceClient::Uploading));
    } else {
        ASSERT_TRUE(waitForState(MaintenanceClient::Flashing));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.uploadComplete(); }, kWaitMs));
    }
    if (c.when == Gone::AfterInstallingClosing || c.when == Gone::AfterInstallingSilent) {
        server.send(LoopbackMaintenanceServer::flashProgress(100, 1));
        ASSERT_TRUE(waitForState(MaintenanceClient::Booting));
    }
    if (c.when != Gone::AfterInstallingSilent)
        server.dropConnection();

    if (!c.reason) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return client->connectionStatus() == QAbstractSocket::UnconnectedState; }, kWaitMs));
        QTest::qWait(300); // beyond the reboot deadline: the restart stands
        EXPECT_EQ(client->updateStatus(), MaintenanceClient::NoUpdate);
        EXPECT_FALSE(states.contains(MaintenanceClient::Error));
    } else {
        ASSERT_TRUE(waitForState(MaintenanceClient::Error));
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.reason))) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(states.count(MaintenanceClient::Error), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !server.hasClient(); }, kWaitMs));
    }
    EXPECT_TRUE(rebooting.isEmpty());
    expectFree();
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, GoneCameraTest,
    ::testing::Values(GoneCameraCase{"ClosesDuringTheUpload", Gone::DuringTheUpload, true,
                                     "the connection closed during the upload"},
                      GoneCameraCase{"ClosesWhileFlashing", Gone::WhileInstalling, true,
                                     "the connection closed while the camera installed"},
                      GoneCameraCase{"ClosesWhileInstallingACalibration", Gone::WhileInstalling, false,
                                     "the connection closed while the camera installed"},
                      GoneCameraCase{"ClosesAfterItsInstallation", Gone::AfterInstallingClosing, true, nullptr},
                      GoneCameraCase{"SaysNothingAfterItsInstallation", Gone::AfterInstallingSilent, true,
                                     "the camera did not restart after its installation"}),
    [](const ::testing::TestParamInfo<GoneCameraCase>& info) { return info.param.name; });

// An answer the cycle does not wait for (a second version answer while the update request waits, a second
// update answer while the camera installs) is dropped, and the cycle goes on to the camera's restart.
struct StrayAnswerCase
{
    const char* name;
    bool whileInstalling; // else while the update request waits for its answer
    QByteArray (*answer)();
};

class StrayAnswerTest : public MaintenanceClientTest, public ::testing::WithParamInterface<StrayAnswerCase>
{
};

TEST_P(StrayAnswerTest, IsDroppedAndTheCycleGoesOn)
{
    const StrayAnswerCase& c = GetParam();
    const QByteArray payload = randomBytes(3000, 31);
    server.setAnswerUpdateRequests(false);
    QSignalSpy rebooting(client.get(), &MaintenanceClient::deviceRebooting);
    ASSERT_TRUE(
        client->firmwareUpgrade(writeFile(files.filePath(QStringLiteral("stray.img")), firmwareImage(payload))));
    ASSERT_TRUE(waitForRequest(1102));
    if (!c.whileInstalling)
        server.send(c.answer());
    // A 3102 behind it shows that the stray answer has been read.
    server.send(LoopbackMaintenanceServer::flashProgress(11, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->flashProgress() == 11; }, kWaitMs));
    EXPECT_EQ(client->updateStatus(), MaintenanceClient::NoUpdate);
    EXPECT_EQ(client->currentUploadMode(), MaintenanceClient::Firmware);

    server.send(LoopbackMaintenanceServer::updateResponse(2102, 1));
    ASSERT_TRUE(waitForState(MaintenanceClient::Flashing));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.uploadComplete(); }, kWaitMs));
    if (c.whileInstalling)
        server.send(c.answer());
    server.send(LoopbackMaintenanceServer::flashProgress(22, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->flashProgress() == 22; }, kWaitMs));
    EXPECT_EQ(client->updateStatus(), MaintenanceClient::Flashing);

    server.send(LoopbackMaintenanceServer::flashProgress(100, 1) + LoopbackMaintenanceServer::reboot());
    ASSERT_TRUE(rebooting.wait(kWaitMs));
    EXPECT_EQ(client->updateStatus(), MaintenanceClient::NoUpdate);
    EXPECT_FALSE(states.contains(MaintenanceClient::Error));
    EXPECT_EQ(server.countOf(1102), 1);
    EXPECT_TRUE(server.upload() == payload);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, StrayAnswerTest,
    ::testing::Values(StrayAnswerCase{"SecondVersionWhileTheRequestWaits", false,
                                      [] {
                                          return LoopbackMaintenanceServer::versionResponse(QStringLiteral("again"));
                                      }},
                      StrayAnswerCase{"SecondUpdateAnswerWhileInstalling", true,
                                      [] { return LoopbackMaintenanceServer::updateResponse(2102, 1); }}),
    [](const ::testing::TestParamInfo<StrayAnswerCase>& info) { return info.param.name; });
