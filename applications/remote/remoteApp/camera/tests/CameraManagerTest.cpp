// The camera manager on the fake wireless LAN, its control client on the loopback camera and
// its Wi-Fi networks from the test bearer engine, through the real QNetworkConfigurationManager.
#include "CalibrationDownloader.h"
#include "CameraManagerFixture.h"
#include "CapturedLog.h"
#include "LoopbackCloud.h"
#include "LoopbackLogServer.h"
#include "Serial2Pin.h"
#include "SilentPeer.h"
#include "SorvantaLogger.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <cctype>
#include <functional>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

using namespace CameraProtocol;

namespace {

class CameraManagerTest : public CameraManagerFixture
{
};

constexpr int kWaitMs = kCameraWaitMs;

// Waits for the state on the manager's own reports: a polled wait pauses between its looks, and so
// stretches each exchange with the camera far beyond what it takes in the program.
bool awaitState(CameraManager& manager, CameraManager::ConnectionState state, int ms = kWaitMs)
{
    QSignalSpy changes(&manager, &CameraManager::connectionStatusChanged);
    QDeadlineTimer deadline(ms);
    while (manager.connectionStatus() != state && !deadline.hasExpired())
        changes.wait(int(std::max<qint64>(1, deadline.remainingTime())));
    return manager.connectionStatus() == state;
}

} // namespace

// --- discovery ---

TEST_F(CameraManagerTest, DiscoveredCameraNetworkBecomesANewDeviceWithoutJoining)
{
    CapturedLog log;
    makeManager();
    QSignalSpy offline(CalibrationDownloader::instance(), &CalibrationDownloader::error);
    QSignalSpy found(manager.get(), &CameraManager::captureDeviceFound);
    ASSERT_TRUE(addNetwork(kCameraId, kCamera));
    ASSERT_TRUE(QTest::qWaitFor([&] { return found.size() == 1; }, kWaitMs));
    CaptureDevice* device = found.at(0).at(0).value<CaptureDevice*>();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->name(), kCamera);
    EXPECT_EQ(device->status(), CaptureDevice::NewDevice);
    EXPECT_EQ(manager->getModel()->rowCount(), 1);
    EXPECT_EQ(manager->getKnownDevicesModel()->rowCount(), 0);
    // The calibration downloader is asked about the camera: without a calibration distribution here, its
    // manifest request is held, or the camera waits for the network when the computer is offline.
    EXPECT_TRUE(log.contains(QStringLiteral("Cloud download held, no configuration for: PC01000042/manifest_02.xml")) ||
                (offline.size() == 1 && offline.at(0).at(0).toString() == QStringLiteral("PC01000042")));
    settle();
    EXPECT_EQ(manager->activeCaptureDevice(), nullptr);
    EXPECT_EQ(backend->callCount(QStringLiteral("connect")), 0);
}

TEST_F(CameraManagerTest, OtherNetworksAreIgnoredAndNonWlanCameraNamesOnlyOnRemoval)
{
    makeManager();
    QSignalSpy found(manager.get(), &CameraManager::captureDeviceFound);
    QSignalSpy changed(manager.get(), &CameraManager::captureDevicesChanged);
    ASSERT_TRUE(addNetwork(QStringLiteral("home"), QStringLiteral("Home")));
    ASSERT_TRUE(addNetwork(QStringLiteral("eth-ixa"), QStringLiteral("IXA_Wired"), QNetworkConfiguration::Discovered,
                           QNetworkConfiguration::BearerEthernet));
    ASSERT_TRUE(waitListed(QStringLiteral("eth-ixa")));
    ASSERT_TRUE(TestBearerControl::change(QStringLiteral("eth-ixa"), QNetworkConfiguration::Active));
    settle();
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(manager->getModel()->rowCount(), 0);
    // Its removal is still looked at (no bearer test there): the lists are refreshed.
    ASSERT_TRUE(TestBearerControl::remove(QStringLiteral("eth-ixa")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.size() == 1; }, kWaitMs));
    ASSERT_TRUE(TestBearerControl::remove(QStringLiteral("home")));
    settle();
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(CameraManagerTest, RemovedNetworkDeletesANewDeviceAndLeavesAKnownOneOutOfReach)
{
    makeManager();
    manager->addCaptureDevice(QStringLiteral("IXA_PC01000043"), QStringLiteral("wlan-43"), false,
                              QStringLiteral("PC01000043"), QString(), 0, QString(), QString());
    QSignalSpy removed(manager.get(), &CameraManager::captureDeviceRemoved);
    ASSERT_TRUE(addNetwork(kCameraId, kCamera));
    ASSERT_TRUE(addNetwork(QStringLiteral("wlan-43"), QStringLiteral("IXA_PC01000043")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->getModel()->rowCount() == 2; }, kWaitMs));
    CaptureDevice* known = deviceNamed(QStringLiteral("IXA_PC01000043"));
    ASSERT_NE(known, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return known->status() == CaptureDevice::Available; }, kWaitMs));

    ASSERT_TRUE(TestBearerControl::remove(kCameraId));
    ASSERT_TRUE(QTest::qWaitFor([&] { return removed.size() == 1; }, kWaitMs));
    EXPECT_EQ(manager->getModel()->rowCount(), 1);

    ASSERT_TRUE(TestBearerControl::remove(QStringLiteral("wlan-43")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return known->status() == CaptureDevice::NotInReach; }, kWaitMs));
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(manager->getModel()->rowCount(), 1);
    EXPECT_EQ(manager->knownDevices(), QList<CaptureDevice*>({known}));
}

// The system lists a joined camera's network a second time, as the connection saved to join it: another
// identifier under the same name. The access point's entry goes once the connection is listed.
TEST_F(CameraManagerTest, JoinedCamerasConnectionEntryIsTheSameCameraAndItsAccessPointsRemovalKeepsItActive)
{
    startCamera(2);
    makeManager();
    QSignalSpy found(manager.get(), &CameraManager::captureDeviceFound);
    ASSERT_TRUE(addNetwork(kCameraId, kCamera));
    ASSERT_TRUE(QTest::qWaitFor([&] { return found.size() == 1; }, kWaitMs));
    auto* device = found.at(0).at(0).value<CaptureDevice*>();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(manager->connectToCaptureDevice(device));
    ASSERT_TRUE(waitForState(CameraManager::Connected));

    const QString connectionId = QStringLiteral("nm-connection-42");
    ASSERT_TRUE(addNetwork(connectionId, kCamera, QNetworkConfiguration::Active));
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->configuration().identifier() == connectionId; }, kWaitMs));
    ASSERT_TRUE(TestBearerControl::remove(kCameraId));
    ASSERT_TRUE(waitListed(kCameraId, false));
    settle();
    for (const QList<QVariant>& report : qAsConst(found))
        EXPECT_EQ(report.at(0).value<CaptureDevice*>(), device);
    EXPECT_EQ(manager->getModel()->rowCount(), 1);
    EXPECT_EQ(manager->knownDevices(), QList<CaptureDevice*>({device}));
    EXPECT_EQ(manager->activeCaptureDevice(), device);
    EXPECT_EQ(manager->connectionStatus(), CameraManager::Connected);
    EXPECT_EQ(device->status(), CaptureDevice::Connected);
    EXPECT_EQ(device->configuration().identifier(), connectionId);

    // Left, the camera's reach is that of the connection's entry.
    manager->disconnect();
    EXPECT_EQ(device->status(), CaptureDevice::Available);
    ASSERT_TRUE(TestBearerControl::change(connectionId, QNetworkConfiguration::Defined));
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->status() == CaptureDevice::NotInReach; }, kWaitMs));
    ASSERT_TRUE(TestBearerControl::change(connectionId, QNetworkConfiguration::Discovered));
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->status() == CaptureDevice::Available; }, kWaitMs));
    ASSERT_TRUE(TestBearerControl::remove(connectionId));
    EXPECT_TRUE(QTest::qWaitFor([&] { return device->status() == CaptureDevice::NotInReach; }, kWaitMs));
    EXPECT_EQ(manager->knownDevices(), QList<CaptureDevice*>({device}));
}

// Listed under two entries at once, the connected camera keeps the one most in reach, and the removal of
// the one it holds hands it the other instead of ending the connection.
TEST_F(CameraManagerTest, ConnectedCameraListedTwiceKeepsTheEntryInReachAndOutlivesItsRemoval)
{
    CaptureDevice* device = connectCamera(2);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(addNetwork(kCameraId, kCamera, QNetworkConfiguration::Active));
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->configuration().identifier() == kCameraId; }, kWaitMs));
    const QString savedId = QStringLiteral("nm-saved-42");
    ASSERT_TRUE(addNetwork(savedId, kCamera, QNetworkConfiguration::Discovered));
    ASSERT_TRUE(waitListed(savedId));
    settle();
    EXPECT_EQ(device->configuration().identifier(), kCameraId);

    ASSERT_TRUE(TestBearerControl::remove(kCameraId));
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->configuration().identifier() == savedId; }, kWaitMs));
    settle();
    EXPECT_EQ(manager->activeCaptureDevice(), device);
    EXPECT_EQ(manager->connectionStatus(), CameraManager::Connected);
    EXPECT_EQ(manager->getModel()->rowCount(), 1);
}

TEST_F(CameraManagerTest, SavedCameraIsFoundWhenItsNetworkReturnsUnderAnotherIdentifier)
{
    makeManager();
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    CaptureDevice* saved = deviceNamed(kCamera);
    ASSERT_NE(saved, nullptr);
    ASSERT_TRUE(addNetwork(QStringLiteral("nm-connection-7"), kCamera));
    ASSERT_TRUE(waitListed(QStringLiteral("nm-connection-7")));
    QSignalSpy found(manager.get(), &CameraManager::captureDeviceFound);
    manager->savedDevicesRead();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved->status() == CaptureDevice::Available; }, kWaitMs));
    settle();
    ASSERT_FALSE(found.isEmpty());
    for (const QList<QVariant>& report : qAsConst(found))
        EXPECT_EQ(report.at(0).value<CaptureDevice*>(), saved);
    EXPECT_EQ(manager->getModel()->rowCount(), 1);
    EXPECT_EQ(manager->knownDevices(), QList<CaptureDevice*>({saved}));
    // The saved identifier stays the one the settings know.
    EXPECT_EQ(saved->identifier(), kCameraId);
}

TEST_F(CameraManagerTest, SavedAutoConnectCameraSeenIsJoinedAndASecondIsNot)
{
    startCamera(2);
    makeManager();
    manager->addCaptureDevice(kCamera, kCameraId, true, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    manager->addCaptureDevice(QStringLiteral("IXA_PC01000043"), QStringLiteral("wlan-43"), true,
                              QStringLiteral("PC01000043"), QString(), 0, QString(), QString());
    manager->savedDevicesRead();
    ASSERT_TRUE(addNetwork(kCameraId, kCamera));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->activeCaptureDevice() != nullptr; }, kWaitMs));
    EXPECT_EQ(manager->activeCaptureDevice()->name(), kCamera);
    ASSERT_TRUE(addNetwork(QStringLiteral("wlan-43"), QStringLiteral("IXA_PC01000043")));
    ASSERT_TRUE(waitForState(CameraManager::Connected));
    ASSERT_TRUE(waitListed(QStringLiteral("wlan-43")));
    settle();
    EXPECT_EQ(manager->activeCaptureDevice()->name(), kCamera);
    EXPECT_EQ(backend->callCount(QStringLiteral("connect")), 1);
    // The profile the switcher wrote carries the passphrase: the prefix and the network's code.
    const QString xml = backend->profileXml(kInterface, kCamera);
    EXPECT_TRUE(xml.contains(kPrefix + pinFromNetworkName(kCamera)));
}

TEST_F(CameraManagerTest, ForgettingAKnownCameraWhoseNetworkIsListedKeepsItAsNew)
{
    makeManager();
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    manager->addCaptureDevice(QStringLiteral("Renamed"), QStringLiteral("saved-9"), false, QStringLiteral("PC01000009"),
                              QString(), 0, QString(), QString());
    ASSERT_TRUE(addNetwork(kCameraId, kCamera));
    CaptureDevice* listed = deviceNamed(kCamera);
    ASSERT_NE(listed, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed->status() == CaptureDevice::Available; }, kWaitMs));
    QSignalSpy removed(manager.get(), &CameraManager::captureDeviceRemoved);

    EXPECT_FALSE(manager->forgetCaptureDevice(listed));
    EXPECT_EQ(listed->status(), CaptureDevice::NewDevice);
    EXPECT_EQ(manager->knownDevices().size(), 1);
    EXPECT_EQ(manager->getModel()->rowCount(), 2);

    CaptureDevice* saved = deviceNamed(QStringLiteral("Renamed"));
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(manager->forgetCaptureDevice(saved));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(manager->getModel()->rowCount(), 1);
    EXPECT_TRUE(manager->knownDevices().isEmpty());
    EXPECT_FALSE(manager->forgetCaptureDevice(nullptr));
}

TEST_F(CameraManagerTest, SavedSerialReusesADeviceUnlessItsNameIsACameraNetwork)
{
    makeManager();
    manager->addCaptureDevice(QStringLiteral("Studio"), QStringLiteral("s-1"), false, QStringLiteral("PC01000077"),
                              QString(), 0, QString(), QString());
    manager->addCaptureDevice(QStringLiteral("Studio again"), QStringLiteral("s-2"), true, QStringLiteral("PC01000077"),
                              QStringLiteral("2.0"), 0, QString(), QString());
    ASSERT_EQ(manager->getModel()->rowCount(), 1);
    CaptureDevice* reused = deviceNamed(QStringLiteral("Studio"));
    ASSERT_NE(reused, nullptr);
    EXPECT_TRUE(reused->autoConnect());
    EXPECT_EQ(reused->firmware(), QStringLiteral("2.0"));
    EXPECT_EQ(reused->identifier(), QStringLiteral("s-1"));

    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    EXPECT_EQ(manager->getModel()->rowCount(), 3);
}

// --- joining and the state machine ---

// A camera that answers each of the manager's questions, at once or a little late (each answer some
// time after its question, all of them within the deadline for reaching Connected), is Connected and
// stays connected past that deadline.
struct ProtocolCase
{
    int version;
    quint32 lastAnswerNeeded; // 0: Connected as soon as the protocol version is known
    int answerDelayMs = 0;
};

class ConnectedAtProtocolTest : public CameraManagerTest, public ::testing::WithParamInterface<ProtocolCase>
{
};

TEST_P(ConnectedAtProtocolTest, ReachesConnectedAfterItsLastAnswer)
{
    const ProtocolCase c = GetParam();
    // Three late answers at most, each well inside a third of it.
    constexpr int kLateDeadlineMs = 1000;
    const int connectedBefore = SorvantaLogger::appendLogData(QStringLiteral("connectedTimes"), 0);
    ASSERT_GE(connectedBefore, 0) << "the application object carries the usage logger";
    startCamera(c.version);
    makeManager();
    if (c.answerDelayMs > 0)
        manager->setConnectedDeadline(kLateDeadlineMs);
    // Heartbeats where the protocol has them, answered, as in the program but quicker.
    manager->cameraClient()->setHeartbeatStartDelay(20);
    manager->cameraClient()->setHeartbeatInterval(50);
    QSignalSpy connections(camera.get(), &LoopbackCamera::clientConnected);
    auto answer = [&](const QByteArray& bytes) {
        if (c.answerDelayMs == 0)
            camera->send(bytes);
        else
            QTimer::singleShot(c.answerDelayMs, camera.get(), [this, bytes] { camera->send(bytes); });
    };
    CaptureDevice* device = joinSavedCamera();
    ASSERT_NE(device, nullptr);
    if (c.version >= 3) {
        ASSERT_TRUE(waitForRequest(MESSAGE_ID_COLOR_TEMPERATURE_READ_REQUEST));
        settle();
        EXPECT_EQ(manager->connectionStatus(), CameraManager::Connecting);
        answer(LoopbackCamera::fixedMessage(MESSAGE_ID_COLOR_TEMPERATURE_READ_RESPONSE,
                                            CameraWireWriter().i32(4500).bytes()));
        ASSERT_TRUE(waitForRequest(MESSAGE_ID_CAMERA_SETTINGS_READ_REQUEST));
        answer(settingsAnswer(33333, 40));
        if (c.version >= 17) {
            ASSERT_TRUE(waitForRequest(MESSAGE_ID_RATE_CONTROL_READ_REQUEST));
            settle();
            EXPECT_EQ(manager->connectionStatus(), CameraManager::Connecting);
            answer(rateAnswer(126, 126, 126, 126, 126));
        }
    }
    ASSERT_TRUE(waitForState(CameraManager::Connected));
    EXPECT_FALSE(manager->connectedDeadlinePending());
    if (c.answerDelayMs > 0) {
        // Past the deadline, counted from the connection, the camera is still connected, once.
        EXPECT_FALSE(QTest::qWaitFor(
            [&] { return manager->connectionStatus() != CameraManager::Connected || !camera->hasClient(); },
            kLateDeadlineMs));
        EXPECT_EQ(connections.size(), 1);
        EXPECT_EQ(manager->connectRetryCount(), 0);
    }
    EXPECT_EQ(device->status(), CaptureDevice::Connected);
    EXPECT_EQ(manager->knownDevices().front(), device);
    EXPECT_EQ(SorvantaLogger::appendLogData(QStringLiteral("connectedTimes"), 0), connectedBefore + 1);
    if (c.version >= 3) {
        EXPECT_EQ(device->illuminance(), 4500);
        EXPECT_EQ(device->exposure().value(QStringLiteral("exposure")).toInt(), 33333);
        EXPECT_EQ(device->exposure().value(QStringLiteral("realExposure")).toInt(), 30);
        EXPECT_EQ(device->exposure().value(QStringLiteral("correctedExposure")).toInt(), 30);
        EXPECT_EQ(device->gain(), 40);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, ConnectedAtProtocolTest,
                         ::testing::Values(ProtocolCase{2, 0},
                                           ProtocolCase{3, MESSAGE_ID_CAMERA_SETTINGS_READ_RESPONSE},
                                           ProtocolCase{9, MESSAGE_ID_CAMERA_SETTINGS_READ_RESPONSE},
                                           ProtocolCase{9, MESSAGE_ID_CAMERA_SETTINGS_READ_RESPONSE, 150},
                                           ProtocolCase{10, MESSAGE_ID_CAMERA_SETTINGS_READ_RESPONSE},
                                           ProtocolCase{16, MESSAGE_ID_CAMERA_SETTINGS_READ_RESPONSE},
                                           ProtocolCase{17, MESSAGE_ID_RATE_CONTROL_RESPONSE},
                                           ProtocolCase{17, MESSAGE_ID_RATE_CONTROL_RESPONSE, 150}),
                         [](const ::testing::TestParamInfo<ProtocolCase>& info) {
                             return "Protocol" + std::to_string(info.param.version) +
                                    (info.param.answerDelayMs > 0 ? "AnsweringLate" : "");
                         });

TEST_F(CameraManagerTest, WithoutAPassphrasePrefixNothingIsJoinedAndNoSecretIsLogged)
{
    QSettings().remove(QStringLiteral("camera/passphrasePrefix"));
    makeManager();
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    CapturedLog log;
    QSignalSpy failed(manager.get(), &CameraManager::joinFailed);
    EXPECT_FALSE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
    EXPECT_EQ(manager->activeCaptureDevice(), nullptr);
    EXPECT_NE(manager->connectionStatus(), CameraManager::Connecting);
    EXPECT_TRUE(log.contains(QStringLiteral("passphrase prefix is not set")));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(),
              QStringLiteral("Network IXA_PC01000042 is not joined: there is no passphrase for it"));

    // With the prefix, a join logs neither the code nor the passphrase.
    QSettings().setValue(QStringLiteral("camera/passphrasePrefix"), kPrefix);
    startCamera(2);
    manager->cameraClient()->setServerPort(camera->port());
    ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
    ASSERT_TRUE(waitForState(CameraManager::Connected));
    const QString pin = pinFromNetworkName(kCamera);
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(pin)) << line.toStdString();
        EXPECT_FALSE(line.contains(kPrefix)) << line.toStdString();
    }
}

TEST_F(CameraManagerTest, RefusedConnectionIsBusyUntilItsPeriodEndsOrAConnectStopsIt)
{
    // A port nobody listens on: the camera refuses the control connection.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QSettings().setValue(QStringLiteral("camera/controlPort"), port);
    makeManager();
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
    ASSERT_TRUE(waitForState(CameraManager::Busy));
    EXPECT_EQ(deviceNamed(kCamera)->status(), CaptureDevice::Busy);
    ASSERT_TRUE(waitForState(CameraManager::Disconnected, 2000));
    EXPECT_EQ(manager->activeCaptureDevice(), nullptr);

    // A connect within the Busy period stops its timer: the state stays with the new attempt.
    ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
    ASSERT_TRUE(waitForState(CameraManager::Busy));
    startCamera(2);
    QSettings().setValue(QStringLiteral("camera/controlPort"), camera->port());
    manager->cameraClient()->setServerPort(camera->port());
    EXPECT_TRUE(manager->connect());
    ASSERT_TRUE(waitForState(CameraManager::Connected));
    QTest::qWait(300);
    EXPECT_EQ(manager->connectionStatus(), CameraManager::Connected);
}

TEST_F(CameraManagerTest, NetworkErrorsRejoinFourTimesAndTheFifthDisconnects)
{
    makeManager();
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    backend->setConnectAttemptsEnd(false); // joins are asked for but never report back
    ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(
            QMetaObject::invokeMethod(manager.get(), "clientError", Q_ARG(QString, QStringLiteral("closed")),
                                      Q_ARG(QAbstractSocket::SocketError, QAbstractSocket::RemoteHostClosedError)));
        EXPECT_EQ(manager->connectionStatus(), CameraManager::Connecting) << i;
        EXPECT_EQ(manager->networkRetryCount(), i + 1);
    }
    ASSERT_TRUE(QMetaObject::invokeMethod(manager.get(), "clientError", Q_ARG(QString, QStringLiteral("closed")),
                                          Q_ARG(QAbstractSocket::SocketError, QAbstractSocket::NetworkError)));
    EXPECT_EQ(manager->connectionStatus(), CameraManager::Disconnected);
}

// The network re-joined is no camera that answered: its count goes on; a camera picked anew starts afresh.
TEST_F(CameraManagerTest, ARejoinReportedBetweenNetworkErrorsKeepsTheirCountAndANewPickResetsIt)
{
    makeManager();
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    backend->setConnectAttemptsEnd(false);
    ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
    for (int i = 0; i < 3; ++i)
        QMetaObject::invokeMethod(manager.get(), "clientError", Q_ARG(QString, QString()),
                                  Q_ARG(QAbstractSocket::SocketError, QAbstractSocket::RemoteHostClosedError));
    EXPECT_EQ(manager->networkRetryCount(), 3);
    QMetaObject::invokeMethod(manager.get(), "connectedStateChange", Q_ARG(bool, true), Q_ARG(QString, kCamera));
    EXPECT_EQ(manager->networkRetryCount(), 3);
    ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
    EXPECT_EQ(manager->networkRetryCount(), 0);
}

// A control port that takes each connection and closes it before the camera says a word (a camera
// serving another computer, a forwarder, a camera rebooting): the re-joins that follow its closes
// are spent once and the camera is left: a re-join that closes counts as no success, or the count
// would start again without end. Picked again, the camera gets its re-joins anew. Nothing is written to
// the connections it closed.
TEST_F(CameraManagerTest, AControlPortThatClosesEveryConnectionIsRejoinedFourTimesThenLeft)
{
    CapturedLog log;
    SilentPeer port(SilentPeer::AcceptsAndCloses);
    ASSERT_TRUE(port.listenLocal());
    QSettings().setValue(QStringLiteral("camera/controlPort"), port.port());
    makeManager();
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    const int joinsBefore = backend->callCount(QStringLiteral("connect"));
    for (int pick = 1; pick <= 2; ++pick) {
        ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
        ASSERT_TRUE(waitForState(CameraManager::Disconnected))
            << "pick " << pick << ": " << port.connectionCount() << " connections";
        // Many times the pause before a re-join and the one before its connection.
        QTest::qWait(300);
        EXPECT_EQ(port.connectionCount(), 5 * pick) << "the first connection and four after re-joins";
        EXPECT_EQ(backend->callCount(QStringLiteral("connect")) - joinsBefore, 5 * pick);
        EXPECT_EQ(manager->activeCaptureDevice(), nullptr);
    }
    EXPECT_TRUE(log.lines().filter(QStringLiteral("QIODevice::write")).isEmpty())
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

// A control port that takes the connection and then says nothing, or stops halfway through the device
// information (a hung camera service, a camera busy with another computer): each connection is given up
// once its deadline passes, as a connection attempt that timed out, and retried as one; the retries are
// spent once and the camera is left, shown as connecting until then and never as busy. Picked again, it
// gets its retries anew. Nothing is left open at the camera's end.
struct SilentPortCase
{
    const char* name;
    SilentPeer::Behaviour behaviour;
};

class SilentControlPortTest : public CameraManagerTest, public ::testing::WithParamInterface<SilentPortCase>
{
};

TEST_P(SilentControlPortTest, EachConnectionEndsAtTheDeadlineAndIsRetriedThreeTimesThenLeft)
{
    constexpr int kDeadlineMs = 100;
    SilentPeer port(GetParam().behaviour);
    port.setAnswer(LoopbackCamera(20).deviceInfoMessage());
    ASSERT_TRUE(port.listenLocal());
    QSettings().setValue(QStringLiteral("camera/controlPort"), port.port());
    makeManager();
    DivraCameraClient* client = manager->cameraClient();
    client->setHandshakeDeadline(kDeadlineMs);
    // How long each connection lasted, from its taking at the port to its end at the client.
    QElapsedTimer sinceTaken;
    QList<qint64> lasted;
    QList<QAbstractSocket::SocketError> errors;
    QObject::connect(&port, &SilentPeer::connectionTaken, &port, [&] { sinceTaken.start(); });
    QObject::connect(client, &DivraCameraClient::error, &port, [&](QString, QAbstractSocket::SocketError e) {
        errors.append(e);
        lasted.append(sinceTaken.elapsed());
    });
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    for (int pick = 1; pick <= 2; ++pick) {
        ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
        ASSERT_TRUE(waitForState(CameraManager::Disconnected)) << "pick " << pick << ": " << port.connectionCount()
                                                               << " connections, still " << manager->connectionStatus();
        // Many times the pause before a retry.
        QTest::qWait(200);
        EXPECT_EQ(port.connectionCount(), 4 * pick) << "the first connection and three retries";
        EXPECT_EQ(manager->activeCaptureDevice(), nullptr);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return port.openConnections() == 0; }, kWaitMs));
    EXPECT_EQ(client->connectionStatus(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(errors.size(), 8);
    EXPECT_EQ(errors.count(QAbstractSocket::SocketTimeoutError), errors.size()) << "each attempt timed out";
    for (qint64 ms : lasted)
        EXPECT_GE(ms, kDeadlineMs * 9 / 10) << "a connection ended before its deadline";
    EXPECT_FALSE(states.contains(CameraManager::Busy));
    EXPECT_FALSE(states.contains(CameraManager::Connected));
    EXPECT_FALSE(port.received().isEmpty()) << "the handshake went out";
}

INSTANTIATE_TEST_SUITE_P(
    Ports, SilentControlPortTest,
    ::testing::Values(SilentPortCase{"NeverAnswers", SilentPeer::AcceptsAndNeverAnswers},
                      SilentPortCase{"StallsHalfwayThroughTheDeviceInformation", SilentPeer::AnswersHalfThenStalls}),
    [](const ::testing::TestParamInfo<SilentPortCase>& info) { return std::string(info.param.name); });

// A camera whose connection ends before the camera's first answers have taken the manager to Connected,
// without any error of the socket's: the client ends it itself on a message its reader cannot frame,
// first thing or after the device information, or on the device information and then silence,
// heartbeats unanswered too, which the heartbeat ends; or the manager ends it when the camera answers
// the device information and then leaves one of the manager's questions unanswered past its deadline,
// with no heartbeat to end the silence before protocol 10 and heartbeats answered after it. Each such
// connection is a failed attempt, retried as one: three retries, then the camera is left, shown as
// connecting until then. Picked again, it gets its retries anew.
enum class HandshakeEnd
{
    UnknownMessageFirst,
    UnknownMessageAfterTheDeviceInformation,
    SilenceAfterTheDeviceInformation,
    NoColourTemperatureAnswer,
    NoSensorSettingsAnswer,
    NoRateControlAnswerWithHeartbeatsAnswered
};

struct HandshakeEndCase
{
    const char* name;
    HandshakeEnd end;
    int version;
};

class EndedHandshakeTest : public CameraManagerTest, public ::testing::WithParamInterface<HandshakeEndCase>
{
};

TEST_P(EndedHandshakeTest, EachConnectionIsAFailedAttemptRetriedThreeTimesThenLeft)
{
    const int version = GetParam().version;
    startCamera(version);
    makeManager();
    DivraCameraClient* client = manager->cameraClient();
    const QByteArray unknown = LoopbackCamera::fixedMessage(2026, QByteArray(8, '\0'));
    // Answers the manager's questions on the way to Connected up to the one it withholds.
    auto answerUntil = [this](quint32 withheld) {
        QObject::connect(camera.get(), &LoopbackCamera::requestReceived, camera.get(), [this, withheld](quint32 id) {
            if (id == withheld)
                return;
            if (id == MESSAGE_ID_COLOR_TEMPERATURE_READ_REQUEST)
                camera->send(LoopbackCamera::fixedMessage(MESSAGE_ID_COLOR_TEMPERATURE_READ_RESPONSE,
                                                          CameraWireWriter().i32(4500).bytes()));
            else if (id == MESSAGE_ID_CAMERA_SETTINGS_READ_REQUEST)
                camera->send(settingsAnswer(33333, 40));
        });
    };
    QString howItEnded = QStringLiteral("Unknown message id");
    switch (GetParam().end) {
    case HandshakeEnd::UnknownMessageFirst:
        QObject::connect(camera.get(), &LoopbackCamera::clientConnected, camera.get(),
                         [this, unknown] { camera->send(unknown); });
        break;
    case HandshakeEnd::UnknownMessageAfterTheDeviceInformation:
        // The manager's first request once the device information is in.
        QObject::connect(camera.get(), &LoopbackCamera::requestReceived, camera.get(), [this, unknown](quint32 id) {
            if (id == MESSAGE_ID_COLOR_TEMPERATURE_READ_REQUEST)
                camera->send(unknown);
        });
        break;
    case HandshakeEnd::SilenceAfterTheDeviceInformation:
        camera->setAnswerHeartbeats(false);
        client->setHeartbeatStartDelay(10);
        client->setHeartbeatInterval(20);
        howItEnded = QStringLiteral("Disconnecting because of missed heartbeats");
        break;
    case HandshakeEnd::NoColourTemperatureAnswer:
    case HandshakeEnd::NoSensorSettingsAnswer:
    case HandshakeEnd::NoRateControlAnswerWithHeartbeatsAnswered:
        answerUntil(GetParam().end == HandshakeEnd::NoColourTemperatureAnswer
                        ? MESSAGE_ID_COLOR_TEMPERATURE_READ_REQUEST
                    : GetParam().end == HandshakeEnd::NoSensorSettingsAnswer ? MESSAGE_ID_CAMERA_SETTINGS_READ_REQUEST
                                                                             : MESSAGE_ID_RATE_CONTROL_READ_REQUEST);
        // Heartbeats from protocol 10 on, each answered: the camera is there, its answer is not.
        client->setHeartbeatStartDelay(10);
        client->setHeartbeatInterval(20);
        manager->setConnectedDeadline(150);
        howItEnded = QStringLiteral("The camera did not answer within 150 ms of the connection");
        break;
    }
    QSignalSpy connections(camera.get(), &LoopbackCamera::clientConnected);
    QSignalSpy errors(client, &DivraCameraClient::error);
    CapturedLog log;
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    for (int pick = 1; pick <= 2; ++pick) {
        ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
        ASSERT_TRUE(awaitState(*manager, CameraManager::Disconnected))
            << "pick " << pick << ": " << connections.size() << " connections, still " << manager->connectionStatus();
        // Many times the pause before a retry.
        QTest::qWait(200);
        EXPECT_EQ(connections.size(), 4 * pick) << "the first connection and three retries";
        EXPECT_EQ(manager->activeCaptureDevice(), nullptr);
        EXPECT_FALSE(manager->connectRetryPending());
    }
    EXPECT_EQ(log.lines().filter(howItEnded).size(), 8) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors.isEmpty()) << "this end ended each connection, with no error of the socket's";
    EXPECT_EQ(client->connectionStatus(), QAbstractSocket::UnconnectedState);
    EXPECT_FALSE(camera->hasClient());
    EXPECT_EQ(states, QList<CameraManager::ConnectionState>({CameraManager::Connecting, CameraManager::Disconnected,
                                                             CameraManager::Connecting, CameraManager::Disconnected}));
    if (GetParam().end != HandshakeEnd::UnknownMessageFirst) {
        // The device information was taken on every connection: the manager asked its first question.
        EXPECT_EQ(client->protocolId(), version);
        EXPECT_EQ(camera->countOf(MESSAGE_ID_COLOR_TEMPERATURE_READ_REQUEST), 8);
    }
    if (GetParam().end == HandshakeEnd::NoSensorSettingsAnswer ||
        GetParam().end == HandshakeEnd::NoRateControlAnswerWithHeartbeatsAnswered) {
        EXPECT_EQ(camera->countOf(MESSAGE_ID_CAMERA_SETTINGS_READ_REQUEST), 8);
    }
    if (GetParam().end == HandshakeEnd::NoRateControlAnswerWithHeartbeatsAnswered) {
        // The client's own handshake reads it once too, from protocol 17 on.
        EXPECT_EQ(camera->countOf(MESSAGE_ID_RATE_CONTROL_READ_REQUEST), 16);
        EXPECT_GT(camera->countOf(MESSAGE_ID_HEARTBEAT_REQUEST), 0) << "the heartbeat ran, answered";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, EndedHandshakeTest,
    ::testing::Values(
        HandshakeEndCase{"UnknownMessageFirst", HandshakeEnd::UnknownMessageFirst, 20},
        HandshakeEndCase{"UnknownMessageAfterTheDeviceInformation",
                         HandshakeEnd::UnknownMessageAfterTheDeviceInformation, 20},
        HandshakeEndCase{"SilenceAfterTheDeviceInformation", HandshakeEnd::SilenceAfterTheDeviceInformation, 20},
        // Protocols 3 to 9 have no heartbeat: only the manager's deadline ends these.
        HandshakeEndCase{"NoColourTemperatureAnswerAtProtocol3", HandshakeEnd::NoColourTemperatureAnswer, 3},
        HandshakeEndCase{"NoColourTemperatureAnswerAtProtocol9", HandshakeEnd::NoColourTemperatureAnswer, 9},
        HandshakeEndCase{"NoSensorSettingsAnswerAtProtocol5", HandshakeEnd::NoSensorSettingsAnswer, 5},
        HandshakeEndCase{"NoRateControlAnswerWithHeartbeatsAnsweredAtProtocol20",
                         HandshakeEnd::NoRateControlAnswerWithHeartbeatsAnswered, 20}),
    [](const ::testing::TestParamInfo<HandshakeEndCase>& info) { return std::string(info.param.name); });

TEST_F(CameraManagerTest, OtherErrorsRetryThreeTimesUncountedWhilePendingThenDisconnect)
{
    makeManager();
    manager->setTimerIntervals(100000, 40, 150, 5); // a retry stays pending for the whole test
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    backend->setConnectAttemptsEnd(false);
    ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
    auto hostNotFound = [&] {
        QMetaObject::invokeMethod(manager.get(), "clientError", Q_ARG(QString, QString()),
                                  Q_ARG(QAbstractSocket::SocketError, QAbstractSocket::HostNotFoundError));
    };
    hostNotFound();
    EXPECT_EQ(manager->connectRetryCount(), 1);
    hostNotFound(); // its retry is still pending: not counted
    EXPECT_EQ(manager->connectRetryCount(), 1);

    // Shortened again so that each retry runs before the next error.
    manager->setTimerIntervals(10, 40, 150, 5);
    auto retried = [&] { return QTest::qWaitFor([&] { return !manager->connectRetryPending(); }, kWaitMs); };
    for (int expected = 2; expected <= 3; ++expected) {
        ASSERT_TRUE(retried());
        hostNotFound();
        EXPECT_EQ(manager->connectRetryCount(), expected);
    }
    ASSERT_TRUE(retried());
    hostNotFound();
    EXPECT_EQ(manager->connectionStatus(), CameraManager::Disconnected);
}

// The whole program's order on a computer that lists saved profiles as networks: the saved camera's
// profile is listed from the start while its access point is not, and the access point shows up later.
// The join writes the camera's profile anew, so the entry it was joined by is removed and listed again
// while it connects: the join goes on to the one connection, and the access point changes nothing.
TEST_F(CameraManagerTest, AJoinThatRewritesTheListedProfileOfItsNetworkConnectsOnce)
{
    startCamera(20);
    backend->storeProfile(kInterface, kCamera, QStringLiteral("<WLANProfile/>")); // from an earlier join
    listSavedProfiles();
    makeManager();
    manager->setNetworkReturnWait(600);
    ASSERT_TRUE(addNetwork(savedProfileId(kCamera), kCamera));
    ASSERT_TRUE(waitListed(savedProfileId(kCamera)));
    QSignalSpy controlConnections(camera.get(), &LoopbackCamera::clientConnected);
    CapturedLog log;
    manager->addCaptureDevice(kCamera, kCameraId, true, QStringLiteral("PC01000042"), QStringLiteral("1.0"), 7,
                              QString(), QString());
    manager->savedDevicesRead();
    CaptureDevice* device = deviceNamed(kCamera);
    ASSERT_NE(device, nullptr);
    ASSERT_NO_FATAL_FAILURE(answerUntilConnected(20));
    EXPECT_EQ(backend->callCount(QStringLiteral("deleteProfile")), 1) << "the join rewrote the listed profile";

    ASSERT_TRUE(addNetwork(kCameraId, kCamera));
    ASSERT_TRUE(waitListed(kCameraId));
    flushRequests();
    // The rewrite came before the connection: a wrong end of the join would come by the end of the
    // wait for the network's return, which is watched for until well past it.
    EXPECT_FALSE(QTest::qWaitFor([&] { return manager->connectionStatus() != CameraManager::Connected; },
                                 2 * manager->networkReturnWait()));
    EXPECT_EQ(manager->connectionStatus(), CameraManager::Connected);
    EXPECT_EQ(manager->activeCaptureDevice(), device);
    EXPECT_EQ(device->status(), CaptureDevice::Connected);
    EXPECT_TRUE(device->configuration().isValid());
    EXPECT_EQ(backend->callCount(QStringLiteral("connect")), 1);
    EXPECT_EQ(controlConnections.size(), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("Active configuration was removed, disconnecting!")));
    EXPECT_TRUE(log.lines().filter(QStringLiteral("QIODevice::write")).isEmpty());
}

// A network that goes for good while its camera is joined is the camera gone: once the wait for it to
// return is over, the join is given up as for any removed network of the active camera.
TEST_F(CameraManagerTest, ANetworkRemovedForGoodWhileItsCameraIsJoinedEndsTheJoin)
{
    makeManager();
    backend->setConnectAttemptsEnd(false); // the join is asked for and never reports back
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    ASSERT_TRUE(addNetwork(kCameraId, kCamera));
    CaptureDevice* device = deviceNamed(kCamera);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->configuration().isValid(); }, kWaitMs));
    ASSERT_TRUE(manager->connectToCaptureDevice(device));
    CapturedLog log;
    QSignalSpy listed(manager.get(), &CameraManager::captureDevicesChanged);
    ASSERT_TRUE(TestBearerControl::remove(kCameraId));
    ASSERT_TRUE(listed.wait(kWaitMs)); // the removal reached the manager
    EXPECT_EQ(manager->connectionStatus(), CameraManager::Connecting) << "the network may still return";
    EXPECT_EQ(manager->activeCaptureDevice(), device);
    ASSERT_TRUE(waitForState(CameraManager::Disconnected));
    EXPECT_TRUE(log.contains(QStringLiteral("Active configuration was removed, disconnecting!")));
    EXPECT_EQ(manager->activeCaptureDevice(), nullptr);
    EXPECT_EQ(device->status(), CaptureDevice::NotInReach);
}

// The control connection that follows a joined network is that camera's: a camera let go before it
// is made gets none, and the manager stays without a camera.
TEST_F(CameraManagerTest, ACameraLetGoBeforeItsJoinedConnectionGetsNone)
{
    startCamera(20);
    makeManager();
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    QSignalSpy controlConnections(camera.get(), &LoopbackCamera::clientConnected);
    // Let go right after the manager heard of the joined network (this runs after its own handler).
    QObject::connect(
        manager->switcher(), &WifiSwitcher::connectedStateChanged, manager.get(),
        [this](bool joined, const QString&) {
            if (joined)
                manager->disconnect();
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
    ASSERT_TRUE(waitForState(CameraManager::Disconnected));
    QTest::qWait(100); // twenty times the pause between the joined network and the connection
    EXPECT_EQ(controlConnections.size(), 0);
    EXPECT_EQ(camera->countOf(MESSAGE_ID_SERVER_VERSION_REQUEST), 0);
    EXPECT_EQ(manager->connectionStatus(), CameraManager::Disconnected);
    EXPECT_EQ(manager->activeCaptureDevice(), nullptr);
}

TEST_F(CameraManagerTest, ConnectWhileTheSocketIsConnectedChangesNothing)
{
    ASSERT_NE(connectCamera(20), nullptr);
    const int changes = states.size();
    EXPECT_FALSE(manager->connect());
    EXPECT_EQ(states.size(), changes);
}

TEST_F(CameraManagerTest, DisconnectDropsTheActiveDeviceAndSetsTheStateOnce)
{
    makeManager();
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    backend->setConnectAttemptsEnd(false);
    ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
    CapturedLog log;
    manager->disconnect();
    EXPECT_TRUE(log.contains(QStringLiteral("Divraclient already disconnected")));
    EXPECT_EQ(manager->activeCaptureDevice(), nullptr);
    EXPECT_EQ(manager->connectionStatus(), CameraManager::Disconnected);
    const int changes = states.size();
    manager->disconnect();
    EXPECT_EQ(states.size(), changes);

    // A null device drops the active one, leaves the state and returns false.
    ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
    EXPECT_FALSE(manager->connectToCaptureDevice(nullptr));
    EXPECT_TRUE(log.contains(QStringLiteral("Disconnecting currently active connection")));
    EXPECT_EQ(manager->activeCaptureDevice(), nullptr);
    EXPECT_EQ(manager->connectionStatus(), CameraManager::Connecting);
}

TEST_F(CameraManagerTest, FailedJoinGoesBackToScanning)
{
    makeManager();
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    backend->setConnectSucceeds(false);
    QSignalSpy failed(manager.get(), &CameraManager::joinFailed);
    ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
    ASSERT_TRUE(waitForState(CameraManager::Scanning));
    EXPECT_EQ(manager->activeCaptureDevice(), nullptr);
    EXPECT_EQ(states, QList<CameraManager::ConnectionState>({CameraManager::Connecting, CameraManager::Scanning}));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(),
              QStringLiteral("Network IXA_PC01000042 is not joined: every attempt to connect failed"));
}

// A join the switcher cannot even start ends as one whose attempts failed: Scanning, the camera
// dropped, and the operator told why.
struct UnstartedJoin
{
    const char* what;
    std::function<void(FakeWlanBackend&)> arrange;
    const char* reason; // how the reason begins
};

void PrintTo(const UnstartedJoin& c, std::ostream* os)
{
    *os << c.what;
}

class CameraManagerUnstartedJoinTest : public CameraManagerFixture, public ::testing::WithParamInterface<UnstartedJoin>
{
};

TEST_P(CameraManagerUnstartedJoinTest, EndsAsAFailedJoinWithItsReason)
{
    makeManager();
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    GetParam().arrange(*backend);
    QSignalSpy failed(manager.get(), &CameraManager::joinFailed);
    ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
    ASSERT_TRUE(awaitState(*manager, CameraManager::Scanning)) << "the join was left under way";
    EXPECT_EQ(manager->activeCaptureDevice(), nullptr);
    EXPECT_EQ(states, QList<CameraManager::ConnectionState>({CameraManager::Connecting, CameraManager::Scanning}));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.at(0).at(0).toString().startsWith(QString::fromUtf8(GetParam().reason)))
        << failed.at(0).at(0).toString().toStdString();
    EXPECT_FALSE(manager->joinDeadlinePending());
    EXPECT_EQ(backend->callCount(QStringLiteral("connect")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    SwitcherStops, CameraManagerUnstartedJoinTest,
    ::testing::Values(UnstartedJoin{"network not seen",
                                    [](FakeWlanBackend& b) { b.setVisibleNetworks(kInterface, {}); },
                                    "Network IXA_PC01000042 is not joined: no wireless interface sees it"},
                      UnstartedJoin{"profile refused",
                                    [](FakeWlanBackend& b) { b.setSetProfileResult(Wlan::ErrorInvalidParameter, 7); },
                                    "Network IXA_PC01000042 is not joined: Error on WlanSetProfile: "},
                      UnstartedJoin{"profile not read back",
                                    [](FakeWlanBackend& b) { b.setGetProfileResult(Wlan::ErrorInvalidState); },
                                    "Network IXA_PC01000042 is not joined: Error in WlanGetProfile(IXA_PC01000042): "}),
    [](const ::testing::TestParamInfo<UnstartedJoin>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

// A join whose end the system never reports is given up at its deadline as a failed one, and the
// switcher leaves it too, with no profile left behind.
TEST_F(CameraManagerTest, AJoinThatNeverCompletesEndsAtItsDeadlineInTheFailedState)
{
    makeManager();
    manager->setJoinDeadline(300);
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    backend->setConnectAttemptsEnd(false);
    QSignalSpy failed(manager.get(), &CameraManager::joinFailed);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(manager->connectToCaptureDevice(deviceNamed(kCamera)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend->callCount(QStringLiteral("connect")) == 1; }, kWaitMs));
    EXPECT_EQ(manager->connectionStatus(), CameraManager::Connecting);
    ASSERT_TRUE(awaitState(*manager, CameraManager::Scanning, 3000)) << "the join had no end";
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(clock.elapsed(), 285);
    EXPECT_EQ(manager->activeCaptureDevice(), nullptr);
    EXPECT_EQ(states, QList<CameraManager::ConnectionState>({CameraManager::Connecting, CameraManager::Scanning}));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(),
              QStringLiteral("Network IXA_PC01000042 is not joined: it did not connect within 0.3 s"));
    QMetaObject::invokeMethod(
        manager->switcher(), [] {}, Qt::BlockingQueuedConnection);
    EXPECT_TRUE(manager->switcher()->wantedNetwork().name.isEmpty());
    EXPECT_TRUE(backend->profileXml(kInterface, kCamera).isEmpty()) << "the join given up left its profile";
}

// A camera whose network cannot be joined at all is refused before the camera in use is given up for
// it: that camera stays connected, and the operator is told why.
TEST_F(CameraManagerTest, ANetworkThatCannotBeJoinedIsRefusedBeforeTheCameraInUseIsDropped)
{
    CaptureDevice* device = connectCamera(20);
    ASSERT_NE(device, nullptr);
    const QString unjoinable = QStringLiteral("IXA_PC0100\x01"
                                              "0044");
    manager->addCaptureDevice(unjoinable, QStringLiteral("wlan-ixa-44"), false, QStringLiteral("PC01000044"), QString(),
                              0, QString(), QString());
    CaptureDevice* other = deviceNamed(unjoinable);
    ASSERT_NE(other, nullptr);
    states.clear();
    const int profiles = backend->callCount(QStringLiteral("setProfile"));
    const int disconnects = backend->callCount(QStringLiteral("disconnect"));
    QSignalSpy failed(manager.get(), &CameraManager::joinFailed);
    QSignalSpy active(manager.get(), &CameraManager::activeCaptureDeviceChanged);

    EXPECT_FALSE(manager->connectToCaptureDevice(other));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(),
              QStringLiteral("Network IXA_PC0100<U+0001>0044 is not joined: its name holds a character that a Wi-Fi "
                             "profile cannot carry"));
    flushRequests(); // the camera still answers on the same connection
    EXPECT_EQ(manager->activeCaptureDevice(), device);
    EXPECT_TRUE(active.isEmpty());
    EXPECT_EQ(manager->connectionStatus(), CameraManager::Connected);
    EXPECT_TRUE(states.isEmpty());
    EXPECT_EQ(device->status(), CaptureDevice::Connected);
    EXPECT_TRUE(camera->hasClient());
    EXPECT_NE(other->status(), CaptureDevice::Connecting);
    QMetaObject::invokeMethod(
        manager->switcher(), [] {}, Qt::BlockingQueuedConnection);
    EXPECT_EQ(backend->callCount(QStringLiteral("setProfile")), profiles);
    EXPECT_EQ(backend->callCount(QStringLiteral("disconnect")), disconnects);
    EXPECT_EQ(manager->switcher()->wantedNetwork().name, kCamera);
}

TEST_F(CameraManagerTest, CameraRebootDisconnectsLeavesTheNetworkAndScans)
{
    CaptureDevice* device = connectCamera(20);
    ASSERT_NE(device, nullptr);
    QSignalSpy rebooting(device, &CaptureDevice::rebooting);
    const int disconnects = backend->callCount(QStringLiteral("disconnect"));
    camera->send(LoopbackCamera::fixedMessage(MESSAGE_ID_DEVICE_REBOOT_NOTIFICATION, QByteArray()));
    ASSERT_TRUE(waitForState(CameraManager::Scanning));
    EXPECT_EQ(rebooting.size(), 1);
    EXPECT_EQ(manager->activeCaptureDevice(), nullptr);
    EXPECT_EQ(backend->callCount(QStringLiteral("disconnect")), disconnects + 1);
    EXPECT_TRUE(states.contains(CameraManager::Disconnected));
}

TEST_F(CameraManagerTest, LosingEveryActiveNetworkIsOffline)
{
    makeManager();
    ASSERT_TRUE(TestBearerControl::remove(QStringLiteral("lan0")));
    ASSERT_TRUE(waitListed(QStringLiteral("lan0"), false));
    manager->startScanning();
    ASSERT_TRUE(waitForState(CameraManager::Offline));
    // Offline is left only by triggers that do not look at the state.
    manager->startScanning();
    settle();
    EXPECT_EQ(manager->connectionStatus(), CameraManager::Offline);
}

TEST_F(CameraManagerTest, DirectDisconnectOfTheNetworkRacesTheWifiThread)
{
    makeManager();
    manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QString(), 0, QString(),
                              QString());
    backend->setConnectSucceeds(false);
    CaptureDevice* device = deviceNamed(kCamera);
    for (int i = 0; i < 100; ++i) {
        QMetaObject::invokeMethod(manager->switcher(), "switchToWifi", Qt::QueuedConnection, Q_ARG(QString, kCamera),
                                  Q_ARG(QString, QStringLiteral("Tq4#ABCDEF")));
        manager->switcher()->disconnectNetwork();
        if (i % 50 == 0)
            manager->connectToCaptureDevice(device);
    }
    QMetaObject::invokeMethod(
        manager->switcher(), [] {}, Qt::BlockingQueuedConnection);
    manager->switcher()->disconnectNetwork();
    EXPECT_TRUE(manager->switcher()->wantedNetwork().name.isEmpty());
}

// --- commands and reports ---

TEST_F(CameraManagerTest, RateControlSendsOnlyAllOrMiddleAndReportsMapToBits)
{
    CaptureDevice* device = connectCamera(20);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->rateControl(), 7);
    manager->setRateControl(7); // already the device's value
    manager->setRateControl(2);
    manager->setRateControl(4);
    flushRequests();
    ASSERT_EQ(camera->countOf(MESSAGE_ID_RATE_CONTROL_WRITE_REQUEST), 1);
    const LoopbackCamera::Request r = camera->lastOf(MESSAGE_ID_RATE_CONTROL_WRITE_REQUEST);
    EXPECT_EQ((QList<int>{r.uint8At(0), r.uint8At(1), r.uint8At(2), r.uint8At(3), r.uint8At(4)}),
              (QList<int>{1, 1, 251, 1, 1}));

    const struct
    {
        int values[5];
        int bits;
    } reports[] = {{{2, 2, 0, 3, 1}, 1}, {{126, 126, 126, 126, 126}, 7}, {{1, 1, 251, 1, 1}, 4}, {{0, 0, 0, 5, 5}, 2}};
    for (const auto& report : reports) {
        QSignalSpy rate(device, &CaptureDevice::rateControlChanged);
        const int* v = report.values;
        camera->send(rateAnswer(v[0], v[1], v[2], v[3], v[4]));
        ASSERT_TRUE(rate.wait(kWaitMs));
        EXPECT_EQ(device->rateControl(), report.bits);
    }
}

TEST_F(CameraManagerTest, ExposureReportsAndCommandsConvertUnitsAndNeverDivideByZero)
{
    CaptureDevice* device = connectCamera(20);
    ASSERT_NE(device, nullptr);
    struct Row
    {
        int exposure, autoexposure, shownExposure, corrected, real;
    };
    const Row rows[] = {{312, 0, 3200, 3200, 3200}, {400, 0, 2500, 2500, 2500}, {400, 1, -1, 2500, 2500}};
    for (const Row& row : rows) {
        manager->exposureControlResponse(row.exposure, 0, row.autoexposure, -1, -1);
        const QVariantMap e = device->exposure();
        EXPECT_EQ(e.value(QStringLiteral("exposure")).toInt(), row.shownExposure) << row.exposure;
        EXPECT_EQ(e.value(QStringLiteral("correctedExposure")).toInt(), row.corrected) << row.exposure;
        EXPECT_EQ(e.value(QStringLiteral("realExposure")).toInt(), row.real) << row.exposure;
    }
    QSignalSpy exposureChanges(device, &CaptureDevice::exposureChanged);
    manager->exposureControlResponse(400, 0, 1, -1, -1); // the same report again
    manager->exposureControlResponse(0, 0, 0, -1, -1);   // no exposure time
    EXPECT_TRUE(exposureChanges.isEmpty());

    EXPECT_EQ(manager->closestSupportedExposure(35), 40);
    EXPECT_EQ(manager->closestSupportedExposure(45), 50);

    // At protocol 20 the exposure settings go to the camera as a time, or -1 under autoexposure.
    EXPECT_TRUE(manager->setExposureSettings(60, 0, 0, -1, -1));
    EXPECT_TRUE(manager->setExposureSettings(60, 0, 1, -1, -1));
    EXPECT_FALSE(manager->setExposureSettings(0, 0, 0, -1, -1));
    flushRequests();
    const QList<LoopbackCamera::Request> requests = camera->requests();
    QList<QVariantList> sent;
    for (const LoopbackCamera::Request& r : requests)
        if (r.id == MESSAGE_ID_EXPOSURE_SETTINGS_WRITE_REQUEST)
            sent.append(r.payload());
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).value(0).toInt(), 16666);
    EXPECT_EQ(sent.at(1).value(0).toInt(), -1);

    // The old-API path: a 0 denominator sends nothing; the device's own values send nothing.
    const int before = camera->countOf(MESSAGE_ID_CAMERA_SETTINGS_WRITE_REQUEST);
    manager->setCameraSettings(0, 0, -1, -1, -1, -1, -1);
    manager->setCameraSettings(0, device->exposure().value(QStringLiteral("exposure")).toInt(), device->gain(),
                               device->pgaGain(), -1, -1, -1);
    manager->setCameraSettings(0, 60, -1, -1, -1, -1, -1);
    flushRequests();
    ASSERT_EQ(camera->countOf(MESSAGE_ID_CAMERA_SETTINGS_WRITE_REQUEST), before + 1);
    EXPECT_EQ(camera->lastOf(MESSAGE_ID_CAMERA_SETTINGS_WRITE_REQUEST).int32At(4), 16666);
    EXPECT_EQ(device->exposure().value(QStringLiteral("exposure")).toInt(), -1);
    EXPECT_EQ(device->exposure().value(QStringLiteral("correctedExposure")).toInt(), 60);
    EXPECT_EQ(device->gain(), 40);

    // A sensor-settings answer with no exposure time changes nothing.
    QSignalSpy gains(device, &CaptureDevice::gainChanged);
    camera->send(settingsAnswer(0, 12));
    camera->send(
        LoopbackCamera::fixedMessage(MESSAGE_ID_COLOR_TEMPERATURE_READ_RESPONSE, CameraWireWriter().i32(5100).bytes()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->illuminance() == 5100; }, kWaitMs));
    EXPECT_TRUE(gains.isEmpty());
}

TEST_F(CameraManagerTest, OldProtocolTakesExposureThroughSensorSettingsAndTimelapseNeeds28)
{
    CaptureDevice* device = connectCamera(17);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(manager->setExposureSettings(60, 0, 0, -1, -1));
    manager->startTimelapse(100, 0);
    flushRequests();
    EXPECT_EQ(camera->countOf(MESSAGE_ID_EXPOSURE_SETTINGS_WRITE_REQUEST), 0);
    ASSERT_EQ(camera->countOf(MESSAGE_ID_CAMERA_SETTINGS_WRITE_REQUEST), 1);
    EXPECT_EQ(camera->lastOf(MESSAGE_ID_CAMERA_SETTINGS_WRITE_REQUEST).int32At(4), 16666);
    EXPECT_EQ(camera->countOf(MESSAGE_ID_TIMELAPSE_START_REQUEST), 0);
}

TEST_F(CameraManagerTest, TimelapseFromProtocol28PassesItsArgumentsInTheClientsOrder)
{
    ASSERT_NE(connectCamera(28), nullptr);
    manager->startTimelapse(100, 0);
    flushRequests();
    ASSERT_EQ(camera->countOf(MESSAGE_ID_TIMELAPSE_START_REQUEST), 1);
    const LoopbackCamera::Request r = camera->lastOf(MESSAGE_ID_TIMELAPSE_START_REQUEST);
    // One frame per shot, interval 100, no capture-time limit.
    EXPECT_EQ(r.uint32At(0), 1u);
    EXPECT_EQ(r.uint32At(4), 99u);
    EXPECT_EQ(r.uint32At(8), 0u);
}

TEST_F(CameraManagerTest, ReportsLandOnTheActiveDevice)
{
    CaptureDevice* device = connectCamera(20);
    ASSERT_NE(device, nullptr);
    QSignalSpy media(device, &CaptureDevice::mediaFreeTimeChanged);
    camera->send(LoopbackCamera::fixedMessage(
        MESSAGE_ID_SSD_INFO_NOTIFICATION,
        CameraWireWriter().u32(0xA0F).u64(663552000ULL).u64(331776000ULL).zeros(32).bytes()));
    ASSERT_TRUE(media.wait(kWaitMs));
    EXPECT_EQ(device->mediaFreeTime(), 2);
    EXPECT_EQ(device->mediaTotalTime(), 4);

    const struct
    {
        int state;
        bool capturing, timelapse;
        CaptureDevice::BracketingMode bracketing;
    } captureRows[] = {{5, true, false, CaptureDevice::FastBracketing},
                       {0, false, false, CaptureDevice::NoBracketing},
                       {3, true, true, CaptureDevice::NoBracketing}};
    for (const auto& row : captureRows) {
        QMetaObject::invokeMethod(manager.get(), "capturingChanged",
                                  Q_ARG(DivraCameraClient::CaptureState, DivraCameraClient::CaptureState(row.state)));
        EXPECT_EQ(device->capturing(), row.capturing) << row.state;
        EXPECT_EQ(device->timelapseRunning(), row.timelapse) << row.state;
        EXPECT_EQ(device->bracketingMode(), row.bracketing) << row.state;
    }

    QSignalSpy processor(device, &CaptureDevice::temperatureProcessorChanged);
    camera->send(temperatureAnswer(QStringLiteral("Core"), 51.5));
    ASSERT_TRUE(processor.wait(kWaitMs));
    EXPECT_DOUBLE_EQ(device->temperatureProcessor(), 51.5);
    EXPECT_DOUBLE_EQ(device->temperatureSurface(), 0.0);

    QSignalSpy clients(manager.get(), &CameraManager::activeClientConnectionsChanged);
    QMetaObject::invokeMethod(manager.get(), "clientConnectionsChanged", Q_ARG(int, 3));
    ASSERT_EQ(clients.size(), 1);
    EXPECT_EQ(clients.at(0).at(0).toInt(), 2);
}

// What the camera tells of itself reaches the active device as it is, from the handshake and from
// each later answer.
TEST_F(CameraManagerTest, TheCamerasIdentityAndStateLandOnTheActiveDevice)
{
    CaptureDevice* device = connectCamera(20);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->firmware(), QStringLiteral("srv-1.2"));
    EXPECT_EQ(device->hwVersion(), QStringLiteral("HW2"));
    EXPECT_EQ(device->aesId(), 7);
    EXPECT_TRUE(device->encryptedImage());
    EXPECT_EQ(device->bootloader(), QStringLiteral("boot-3"));

    const struct
    {
        const char* what;
        std::function<QByteArray()> message;
        std::function<bool(const CaptureDevice&)> landed;
    } answers[] = {
        {"product code",
         [&] {
             return camera->sizedMessage(MESSAGE_ID_PRODUCT_CODE_RESPONSE,
                                         CameraWireWriter().text(QStringLiteral("P-7"), 64).bytes());
         },
         [](const CaptureDevice& d) { return d.productCode() == QStringLiteral("P-7"); }},
        {"calibration",
         [] {
             return LoopbackCamera::fixedMessage(MESSAGE_ID_CALIBRATION_TIMESTAMP_RESPONSE,
                                                 CameraWireWriter().i32(0).u32(1490000000u).zeros(64).bytes());
         },
         [](const CaptureDevice& d) { return d.calibration() == 1490000000u; }},
        {"capturing time",
         [&] {
             return camera->sizedMessage(MESSAGE_ID_CAPTURE_STATUS_RESPONSE, CameraWireWriter().u32(0).u32(77).bytes());
         },
         [](const CaptureDevice& d) { return d.capturingTime() == 77u; }},
        {"broadcasting",
         [] { return LoopbackCamera::fixedMessage(MESSAGE_ID_STATE_RESPONSE, CameraWireWriter().i32(2).bytes()); },
         [](const CaptureDevice& d) { return d.broadcasting(); }},
        // Device information of a camera below the extended form marks the legacy image.
        {"legacy image",
         [&] {
             camera->setProtocolVersion(10);
             return camera->deviceInfoMessage();
         },
         [](const CaptureDevice& d) { return d.legacyImage(); }},
    };
    for (const auto& answer : answers) {
        camera->send(answer.message());
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.landed(*device); }, kWaitMs)) << answer.what;
    }
}

// The calibration range decides which packages a camera is offered: its client sets it itself from
// protocol 17 and asks the camera for it from 24 (the loopback camera answers 3 to 6).
struct CalibrationRangeCase
{
    int version;
    uint highest;
    uint lowest;
};

class CalibrationRangeTest : public CameraManagerTest, public ::testing::WithParamInterface<CalibrationRangeCase>
{
};

TEST_P(CalibrationRangeTest, TheConnectedCameraTakesTheRangeItsClientHolds)
{
    const CalibrationRangeCase c = GetParam();
    CaptureDevice* device = connectCamera(c.version);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return device->maxSupportedCalibration() == c.highest; }, kWaitMs))
        << device->maxSupportedCalibration();
    EXPECT_EQ(device->minSupportedCalibration(), c.lowest);
    EXPECT_EQ(device->maxSupportedCalibration(), manager->cameraClient()->calibrationMaxSupportedVersion());
}

INSTANTIATE_TEST_SUITE_P(Versions, CalibrationRangeTest,
                         ::testing::Values(CalibrationRangeCase{17, 5, 2}, CalibrationRangeCase{21, 5, 2},
                                           CalibrationRangeCase{23, 5, 2}, CalibrationRangeCase{24, 6, 3}),
                         [](const ::testing::TestParamInfo<CalibrationRangeCase>& info) {
                             return "Protocol" + std::to_string(info.param.version);
                         });

TEST_F(CameraManagerTest, ActivationAndSystemReportsReachTheCloudWithTheCameraData)
{
    // The cloud on 127.0.0.1 and the camera's log download beside the loopback camera.
    LoopbackCloud cloud;
    cloud.configureClients();
    QSettings settings;
    settings.setValue(QStringLiteral("cloud/cdnDomain"), QStringLiteral("cdn.test"));
    settings.setValue(QStringLiteral("cloud/keyPairId"), QString::fromLatin1(LoopbackCloudStore::keyPairId()));
    for (const char* component : {"activation", "firmwareReport"}) {
        const QByteArray distribution = QByteArray(component).toLower();
        settings.setValue(QStringLiteral("cloud/%1/distribution").arg(QLatin1String(component)),
                          QString::fromLatin1(distribution));
        settings.setValue(QStringLiteral("cloud/%1/signature").arg(QLatin1String(component)),
                          QString::fromLatin1(LoopbackCloud::signatureFor(distribution)));
    }
    LoopbackLogServer logs;
    ASSERT_TRUE(logs.listen());
    settings.setValue(QStringLiteral("camera/logBaseUrl"), logs.baseUrl());
    const QString logName = QStringLiteral("PC01000042_20170508-163100.enc");
    logs.setLog(logName, QByteArray("camera log\0bytes", 16));

    CaptureDevice* device = connectCamera(20);
    ASSERT_NE(device, nullptr);
    manager->savedDevicesRead();
    QMetaObject::invokeMethod(manager.get(), "activationResponse", Q_ARG(QString, QStringLiteral("PC01000042")),
                              Q_ARG(qlonglong, 1600000000), Q_ARG(QString, QStringLiteral("fw-3")), Q_ARG(uint, 99u),
                              Q_ARG(QString, QStringLiteral("warranty-7")));
    EXPECT_EQ(device->magicNumber(), QStringLiteral("warranty-7"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cloud.store().requestCount("PUT") >= 1; }, kWaitMs));
    const StoreRequest activation = cloud.store().requests().last();
    EXPECT_EQ(activation.host, QByteArray("activation.cdn.test"));
    EXPECT_TRUE(activation.path.startsWith("/PC01000042/")) << activation.path.toStdString();
    const QJsonObject record = QJsonDocument::fromJson(activation.body).object();
    EXPECT_EQ(record.value(QStringLiteral("serial")).toString(), QStringLiteral("PC01000042"));
    EXPECT_EQ(record.value(QStringLiteral("activationDate")).toDouble(), 1600000000.0);
    EXPECT_EQ(record.value(QStringLiteral("firmware")).toString(), QStringLiteral("fw-3"));
    EXPECT_EQ(record.value(QStringLiteral("calibration")).toInt(), 99);

    QSignalSpy ready(manager.get(), &CameraManager::systemReportReadyForDownload);
    QSignalSpy fetched(manager.get(), &CameraManager::systemReportReadyForUpload);
    QSignalSpy states(manager.get(), &CameraManager::systemReportUploadStatusChanged);
    QMetaObject::invokeMethod(manager.get(), "deviceLogResponse", Q_ARG(int, 3), Q_ARG(QString, QStringLiteral("a")));
    QMetaObject::invokeMethod(manager.get(), "deviceLogResponse", Q_ARG(int, 0), Q_ARG(QString, logName));
    ASSERT_EQ(ready.size(), 2);
    EXPECT_EQ(ready.at(0).at(0).toInt(), 3);
    ASSERT_TRUE(fetched.wait(kWaitMs));
    EXPECT_EQ(fetched.at(0).at(0).toString(), logName);
    EXPECT_EQ(logs.requestedNames(), QStringList{logName}); // status 3 fetched nothing

    manager->sendCurrentFirmwareReport(QStringLiteral("it broke"), QStringLiteral("Ann"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cloud.store().requestCount("PUT") >= 3; }, kWaitMs));
    const QString folder = QStringLiteral("PC01000042/2017-05-08T16:31:00/");
    EXPECT_EQ(cloud.store().object(folder + logName), QByteArray("camera log\0bytes", 16));
    const QByteArray description = cloud.store().object(folder + QStringLiteral("system.log"));
    EXPECT_TRUE(description.startsWith("Application=Ixa-Remote;Version=")) << description.toStdString();
    EXPECT_TRUE(description.endsWith("\nDescription: it broke\nReporter: Ann")) << description.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.size() == 2; }, kWaitMs));
    EXPECT_EQ(states.at(0).at(0).value<SystemReportUpload::ReportUploadState>(), SystemReportUpload::UploadInProgress);
    EXPECT_EQ(states.at(1).at(0).value<SystemReportUpload::ReportUploadState>(), SystemReportUpload::UploadComplete);
    // Nothing is left to cancel.
    manager->cancelCurrentFirmwareReport();
    QTest::qWait(50);
    EXPECT_EQ(cloud.store().requestCount("PUT"), 3);
    manager.reset();
}

// Entering Connected from protocol 27 asks the camera for its statistics; its answer becomes a log item of
// the camera, waiting on disk for the cloud.
TEST_F(CameraManagerTest, TheCamerasStatisticsBecomeALogItemUnderItsSerial)
{
    const QDir items(QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/fw-stats"));
    QDir(items).removeRecursively();
    ASSERT_NE(connectCamera(27), nullptr);
    ASSERT_TRUE(waitForRequest(MESSAGE_ID_STATISTICS_REQUEST));
    camera->send(
        LoopbackCamera::variantMessage(MESSAGE_ID_STATISTICS_RESPONSE, QVariantList{QByteArray("camera counters")}));
    QStringList names;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            names = items.entryList({QStringLiteral("PC01000042_*.ixalog")}, QDir::Files);
            return !names.isEmpty();
        },
        kWaitMs));
    ASSERT_EQ(names.size(), 1);
    QFile item(items.filePath(names.first()));
    ASSERT_TRUE(item.open(QIODevice::ReadOnly));
    EXPECT_EQ(item.readAll(), QByteArray("camera counters"));
}

TEST_F(CameraManagerTest, TemperaturePollFollowsEachAnswerWithTheIntervalThenInForce)
{
    CaptureDevice* device = connectCamera(20);
    ASSERT_NE(device, nullptr);
    manager->setTemperatureUpdateInterval(50);
    manager->setTemperatureUpdateInterval(0); // ignored
    EXPECT_EQ(manager->temperatureUpdateInterval(), 50);
    const int before = camera->countOf(MESSAGE_ID_TEMPERATURE_DATA_REQUEST);
    camera->send(temperatureAnswer(QStringLiteral("Surface"), 30.5));
    ASSERT_TRUE(waitForRequest(MESSAGE_ID_TEMPERATURE_DATA_REQUEST, before + 1));
    EXPECT_DOUBLE_EQ(device->temperatureSurface(), 30.5);
    // No answer to that request: the poll stops by itself.
    QTest::qWait(200);
    EXPECT_EQ(camera->countOf(MESSAGE_ID_TEMPERATURE_DATA_REQUEST), before + 1);
}

// However the camera's connection ends, none of its polls (the temperature poll, the heartbeat) goes on
// after it, nor writes to it. The client drops requests to a closed socket without a word, so the polls
// are watched themselves: neither the temperature request nor a heartbeat is due any longer. A
// connection lost once the camera was connected is not tried again: the camera is left.
enum class ConnectionEnd
{
    UserDisconnects,
    CameraReboots,
    CameraSendsAnUnknownMessage,
    CameraStopsAnsweringHeartbeats,
    CameraCloses
};

class PollsEndWithTheConnectionTest : public CameraManagerTest, public ::testing::WithParamInterface<ConnectionEnd>
{
};

TEST_P(PollsEndWithTheConnectionTest, NoPollWritesOnceTheConnectionHasEnded)
{
    CaptureDevice* device = connectCamera(20);
    ASSERT_NE(device, nullptr);
    DivraCameraClient* client = manager->cameraClient();
    client->setHeartbeatInterval(40);
    client->setHeartbeatStartDelay(10);
    ASSERT_TRUE(waitForRequest(MESSAGE_ID_HEARTBEAT_REQUEST, 2));
    ASSERT_TRUE(client->heartbeatPending());
    // The next temperature request stays due for the whole test: a poll that outlived its connection
    // would still be waiting to go out when the connection has ended.
    manager->setTemperatureUpdateInterval(kWaitMs);
    QSignalSpy processor(device, &CaptureDevice::temperatureProcessorChanged);
    camera->send(temperatureAnswer(QStringLiteral("Core"), 48.0));
    ASSERT_TRUE(processor.wait(kWaitMs));
    ASSERT_TRUE(manager->temperaturePollPending());

    CapturedLog log;
    QSignalSpy connections(camera.get(), &LoopbackCamera::clientConnected);
    CameraManager::ConnectionState left = CameraManager::Disconnected;
    switch (GetParam()) {
    case ConnectionEnd::UserDisconnects:
        manager->disconnect();
        break;
    case ConnectionEnd::CameraReboots:
        camera->send(LoopbackCamera::fixedMessage(MESSAGE_ID_DEVICE_REBOOT_NOTIFICATION, QByteArray()));
        left = CameraManager::Scanning;
        break;
    case ConnectionEnd::CameraSendsAnUnknownMessage:
        camera->send(LoopbackCamera::fixedMessage(2026, QByteArray(8, '\0')));
        break;
    case ConnectionEnd::CameraStopsAnsweringHeartbeats:
        camera->setAnswerHeartbeats(false);
        break;
    case ConnectionEnd::CameraCloses:
        camera->dropConnection();
        break;
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client->connectionStatus() == QAbstractSocket::UnconnectedState; }, kWaitMs));
    EXPECT_FALSE(manager->temperaturePollPending()) << "the temperature poll outlived the connection";
    EXPECT_FALSE(client->heartbeatPending()) << "the heartbeat outlived the connection";
    QTest::qWait(200); // many times the pause before a retry
    EXPECT_TRUE(log.lines().filter(QStringLiteral("QIODevice::write")).isEmpty())
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(manager->connectionStatus(), left);
    EXPECT_EQ(manager->activeCaptureDevice(), nullptr);
    EXPECT_FALSE(manager->connectRetryPending());
    EXPECT_TRUE(connections.isEmpty()) << "a lost connection was tried again";
}

INSTANTIATE_TEST_SUITE_P(Ends, PollsEndWithTheConnectionTest,
                         ::testing::Values(ConnectionEnd::UserDisconnects, ConnectionEnd::CameraReboots,
                                           ConnectionEnd::CameraSendsAnUnknownMessage,
                                           ConnectionEnd::CameraStopsAnsweringHeartbeats, ConnectionEnd::CameraCloses),
                         [](const ::testing::TestParamInfo<ConnectionEnd>& info) -> std::string {
                             switch (info.param) {
                             case ConnectionEnd::UserDisconnects:
                                 return "UserDisconnects";
                             case ConnectionEnd::CameraReboots:
                                 return "CameraReboots";
                             case ConnectionEnd::CameraSendsAnUnknownMessage:
                                 return "CameraSendsAnUnknownMessage";
                             case ConnectionEnd::CameraStopsAnsweringHeartbeats:
                                 return "CameraStopsAnsweringHeartbeats";
                             case ConnectionEnd::CameraCloses:
                                 break;
                             }
                             return "CameraCloses";
                         });

QT_WARNING_POP
