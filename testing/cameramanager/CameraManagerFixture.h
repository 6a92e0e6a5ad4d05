#pragma once

#include "CalibrationDownloader.h"
#include "CameraCloudLink.h"
#include "CameraManager.h"
#include "FakeWlanBackend.h"
#include "LoopbackCamera.h"
#include "TestBearerControl.h"
#include "WifiSwitcher.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// The camera manager on the fake wireless LAN, its control client on the loopback camera and its Wi-Fi
// networks from the test bearer engine, through the real QNetworkConfigurationManager: the frame of the
// camera manager's tests and of the components that work through it. Test thread only.
inline constexpr int kCameraWaitMs = 5000;
inline const QUuid kInterface(QStringLiteral("{6b29fc40-ca47-1067-b31d-00dd010662da}"));
inline const QString kCamera = QStringLiteral("IXA_PC01000042");
inline const QString kCameraId = QStringLiteral("wlan-ixa-42");
inline const QString kPrefix = QStringLiteral("Tq4#");

class CameraManagerFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The test engine alone, before the first configuration manager loads any engine.
        // Settings of this process alone: CTest runs the cases of this file side by side.
        static QTemporaryDir settingsDir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        QCoreApplication::setOrganizationName(QStringLiteral("IxaCameraManagerTest"));
        QCoreApplication::setLibraryPaths({TestBearerControl::pluginRoot()});
    }

    void SetUp() override
    {
        QSettings settings;
        settings.clear();
        // Until a test starts its camera, the control address refuses: nothing listens there.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        settings.setValue(QStringLiteral("camera/controlPort"), closed.serverPort());
        settings.setValue(QStringLiteral("camera/passphrasePrefix"), kPrefix);
        settings.setValue(QStringLiteral("camera/controlAddress"), QStringLiteral("127.0.0.1"));
        // The reachability test of the process's network notifier stays on this computer: a port
        // nothing listens on.
        settings.setValue(QStringLiteral("network/reachabilityUrl"),
                          QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
        backend = std::make_shared<FakeWlanBackend>();
        backend->addInterface(kInterface, QStringLiteral("Wireless adapter"));
        backend->setVisibleNetworks(kInterface, {kCamera, QStringLiteral("IXA_PC01000043")});
        backend->setConnectSucceeds(true);
    }

    void TearDown() override
    {
        manager.reset();
        // The process-wide calibration downloader goes too, with its network thread, so that no test
        // inherits another's downloads.
        delete CalibrationDownloader::instance();
        if (TestBearerControl::engine())
            TestBearerControl::removeAll();
        QCoreApplication::processEvents();
        QSettings().clear();
    }

    // A camera on 127.0.0.1 at the given protocol version; the manager's client points at it.
    void startCamera(int version)
    {
        camera = std::make_unique<LoopbackCamera>(version);
        ASSERT_TRUE(camera->listen());
        QSettings().setValue(QStringLiteral("camera/controlPort"), camera->port());
    }

    void makeManager()
    {
        manager = std::make_unique<CameraManager>(backend, false);
        // With the cloud services behind it, as the program makes it; the manager's child.
        new CameraCloudLink(manager.get());
        manager->setTimerIntervals(40, 40, 150, 5);
        manager->switcher()->setRetryInterval(20);
        manager->cameraClient()->setHeartbeatInterval(60000);
        manager->cameraClient()->setHeartbeatStartDelay(60000);
        QObject::connect(manager.get(), &CameraManager::connectionStatusChanged, manager.get(),
                         [this](CameraManager::ConnectionState s) { states.append(s); });
        // Keeps the computer online, as a wired network would.
        ASSERT_NE(TestBearerControl::engine(), nullptr);
        ASSERT_TRUE(TestBearerControl::add(QStringLiteral("lan0"), QStringLiteral("Wired"),
                                           QNetworkConfiguration::BearerEthernet, QNetworkConfiguration::Active));
    }

    bool addNetwork(const QString& id, const QString& name,
                    QNetworkConfiguration::StateFlags state = QNetworkConfiguration::Discovered,
                    QNetworkConfiguration::BearerType bearer = QNetworkConfiguration::BearerWLAN)
    {
        return TestBearerControl::add(id, name, bearer, state);
    }

    // The identifier under which the system lists a saved profile as a network of its own.
    static QString savedProfileId(const QString& name) { return QStringLiteral("saved-") + name; }

    // Has the system list every saved profile of the wireless LAN as a network, as NetworkManager's bearer
    // lists its saved connections: a profile written is listed (in reach), a profile deleted goes. A join,
    // which writes its network's profile anew, so removes that entry and lists it again.
    void listSavedProfiles()
    {
        backend->setProfileListener([](const QString& operation, const QString& name) {
            if (operation == QLatin1String("deleteProfile"))
                TestBearerControl::remove(savedProfileId(name));
            else
                TestBearerControl::add(savedProfileId(name), name, QNetworkConfiguration::BearerWLAN,
                                       QNetworkConfiguration::Discovered);
        });
    }

    // Waits until the manager's own configuration manager lists the identifier (or no longer does).
    bool waitListed(const QString& id, bool listed = true)
    {
        return QTest::qWaitFor(
            [&] {
                const QNetworkConfiguration conf = QNetworkConfigurationManager().configurationFromIdentifier(id);
                return conf.isValid() == listed;
            },
            kCameraWaitMs);
    }

    CaptureDevice* deviceNamed(const QString& name) const
    {
        for (CaptureDevice* d : manager->knownDevices())
            if (d->name() == name)
                return d;
        QAbstractListModel* m = manager->getModel();
        for (int row = 0; row < m->rowCount(); ++row) {
            auto* d = m->data(m->index(row, 0), Qt::UserRole + 1).value<CaptureDevice*>();
            if (d && d->name() == name)
                return d;
        }
        return nullptr;
    }

    bool waitForState(CameraManager::ConnectionState state, int ms = kCameraWaitMs)
    {
        return QTest::qWaitFor([&] { return manager->connectionStatus() == state; }, ms);
    }

    bool waitForRequest(quint32 id, int count = 1)
    {
        return QTest::qWaitFor([&] { return camera->countOf(id) >= count; }, kCameraWaitMs);
    }

    // Adds a saved camera and joins it; the client connects to the loopback camera.
    CaptureDevice* joinSavedCamera()
    {
        manager->addCaptureDevice(kCamera, kCameraId, false, QStringLiteral("PC01000042"), QStringLiteral("1.0"), 7,
                                  QStringLiteral("magic"), QString());
        CaptureDevice* device = deviceNamed(kCamera);
        if (!device || !manager->connectToCaptureDevice(device))
            return nullptr;
        if (!QTest::qWaitFor([&] { return camera->hasClient(); }, kCameraWaitMs))
            return nullptr;
        return device;
    }

    // Plays the camera's answers on the way to Connected for protocol 3 and above.
    void answerUntilConnected(int version)
    {
        ASSERT_TRUE(waitForRequest(CameraProtocol::MESSAGE_ID_COLOR_TEMPERATURE_READ_REQUEST));
        camera->send(LoopbackCamera::fixedMessage(CameraProtocol::MESSAGE_ID_COLOR_TEMPERATURE_READ_RESPONSE,
                                                  CameraWireWriter().i32(4500).bytes()));
        ASSERT_TRUE(waitForRequest(CameraProtocol::MESSAGE_ID_CAMERA_SETTINGS_READ_REQUEST));
        camera->send(settingsAnswer(33333, 40));
        if (version >= 17) {
            ASSERT_TRUE(waitForRequest(CameraProtocol::MESSAGE_ID_RATE_CONTROL_READ_REQUEST));
            camera->send(rateAnswer(126, 126, 126, 126, 126));
        }
        ASSERT_TRUE(waitForState(CameraManager::Connected));
    }

    CaptureDevice* connectCamera(int version)
    {
        startCamera(version);
        makeManager();
        CaptureDevice* device = joinSavedCamera();
        if (!device)
            return nullptr;
        if (version >= 3)
            answerUntilConnected(version);
        if (!waitForState(CameraManager::Connected))
            return nullptr;
        return device;
    }

    QByteArray settingsAnswer(int exposureTime, int gain) const
    {
        return LoopbackCamera::fixedMessage(
            CameraProtocol::MESSAGE_ID_CAMERA_SETTINGS_READ_RESPONSE,
            CameraWireWriter().i32(0).i32(exposureTime).i32(gain).i32(3).i32(0).i32(0).i32(0).bytes());
    }

    QByteArray rateAnswer(int tl, int tr, int m, int bl, int br) const
    {
        return camera->sizedMessage(CameraProtocol::MESSAGE_ID_RATE_CONTROL_RESPONSE, CameraWireWriter()
                                                                                          .u8(quint8(tl))
                                                                                          .u8(quint8(tr))
                                                                                          .u8(quint8(m))
                                                                                          .u8(quint8(bl))
                                                                                          .u8(quint8(br))
                                                                                          .u8(0)
                                                                                          .u16(0)
                                                                                          .bytes());
    }

    // A temperature-data answer with one named point.
    static QByteArray temperatureAnswer(const QString& name, double temperature)
    {
        const QVariantList point{name, QVariant(QVariantList{QStringLiteral("sensor"), 1, temperature, 0.0, 0.0})};
        QVariantList payload;
        payload.append(QVariant(point)); // appended: a braced list of one list would copy it
        return LoopbackCamera::variantMessage(CameraProtocol::MESSAGE_ID_TEMPERATURE_DATA_RESPONSE, payload);
    }

    // Sends a state request and waits for it, so that every earlier request has arrived.
    void flushRequests()
    {
        const int before = camera->countOf(CameraProtocol::MESSAGE_ID_STATE_REQUEST);
        manager->updateState();
        ASSERT_TRUE(waitForRequest(CameraProtocol::MESSAGE_ID_STATE_REQUEST, before + 1));
    }

    // Lets queued reports of the client and the switcher reach the manager.
    void settle() { QTest::qWait(30); }

    std::shared_ptr<FakeWlanBackend> backend;
    std::unique_ptr<LoopbackCamera> camera;
    std::unique_ptr<CameraManager> manager;
    QList<CameraManager::ConnectionState> states;
};

QT_WARNING_POP
