#include "CameraManager.h"

#include "ActivationDataUploader.h"
#include "CalibrationDownloader.h"
#include "CameraFeaturesLoader.h"
#include "FirmwareStatisticsHandler.h"
#include "NetworkManagerBackend.h"
#include "Serial2Pin.h"
#include "SorvantaLogger.h"
#include "WifiSwitcher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QSettings>
#include <algorithm>
#include <limits>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

const QStringList cameraNetworkPrefixes{QStringLiteral("IXA_")};

namespace {

// The camera's fixed address is a setting so that a test or a lab can point it elsewhere.
const char kControlAddressKey[] = "camera/controlAddress";
const char kControlPortKey[] = "camera/controlPort";
const char kDefaultControlAddress[] = "192.168.0.1";
constexpr int kDefaultControlPort = 6464;

// One second of recording: 30 frames of 5,529,600 bytes.
constexpr qulonglong kRecordingBytesPerSecond = 165888000ULL;

bool isWlan(const QNetworkConfiguration& conf)
{
    return conf.bearerType() == QNetworkConfiguration::BearerWLAN;
}

// A camera listed under several entries at once keeps the one it holds, unless another is no less in
// reach: an entry saved but out of reach does not hide one that is seen.
bool takesConfiguration(const QNetworkConfiguration& held, const QNetworkConfiguration& conf)
{
    return !held.isValid() || held.identifier() == conf.identifier() || int(conf.state()) >= int(held.state());
}

} // namespace

CameraManager::CameraManager(bool disableTimesync, QObject* parent)
    : CameraManager(NetworkManagerBackend::fromSettings(), disableTimesync, parent)
{
}

CameraManager::CameraManager(std::shared_ptr<Wlan::Backend> wlanBackend, bool disableTimesync, QObject* parent)
    : QObject(parent)
    , disableTimesync(disableTimesync)
    , model([](CaptureDevice* a, CaptureDevice* b) { return *a < *b; },
            [](CaptureDevice* a, CaptureDevice* b) { return *a > *b; })
    , knownDevicesModel(&CameraManager::knownLessThanAscending, &CameraManager::knownLessThanDescending)
{
    qRegisterMetaType<CameraManager::ConnectionState>("ConnectionState");
    qRegisterMetaType<CameraManager::ConnectionState>("CameraManager::ConnectionState");
    qRegisterMetaType<FirmwareReportUploader::ReportUploadState>("FirmwareReportUploader::ReportUploadState");
    qRegisterMetaType<QNetworkConfiguration>();

    connectTimer.setInterval(1500);
    connectTimer.setSingleShot(true);
    reconnectTimer.setInterval(1500);
    reconnectTimer.setSingleShot(true);
    statusResetTimer.setInterval(5000);
    statusResetTimer.setSingleShot(true);
    networkReturnTimer.setInterval(1500);
    networkReturnTimer.setSingleShot(true);
    temperatureTimer.setInterval(m_temperatureUpdateInterval);
    temperatureTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, this, [this] { connect(); });
    QObject::connect(&reconnectTimer, &QTimer::timeout, this, &CameraManager::reconnectNetwork);
    QObject::connect(&statusResetTimer, &QTimer::timeout, this, &CameraManager::resetConnectionStatus);
    QObject::connect(&networkReturnTimer, &QTimer::timeout, this, [this] {
        if (m_activeCaptureDevice && !m_activeCaptureDevice->configuration().isValid())
            disconnectFromRemovedNetwork();
    });
    QObject::connect(&temperatureTimer, &QTimer::timeout, this, &CameraManager::updateCameraTemperature);

    QObject::connect(&networkManager, &QNetworkConfigurationManager::configurationAdded, this,
                     &CameraManager::configurationAdded);
    QObject::connect(&networkManager, &QNetworkConfigurationManager::configurationChanged, this,
                     &CameraManager::configurationChanged);
    QObject::connect(&networkManager, &QNetworkConfigurationManager::configurationRemoved, this,
                     &CameraManager::configurationRemoved);
    QObject::connect(&networkManager, &QNetworkConfigurationManager::onlineStateChanged, this,
                     &CameraManager::onlineStateChanged);
    QObject::connect(&networkManager, &QNetworkConfigurationManager::updateCompleted, this,
                     &CameraManager::updateComplete);

    wifiSwitcher = new WifiSwitcher(std::move(wlanBackend));
    QObject::connect(wifiSwitcher, &WifiSwitcher::connectedStateChanged, this, &CameraManager::connectedStateChange);
    QObject::connect(wifiSwitcher, &WifiSwitcher::wifiPowerStateChanged, this, &CameraManager::wifiPowerStateChanged);
    QObject::connect(&wifiThread, &QThread::finished, wifiSwitcher, &QObject::deleteLater);
    wifiSwitcher->moveToThread(&wifiThread);
    wifiThread.start(QThread::InheritPriority);
    QMetaObject::invokeMethod(wifiSwitcher, "requestWifiPowerState", Qt::QueuedConnection);

    const QSettings settings;
    client.setServerAddress(
        settings.value(QLatin1String(kControlAddressKey), QString::fromLatin1(kDefaultControlAddress)).toString());
    client.setServerPort(settings.value(QLatin1String(kControlPortKey), kDefaultControlPort).toInt());
    client.setDisableTimesync(disableTimesync);

    QObject::connect(&client, &DivraCameraClient::connectionStatusChanged, this,
                     &CameraManager::clientConnectionChange);
    QObject::connect(&client, &DivraCameraClient::error, this, &CameraManager::clientError);
    QObject::connect(&client, &DivraCameraClient::protocolIdChanged, this, &CameraManager::protocolIdChanged);
    QObject::connect(&client, &DivraCameraClient::deviceSerialNumberChanged, this,
                     &CameraManager::deviceSerialNumberChanged);
    QObject::connect(&client, &DivraCameraClient::serverVersionChanged, this,
                     &CameraManager::deviceFirmwareVersionChanged);
    QObject::connect(&client, &DivraCameraClient::calibrationTimestampChanged, this,
                     &CameraManager::deviceCalibrationChanged);
    QObject::connect(&client, &DivraCameraClient::legacyImageChanged, this, &CameraManager::legacyImageChanged);
    QObject::connect(&client, &DivraCameraClient::encryptedChanged, this, &CameraManager::encryptedImageChanged);
    QObject::connect(&client, &DivraCameraClient::aesIdChanged, this, &CameraManager::aesIdChanged);
    QObject::connect(&client, &DivraCameraClient::hwVersionChanged, this, &CameraManager::hwVersionChanged);
    QObject::connect(&client, &DivraCameraClient::productCodeChanged, this, &CameraManager::productCodeChanged);
    QObject::connect(&client, &DivraCameraClient::bootloaderVersionChanged, this, &CameraManager::bootloaderChanged);
    QObject::connect(&client, &DivraCameraClient::colorTemperatureResponse, this,
                     &CameraManager::colorTemperatureChanged);
    QObject::connect(&client, &DivraCameraClient::settingsReadResponse, this, &CameraManager::cameraSettingsResponse);
    QObject::connect(&client, &DivraCameraClient::rateControlStatusResponse, this,
                     &CameraManager::rateControlStatusChanged);
    QObject::connect(&client, &DivraCameraClient::exposureControlResponse, this,
                     &CameraManager::exposureControlResponse);
    QObject::connect(&client, &DivraCameraClient::cameraTemperatureResponse, this,
                     &CameraManager::deviceTemperatureChanged);
    QObject::connect(&client, &DivraCameraClient::temperatureDataResponse, this,
                     &CameraManager::temperatureDataChanged);
    QObject::connect(&client, &DivraCameraClient::capturingChanged, this, &CameraManager::capturingChanged);
    QObject::connect(&client, &DivraCameraClient::capturingTimeChanged, this, &CameraManager::capturingTimeChanged);
    QObject::connect(&client, &DivraCameraClient::powerChanged, this, &CameraManager::powerChanged);
    QObject::connect(&client, &DivraCameraClient::batteryNotification, this, &CameraManager::batteryNotification);
    QObject::connect(&client, &DivraCameraClient::ssdStateNotification, this, &CameraManager::ssdStateNotification);
    QObject::connect(&client, &DivraCameraClient::clientsConnnectedNotification, this,
                     &CameraManager::clientConnectionsChanged);
    QObject::connect(&client, &DivraCameraClient::timelapseSettingChanged, this,
                     &CameraManager::timelapseSettingsChanged);
    QObject::connect(&client, &DivraCameraClient::rebootNotification, this, &CameraManager::deviceRebooting);
    QObject::connect(&client, &DivraCameraClient::poweroffNotification, this, &CameraManager::deviceShuttingDown);
    QObject::connect(&client, &DivraCameraClient::activationInfoResponse, this, &CameraManager::activationResponse);
    QObject::connect(&client, &DivraCameraClient::deviceLogsResponse, this, &CameraManager::deviceLogResponse);
    QObject::connect(&client, &DivraCameraClient::statisticsChanged, this, &CameraManager::deviceStatisticsResponse);
    QObject::connect(&client, &DivraCameraClient::calibrationUpdated, this, &CameraManager::calibrationUpdated);

    CalibrationDownloader::instance();
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, &CameraManager::closing);

    model.sort(0, Qt::DescendingOrder);
    knownDevicesModel.sort(0, Qt::AscendingOrder);
    statisticsHandler = new FirmwareStatisticsHandler(this);
}

CameraManager::~CameraManager()
{
    disconnect(false);
    wifiThread.quit();
    wifiThread.wait();
    // The devices are the manager's; the models only point at them.
    model.clear();
    knownDevicesModel.clear();
    qDeleteAll(devices);
}

QQmlListProperty<CaptureDevice> CameraManager::captureDevices()
{
    return QQmlListProperty<CaptureDevice>(
        this, &devices,
        [](QQmlListProperty<CaptureDevice>* p, CaptureDevice* d) {
            static_cast<QList<CaptureDevice*>*>(p->data)->append(d);
        },
        [](QQmlListProperty<CaptureDevice>* p) { return static_cast<QList<CaptureDevice*>*>(p->data)->size(); },
        [](QQmlListProperty<CaptureDevice>* p, int i) { return static_cast<QList<CaptureDevice*>*>(p->data)->at(i); },
        [](QQmlListProperty<CaptureDevice>* p) { static_cast<QList<CaptureDevice*>*>(p->data)->clear(); });
}

void CameraManager::setTimerIntervals(int connectRetryMs, int reconnectMs, int statusResetMs, int joinedConnectDelayMs)
{
    connectTimer.setInterval(connectRetryMs);
    reconnectTimer.setInterval(reconnectMs);
    statusResetTimer.setInterval(statusResetMs);
    joinedConnectDelay = joinedConnectDelayMs;
}

bool CameraManager::isCameraNetworkName(const QString& name)
{
    return std::any_of(cameraNetworkPrefixes.cbegin(), cameraNetworkPrefixes.cend(),
                       [&](const QString& prefix) { return name.startsWith(prefix, Qt::CaseSensitive); });
}

int CameraManager::cameraTypeForSerial(const QString& serial)
{
    if (serial.startsWith(QLatin1String("PC01")))
        return 2;
    return 1;
}

bool CameraManager::knownLessThanAscending(CaptureDevice* a, CaptureDevice* b)
{
    const bool aConnected = a->status() == CaptureDevice::Connected;
    const bool bConnected = b->status() == CaptureDevice::Connected;
    if (aConnected != bConnected)
        return aConnected;
    return a->name() < b->name();
}

bool CameraManager::knownLessThanDescending(CaptureDevice* a, CaptureDevice* b)
{
    const bool aConnected = a->status() == CaptureDevice::Connected;
    const bool bConnected = b->status() == CaptureDevice::Connected;
    if (aConnected != bConnected)
        return bConnected;
    return b->name() < a->name();
}

// --- state machine ---

void CameraManager::setConnectionStatus(ConnectionState status)
{
    if (status == Busy)
        statusResetTimer.start();
    else
        statusResetTimer.stop();
    if (status == m_connectionStatus)
        return;
    m_connectionStatus = status;
    updateCaptureDevices();
    if (status == Connected) {
        SorvantaLogger::appendLogData(QStringLiteral("connectedTimes"), 1);
        if (client.protocolId() >= 27)
            client.requestStatistics();
    }
    emit connectionStatusChanged(status);
}

void CameraManager::updateDeviceStatus(CaptureDevice* device)
{
    if (device == m_activeCaptureDevice) {
        switch (m_connectionStatus) {
        case Busy:
            device->setStatus(CaptureDevice::Busy);
            return;
        case Connecting:
            device->setStatus(CaptureDevice::Connecting);
            return;
        case Connected:
            device->setStatus(CaptureDevice::Connected);
            return;
        default:
            break;
        }
    }
    const QNetworkConfiguration conf = device->configuration();
    if (!conf.isValid()) {
        device->setStatus(CaptureDevice::NotInReach);
        return;
    }
    const QNetworkConfiguration::StateFlags state = conf.state();
    if (state == QNetworkConfiguration::Defined) {
        device->setStatus(CaptureDevice::NotInReach);
    } else if (state == QNetworkConfiguration::Undefined || state == QNetworkConfiguration::Discovered ||
               state == QNetworkConfiguration::Active) {
        if (knownDevicesModel.contains(device))
            device->setStatus(CaptureDevice::Available);
    }
}

void CameraManager::sortDevices()
{
    std::sort(devices.begin(), devices.end(),
              [](CaptureDevice* a, CaptureDevice* b) { return int(a->status()) > int(b->status()); });
}

void CameraManager::updateCaptureDevices()
{
    if ((m_connectionStatus == Offline || m_connectionStatus == Disconnected) && m_activeCaptureDevice)
        setActiveCaptureDevice(nullptr);
    for (CaptureDevice* device : qAsConst(devices))
        updateDeviceStatus(device);
    sortDevices();
    emit captureDevicesChanged();
    model.sort(0, model.currentSortOrder());
    knownDevicesModel.sort(0, knownDevicesModel.currentSortOrder());
}

void CameraManager::releaseActiveDevice()
{
    networkReturnTimer.stop();
    QObject::disconnect(broadcastingForward);
    m_activeCaptureDevice->setConnectedClients(0);
}

void CameraManager::setActiveCaptureDevice(CaptureDevice* device)
{
    if (device == m_activeCaptureDevice)
        return;
    if (m_activeCaptureDevice)
        releaseActiveDevice();
    m_activeCaptureDevice = device;
    if (device)
        broadcastingForward =
            QObject::connect(device, &CaptureDevice::broadcastingChanged, this, &CameraManager::broadcastingChanged);
    emit activeCaptureDeviceChanged(device);
}

// A camera is known by its network's identifier, and else by its network's name: the system can list
// one camera network under several identifiers (on Linux the access point seen and, once joined, the
// connection saved for it), and each of them is that one camera. The identifier saved in the settings
// is one of them, so a saved camera is found under any.
CaptureDevice* CameraManager::deviceForConfiguration(const QNetworkConfiguration& conf) const
{
    const QString id = conf.identifier();
    for (CaptureDevice* device : devices) {
        if (device->identifier() == id)
            return device;
    }
    const QString name = conf.name();
    for (CaptureDevice* device : devices) {
        if (device->name() == name)
            return device;
    }
    return nullptr;
}

// The camera that a removed configuration leaves: the one holding it, or, holding none, the one of its
// identifier. A camera that has taken another entry of the same network keeps it.
CaptureDevice* CameraManager::deviceLosingConfiguration(const QNetworkConfiguration& conf) const
{
    CaptureDevice* device = deviceForConfiguration(conf);
    if (!device)
        return nullptr;
    // The configuration held is already invalid when its removal arrives, but keeps its identifier.
    const QString held = device->configuration().identifier();
    return (held.isEmpty() ? device->identifier() : held) == conf.identifier() ? device : nullptr;
}

// Another entry the system still lists for a removed configuration's network, the one most in reach;
// an invalid configuration when there is none.
QNetworkConfiguration CameraManager::otherEntryOfNetwork(const QNetworkConfiguration& removed)
{
    QNetworkConfiguration other;
    const QList<QNetworkConfiguration> listed = networkManager.allConfigurations();
    for (const QNetworkConfiguration& conf : listed) {
        if (conf.isValid() && isWlan(conf) && conf.name() == removed.name() &&
            conf.identifier() != removed.identifier() && (!other.isValid() || conf.state() > other.state()))
            other = conf;
    }
    return other;
}

// --- discovery ---

void CameraManager::configurationAdded(QNetworkConfiguration conf)
{
    if (!isWlan(conf) || !isCameraNetworkName(conf.name()))
        return;
    CaptureDevice* device = deviceForConfiguration(conf);
    if (device) {
        if (takesConfiguration(device->configuration(), conf))
            device->setConfiguration(conf);
        if (device == m_activeCaptureDevice && device->configuration().isValid())
            networkReturnTimer.stop();
        updateDeviceStatus(device);
        CalibrationDownloader::instance()->getLatestForDevice(device->cameraSerial(), false);
        if (device->cameIntoReach())
            emit captureDeviceFound(device);
    } else {
        device = new CaptureDevice(conf.name(), conf.identifier(), conf);
        updateDeviceStatus(device);
        CalibrationDownloader::instance()->getLatestForDevice(device->cameraSerial(), false);
        devices.append(device);
        emit captureDeviceFound(device);
        model.insertSorted(device);
    }
    if (conf.state() > QNetworkConfiguration::Defined && device->autoConnect() && !m_activeCaptureDevice &&
        m_connectionStatus != Connected)
        connectToCaptureDevice(device);
    sortDevices();
    emit captureDevicesChanged();
    model.sort(0, model.currentSortOrder());
}

void CameraManager::configurationChanged(QNetworkConfiguration conf)
{
    if (!isWlan(conf) || !isCameraNetworkName(conf.name()))
        return;
    if (CaptureDevice* device = deviceForConfiguration(conf)) {
        updateDeviceStatus(device);
        if (device->cameIntoReach())
            emit captureDeviceFound(device);
        configurationAdded(conf);
        return;
    }
    sortDevices();
    emit captureDevicesChanged();
    model.sort(0, model.currentSortOrder());
}

void CameraManager::configurationRemoved(QNetworkConfiguration conf)
{
    if (!isCameraNetworkName(conf.name()))
        return;
    if (CaptureDevice* device = deviceLosingConfiguration(conf)) {
        device->setConfiguration(otherEntryOfNetwork(conf));
        if (device->configuration().isValid()) {
            updateDeviceStatus(device);
        } else if (device->status() == CaptureDevice::NewDevice) {
            removeCaptureDevice(device);
        } else {
            updateDeviceStatus(device);
            if (device == m_activeCaptureDevice) {
                // The join under way may have rewritten the network's profile: wait for it to return.
                if (m_connectionStatus == Connecting)
                    networkReturnTimer.start();
                else
                    disconnectFromRemovedNetwork();
            }
        }
    }
    sortDevices();
    emit captureDevicesChanged();
    model.sort(0, model.currentSortOrder());
}

void CameraManager::disconnectFromRemovedNetwork()
{
    qDebug() << "Active configuration was removed, disconnecting!";
    disconnect(true);
}

// --- joining and connecting ---

bool CameraManager::connectToCaptureDevice(CaptureDevice* captureDevice)
{
    if (m_activeCaptureDevice && m_activeCaptureDevice != captureDevice) {
        qDebug() << "Disconnecting currently active connection";
        connectRetries = 0;
        disconnect(false);
    }
    if (!captureDevice)
        return false;
    const QString name = captureDevice->name();
    // Built for this join only and handed to the switcher; nothing here keeps or prints it.
    const QString passphrase = cameraNetworkPassphrase(name);
    if (passphrase.isEmpty()) {
        qDebug() << "No passphrase for the camera network; not joining it";
        return false;
    }
    setActiveCaptureDevice(captureDevice);
    QMetaObject::invokeMethod(wifiSwitcher, "switchToWifi", Qt::QueuedConnection, Q_ARG(QString, name),
                              Q_ARG(QString, passphrase));
    setConnectionStatus(Connecting);
    return true;
}

void CameraManager::connectedStateChange(bool connected, QString network)
{
    if (connected) {
        if (m_activeCaptureDevice && m_activeCaptureDevice->name() == network && m_connectionStatus != Connected) {
            connectRetries = 0;
            networkRetries = 0;
            // The connection is the joined camera's: dropped or replaced meanwhile, it gets none.
            QTimer::singleShot(joinedConnectDelay, this,
                               [this, joined = QPointer<CaptureDevice>(m_activeCaptureDevice)] {
                                   if (joined && joined == m_activeCaptureDevice)
                                       connect();
                               });
        }
        return;
    }
    if (m_connectionStatus == Connected) {
        disconnect(true);
    } else {
        disconnect(false);
        setConnectionStatus(Scanning);
    }
}

bool CameraManager::connect()
{
    const QAbstractSocket::SocketState socketState = client.connectionStatus();
    if (socketState == QAbstractSocket::ConnectedState || socketState == QAbstractSocket::ConnectingState)
        return false;
    setConnectionStatus(Connecting);
    return client.connect();
}

void CameraManager::clientConnectionChange()
{
    switch (client.connectionStatus()) {
    case QAbstractSocket::UnconnectedState:
    case QAbstractSocket::ClosingState:
        if (m_connectionStatus != Connecting)
            setConnectionStatus(Disconnected);
        break;
    case QAbstractSocket::ConnectedState:
        connectRetries = 0;
        if (m_activeCaptureDevice && !knownDevicesModel.contains(m_activeCaptureDevice))
            knownDevicesModel.insertSorted(m_activeCaptureDevice);
        break;
    default:
        setConnectionStatus(Connecting);
        break;
    }
}

void CameraManager::clientError(QString error, QAbstractSocket::SocketError socketError)
{
    qDebug() << "Client TCP error occurred:" << error;
    switch (socketError) {
    case QAbstractSocket::ConnectionRefusedError:
        setConnectionStatus(Busy);
        break;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::NetworkError: {
        const int attempts = networkRetries++;
        if (attempts <= 3)
            reconnectTimer.start();
        else
            setConnectionStatus(Disconnected);
        break;
    }
    default:
        if (connectRetries < 3) {
            if (!connectTimer.isActive()) {
                ++connectRetries;
                connectTimer.start();
            }
        } else {
            setConnectionStatus(Disconnected);
        }
        break;
    }
}

void CameraManager::reconnectNetwork()
{
    connectToCaptureDevice(m_activeCaptureDevice);
}

void CameraManager::resetConnectionStatus()
{
    if (m_connectionStatus == Busy)
        setConnectionStatus(Disconnected);
}

void CameraManager::disconnect(bool updateState)
{
    const QAbstractSocket::SocketState socketState = client.connectionStatus();
    if (socketState == QAbstractSocket::ConnectedState || socketState == QAbstractSocket::ConnectingState)
        client.disconnect();
    else
        qDebug() << "Divraclient already disconnected";
    if (m_activeCaptureDevice) {
        releaseActiveDevice();
        m_activeCaptureDevice = nullptr;
        emit activeCaptureDeviceChanged(nullptr);
    }
    if (updateState)
        setConnectionStatus(Disconnected);
}

void CameraManager::restoreConnection()
{
    QMetaObject::invokeMethod(wifiSwitcher, "restoreNetwork", Qt::QueuedConnection);
}

// --- forgetting, saved cameras, scanning ---

void CameraManager::dropDevice(CaptureDevice* device)
{
    devices.removeAll(device);
    model.removeItem(device);
    emit captureDeviceRemoved(device);
    emit captureDevicesChanged();
    device->deleteLater();
}

bool CameraManager::forgetCaptureDevice(CaptureDevice* captureDevice)
{
    if (!captureDevice)
        return false;
    if (captureDevice == m_activeCaptureDevice)
        setActiveCaptureDevice(nullptr);
    if (captureDevice->status() != CaptureDevice::NewDevice)
        QMetaObject::invokeMethod(wifiSwitcher, "removeConfig", Qt::QueuedConnection,
                                  Q_ARG(QString, captureDevice->name()));
    if (knownDevicesModel.contains(captureDevice))
        knownDevicesModel.removeItem(captureDevice);
    captureDevice->setStatus(CaptureDevice::NewDevice);
    updateDeviceStatus(captureDevice);
    networkManager.updateConfigurations();
    if (networkManager.allConfigurations().contains(captureDevice->configuration()))
        return false;
    captureDevice->setConfiguration(QNetworkConfiguration());
    dropDevice(captureDevice);
    return true;
}

void CameraManager::removeCaptureDevice(CaptureDevice* device)
{
    if (!device)
        return;
    if (forgetCaptureDevice(device))
        return;
    dropDevice(device);
}

void CameraManager::addCaptureDevice(QString name, QString identifier, bool autoConnect, QString cameraSerial,
                                     QString firmware, uint calibration, QString magicNumber, QString skipVersion)
{
    qDebug() << QStringLiteral("Adding device: '") + name + QStringLiteral("' (") + identifier +
                    QStringLiteral(") serial: ") + cameraSerial + QStringLiteral(" firmware: ") + firmware;
    CaptureDevice* device = nullptr;
    for (CaptureDevice* candidate : qAsConst(devices)) {
        if (candidate->cameraSerial() == cameraSerial && !candidate->name().startsWith(QLatin1String("IXA"))) {
            device = candidate;
            break;
        }
    }
    CaptureDevice::ConnectionState status = CaptureDevice::NotInReach;
    if (device) {
        status = device->status();
        if (status == CaptureDevice::Connecting || status == CaptureDevice::Connected)
            status = CaptureDevice::Available;
        devices.removeAll(device);
        if (model.contains(device))
            model.removeItem(device);
    } else {
        device = new CaptureDevice(name, identifier, QNetworkConfiguration());
    }
    device->setAutoConnect(autoConnect);
    device->setCameraSerial(cameraSerial);
    device->setFeatures(CameraFeaturesLoader::loadFeatures(cameraTypeForSerial(cameraSerial), -1));
    device->setFirmware(firmware);
    device->setSkipVersion(skipVersion);
    device->setCalibration(calibration);
    device->setMagicNumber(magicNumber);
    device->setStatus(status);
    CalibrationDownloader::instance()->getLatestForDevice(device->cameraSerial(), false);
    devices.append(device);
    emit captureDevicesChanged();
    model.insertSorted(device);
    // A refreshed camera is already known; a second row would save it twice.
    if (!knownDevicesModel.contains(device))
        knownDevicesModel.insertSorted(device);
}

QList<CaptureDevice*> CameraManager::knownDevices()
{
    return knownDevicesModel.itemList();
}

void CameraManager::savedDevicesRead()
{
    const QList<QNetworkConfiguration> configurations = networkManager.allConfigurations();
    for (const QNetworkConfiguration& conf : configurations) {
        if (isWlan(conf))
            configurationAdded(conf);
    }
    if (!activationUploader)
        activationUploader = new ActivationDataUploader(this);
    if (!reportUploader) {
        reportUploader = new FirmwareReportUploader(this);
        QObject::connect(reportUploader, &FirmwareReportUploader::fileUploadProgress, this,
                         &CameraManager::systemReportUploadProgress);
        QObject::connect(reportUploader, &FirmwareReportUploader::downloadProgress, this,
                         &CameraManager::systemReportDownloadProgress);
        QObject::connect(reportUploader, &FirmwareReportUploader::fileUploadStatusChanged, this,
                         &CameraManager::systemReportUploadStatusChanged);
        QObject::connect(reportUploader, &FirmwareReportUploader::reportFetched, this,
                         &CameraManager::systemReportReadyForUpload);
    }
    networkManager.updateConfigurations();
    if (m_connectionStatus == Disconnected)
        setConnectionStatus(Scanning);
}

void CameraManager::startScanning()
{
    networkManager.updateConfigurations();
    if (m_connectionStatus == Disconnected)
        setConnectionStatus(Scanning);
}

// --- network availability and the radio ---

void CameraManager::onlineStateChanged(bool online)
{
    if (!online && m_connectionStatus != Offline)
        setConnectionStatus(Offline);
}

void CameraManager::updateComplete()
{
    if (networkManager.allConfigurations(QNetworkConfiguration::Active).isEmpty() && m_connectionStatus != Offline)
        setConnectionStatus(Offline);
}

void CameraManager::wifiPowerStateChanged(bool wifiPower)
{
    qDebug() << "Cameramanager got new WIFI power state: " << wifiPower << " old was: " << m_wifiPowerStatus;
    if (wifiPower != m_wifiPowerStatus) {
        m_wifiPowerStatus = wifiPower;
        emit wifiPowerStatusChanged(wifiPower);
    }
    if (!m_wifiPowerStatus) {
        qDebug() << "Sending disconnect to cameraManager because Wi-Fi is turned off";
        disconnect(false);
    }
}

void CameraManager::closing()
{
    deleteLater();
}

void CameraManager::disconnectAfterCameraLeft()
{
    disconnect(true);
    // Direct, not queued: the network is to be left before the next scan; the switcher guards
    // what this touches on its Wi-Fi thread with its own locks.
    wifiSwitcher->disconnectNetwork();
    networkManager.updateConfigurations();
    if (m_connectionStatus == Disconnected)
        setConnectionStatus(Scanning);
}

// --- commands ---

int CameraManager::closestSupportedExposure(int denominator) const
{
    return CameraFeaturesLoader::nearestSupportedExposure(cameraTypeForSerial(client.deviceSerialNumber()),
                                                          denominator);
}

void CameraManager::setCameraSettings(int cameraIndex, int exposureDenom, int gain, int pga_gain, int vramp1,
                                      int vramp2, int offset)
{
    // A zero denominator has no exposure time: nothing is sent for it.
    if (exposureDenom == 0) {
        qDebug() << "Exposure denominator 0 ignored";
        return;
    }
    const int time = 1000000 / exposureDenom;
    qDebug() << "Exposure time set to " << time << " denom is " << exposureDenom;
    if (!m_activeCaptureDevice)
        return;
    CaptureDevice* device = m_activeCaptureDevice;
    const int currentExposure = device->exposure().value(QStringLiteral("exposure")).toInt();
    if (currentExposure == exposureDenom && gain == device->gain() && pga_gain == device->pgaGain())
        return;
    client.cameraSettings(cameraIndex, time, gain, pga_gain, vramp1, vramp2, offset);
    if (exposureDenom != -1 && currentExposure != exposureDenom)
        device->setExposure(CaptureDevice::makeExposureMap(-1, exposureDenom, 0, 0, -1, -1, -1));
    if (gain != -1 && gain != device->gain())
        device->setGain(gain);
    if (pga_gain != -1 && pga_gain != device->pgaGain())
        device->setPgaGain(pga_gain);
}

void CameraManager::setRateControl(int rateControl)
{
    if (!m_activeCaptureDevice || m_activeCaptureDevice->rateControl() == rateControl)
        return;
    if (rateControl == CaptureDevice::AllCameras)
        client.setRateControl(126, 126, 126, 126, 126);
    else if (rateControl == CaptureDevice::MiddleCameras)
        client.setRateControl(1, 1, 251, 1, 1);
}

void CameraManager::setColorTemperature(int colorTemperature)
{
    client.setColorTemperature(colorTemperature);
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setIlluminance(colorTemperature);
}

void CameraManager::startCapture()
{
    client.startCapture();
}

void CameraManager::stopCapture()
{
    client.stopCapture();
}

void CameraManager::setBracketingMode(int mode)
{
    DivraCameraClient::BracketingMode bracketing = DivraCameraClient::NoBracketing;
    if (mode == 1)
        bracketing = DivraCameraClient::FastBracketing;
    else if (mode == 2)
        bracketing = DivraCameraClient::SlowBracketing;
    client.setBracketingMode(bracketing);
}

void CameraManager::startTimelapse(uint interval, uint duration, uint framesPerShot)
{
    if (client.protocolId() >= 28)
        client.startTimeLapseCapture(interval, framesPerShot, duration);
}

void CameraManager::powerCamera()
{
    client.powerCamera();
}

void CameraManager::standByCamera()
{
    client.standByCamera();
}

void CameraManager::formatMedia(bool safeFormatting)
{
    client.formatSsd(safeFormatting);
}

void CameraManager::setTemperatureUpdateInterval(int temperatureUpdateInterval)
{
    if (temperatureUpdateInterval <= 0 || temperatureUpdateInterval == m_temperatureUpdateInterval)
        return;
    m_temperatureUpdateInterval = temperatureUpdateInterval;
    emit temperatureUpdateIntervalChanged(temperatureUpdateInterval);
}

bool CameraManager::setExposureSettings(int exposure, int exposureShift, int autoexposure, int autoexposureCamera1,
                                        int autoexposureCamera2)
{
    if (!m_activeCaptureDevice)
        return false;
    // A zero denominator has no exposure time: nothing is sent for it.
    if (exposure == 0)
        return false;
    const int time = 1000000 / exposure;
    const int value = autoexposure <= 0 ? time : -1;
    qDebug() << "CameraManager setExposureSettings exposure: " << value << " shift " << exposureShift << " autoexp "
             << autoexposure << " camera1 " << autoexposureCamera1 << "camera2 " << autoexposureCamera2
             << "Calculations based on exposure " << exposure << " exposureTime " << time;
    if (client.protocolId() < 18) {
        qDebug() << "CameraManager using old API";
        setCameraSettings(-1, exposure, -1, -1, -1, -1, -1);
        return true;
    }
    if (!client.setExposureSettings(value, exposureShift, autoexposure, autoexposureCamera1, autoexposureCamera2))
        return false;
    qDebug() << "CameraManager Autoexposuresetting set to camera";
    return true;
}

bool CameraManager::getExposureSettings()
{
    if (!m_activeCaptureDevice || !client.getExposureSettings())
        return false;
    qDebug() << "CameraManager Autoexposuresettings asked from camera";
    return true;
}

void CameraManager::requestDeviceLogs()
{
    if (m_activeCaptureDevice)
        client.requestDeviceLogs();
}

void CameraManager::sendCurrentFirmwareReport(QString description, QString reporter)
{
    if (reportUploader)
        reportUploader->uploadCurrentWithDescription(description, reporter);
}

void CameraManager::cancelCurrentFirmwareReport()
{
    if (reportUploader)
        reportUploader->cancelSendingCurrentReport();
}

void CameraManager::updateState()
{
    client.updateState();
}

// --- the camera's reports ---

void CameraManager::protocolIdChanged()
{
    const int protocol = client.protocolId();
    if (protocol < 3) {
        setConnectionStatus(Connected);
        return;
    }
    client.getColorTemperature();
    if (protocol >= 4 && !client.getCameraTemperatureData())
        client.getCameraTemperature();
    if (protocol >= 5)
        client.getBatteryInfo();
    if (protocol >= 6)
        client.getSsdInfo();
    if (protocol >= 8)
        client.getCaptureStatus();
    if (protocol >= 21)
        client.getClientsConnected();
    // The client learns the calibration range from this version on, some of it before this report
    // arrives: the device takes what the client holds now and every later change.
    if (protocol >= CameraProtocol::kCalibrationRangeVersion) {
        if (!calibrationRangeForwarded) {
            QObject::connect(&client, &DivraCameraClient::calibrationMaxSupportedVersionChanged, this,
                             &CameraManager::maxSupportedCalibrationChanged);
            QObject::connect(&client, &DivraCameraClient::calibrationMinSupportedVersionChanged, this,
                             &CameraManager::minSupportedCalibrationChanged);
            calibrationRangeForwarded = true;
        }
        if (m_activeCaptureDevice) {
            m_activeCaptureDevice->setMaxSupportedCalibration(client.calibrationMaxSupportedVersion());
            m_activeCaptureDevice->setMinSupportedCalibration(uint(client.calibrationMinSupportedVersion()));
        }
    }
}

void CameraManager::deviceSerialNumberChanged()
{
    if (!m_activeCaptureDevice)
        return;
    const QString serial = client.deviceSerialNumber();
    m_activeCaptureDevice->setFeatures(
        CameraFeaturesLoader::loadFeatures(cameraTypeForSerial(serial), client.protocolId()));
    m_activeCaptureDevice->setCameraSerial(serial);
}

void CameraManager::deviceFirmwareVersionChanged()
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setFirmware(client.serverVersion());
}

void CameraManager::deviceCalibrationChanged()
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setCalibration(client.calibrationTimestamp());
}

void CameraManager::maxSupportedCalibrationChanged()
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setMaxSupportedCalibration(client.calibrationMaxSupportedVersion());
}

void CameraManager::minSupportedCalibrationChanged()
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setMinSupportedCalibration(uint(client.calibrationMinSupportedVersion()));
}

void CameraManager::legacyImageChanged()
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setLegacyImage(client.legacyImage());
}

void CameraManager::encryptedImageChanged()
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setEncryptedImage(client.encrypted());
}

void CameraManager::aesIdChanged()
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setAesId(client.aesId());
}

void CameraManager::hwVersionChanged()
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setHwVersion(client.hwVersion());
}

void CameraManager::productCodeChanged()
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setProductCode(client.productCode());
}

void CameraManager::bootloaderChanged()
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setBootloader(client.bootloaderVersion());
}

void CameraManager::colorTemperatureChanged(int colorTemperature)
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setIlluminance(colorTemperature);
    if (m_connectionStatus == Connecting)
        client.getCameraSettings(0);
}

void CameraManager::cameraSettingsResponse(int cameraId, int exposureTime, int gain, int pga_gain, int vramp1,
                                           int vramp2, int offset)
{
    Q_UNUSED(cameraId);
    Q_UNUSED(vramp1);
    Q_UNUSED(vramp2);
    Q_UNUSED(offset);
    // A zero exposure time has no denominator: the report changes nothing on the device, but
    // still counts as the camera's answer on the way to Connected.
    if (m_activeCaptureDevice && exposureTime != 0) {
        const int denominator = 1000000 / exposureTime;
        m_activeCaptureDevice->setExposure(CaptureDevice::makeExposureMap(
            exposureTime, closestSupportedExposure(denominator), denominator, 0, 0, -1, -1));
        m_activeCaptureDevice->setGain(gain);
        m_activeCaptureDevice->setPgaGain(pga_gain);
    }
    if (m_connectionStatus == Connecting) {
        if (client.protocolId() >= 17)
            client.getRateControlStatus();
        else
            setConnectionStatus(Connected);
    }
}

void CameraManager::rateControlStatusChanged(int topLeft, int topRight, int middle, int bottomLeft, int bottomRight)
{
    qDebug()
        << "Rate control status changed: "
        << QStringLiteral("%1, %2, %3, %4, %5").arg(topLeft).arg(topRight).arg(middle).arg(bottomLeft).arg(bottomRight);
    if (m_activeCaptureDevice) {
        int bits = 0;
        if (topLeft > 1 && topRight > 1)
            bits |= CaptureDevice::TopCameras;
        if (bottomLeft > 1 && bottomRight > 1)
            bits |= CaptureDevice::BottomCameras;
        if (middle > 1)
            bits |= CaptureDevice::MiddleCameras;
        m_activeCaptureDevice->setRateControl(bits);
    }
    if (m_connectionStatus == Connecting)
        setConnectionStatus(Connected);
}

void CameraManager::exposureControlResponse(int exposure, int exposureShift, int autoexposure, int autoexposureCamera1,
                                            int autoexposureCamera2)
{
    // A zero exposure time has no denominator: such a report changes nothing.
    if (!m_activeCaptureDevice || exposure == 0)
        return;
    const int denominator = 1000000 / exposure;
    const int corrected = closestSupportedExposure(denominator);
    int real = denominator;
    if (exposure == 30 || exposure == 66 || exposure == 156 || exposure == 312) {
        qDebug() << "using corrected value in UI for " << denominator;
        real = corrected;
    }
    const QVariantMap map =
        CaptureDevice::makeExposureMap(autoexposure > 0 ? -1 : corrected, corrected, real, exposureShift, autoexposure,
                                       autoexposureCamera1, autoexposureCamera2);
    if (map == m_activeCaptureDevice->exposure()) {
        qDebug() << "CameraManager exposureControlResponse exposure is not changed from UI values, skipping";
        return;
    }
    qDebug() << "CameraManager exposureControlResponse exposure: " << map.value(QStringLiteral("exposure")).toInt()
             << " shift " << exposureShift << " autoexp " << autoexposure << " camera1 " << autoexposureCamera1
             << "camera2 " << autoexposureCamera2 << "Calculations based on exposure " << denominator
             << " exposureTime " << exposure << " corrected " << corrected << " real " << real;
    m_activeCaptureDevice->setExposure(map);
}

void CameraManager::continueTemperaturePoll()
{
    if (client.connectionStatus() == QAbstractSocket::ConnectedState)
        temperatureTimer.start(m_temperatureUpdateInterval);
}

void CameraManager::updateCameraTemperature()
{
    if (client.protocolId() >= 4 && !client.getCameraTemperatureData())
        client.getCameraTemperature();
}

void CameraManager::deviceTemperatureChanged(double temperature)
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setTemperatureProcessor(temperature);
    continueTemperaturePoll();
}

void CameraManager::temperatureDataChanged(QMap<QString, TemperatureData0> data)
{
    if (m_activeCaptureDevice) {
        m_activeCaptureDevice->setTemperatureSurface(data.value(QStringLiteral("Surface")).temperature);
        m_activeCaptureDevice->setTemperatureProcessor(data.value(QStringLiteral("Core")).temperature);
    }
    continueTemperaturePoll();
}

void CameraManager::capturingChanged(DivraCameraClient::CaptureState captureState)
{
    qDebug() << "Capture state changed to " << captureState << " current device: " << m_activeCaptureDevice;
    qDebug() << "Timelapse active: " << (captureState == DivraCameraClient::TimelapseCapturing);
    qDebug() << "Bracketing active: " << (captureState == DivraCameraClient::BracketingCapturing);
    if (!m_activeCaptureDevice)
        return;
    m_activeCaptureDevice->setTimelapseRunning(captureState == DivraCameraClient::TimelapseCapturing);
    m_activeCaptureDevice->setBracketingMode(captureState == DivraCameraClient::BracketingCapturing
                                                 ? CaptureDevice::FastBracketing
                                                 : CaptureDevice::NoBracketing);
    m_activeCaptureDevice->setCapturing(captureState != DivraCameraClient::NotCapturing);
}

void CameraManager::capturingTimeChanged(uint capturingTime)
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setCapturingTime(capturingTime);
}

void CameraManager::powerChanged(bool broadcasting)
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setBroadcasting(broadcasting);
}

void CameraManager::batteryNotification(bool batteryPresent, bool powerConnected, int capacity, int timeToEmpty)
{
    qDebug() << "Got batteryNotification, batteryPresent:" << batteryPresent << ", powerConnected:" << powerConnected
             << ", capacity:" << capacity << ", timeToEmpty:" << timeToEmpty;
    if (!m_activeCaptureDevice)
        return;
    m_activeCaptureDevice->setBatteryPresent(batteryPresent);
    m_activeCaptureDevice->setPowerConnected(powerConnected);
    m_activeCaptureDevice->setBatteryCapacity(capacity);
    m_activeCaptureDevice->setBatteryTimeToEmpty(timeToEmpty);
}

void CameraManager::ssdStateNotification(bool ssdPresent, DivraCameraClient::SsdStatus status, qulonglong freeBytes,
                                         qulonglong totalBytes, int progress)
{
    qDebug() << "SSD Notification received";
    qDebug() << "Ssd present: " << ssdPresent << " status: " << int(status) << " capacity: " << freeBytes << "/"
             << totalBytes << " progress: " << progress;
    if (!m_activeCaptureDevice)
        return;
    // A status the camera does not define reads as unknown.
    const int code = int(status);
    const CaptureDevice::MediaStatus media =
        code >= 0 && code <= 4 ? CaptureDevice::MediaStatus(code) : CaptureDevice::MediaUnknown;
    m_activeCaptureDevice->setMediaStatus(media);
    m_activeCaptureDevice->setMediaPresent(ssdPresent);
    m_activeCaptureDevice->setMediaCapacity(freeBytes, totalBytes);
    m_activeCaptureDevice->setMediaProgress(progress / 100.0);
    m_activeCaptureDevice->setMediaTimeCapacity(int(freeBytes / kRecordingBytesPerSecond),
                                                int(totalBytes / kRecordingBytesPerSecond));
}

void CameraManager::clientConnectionsChanged(int connections)
{
    if (!m_activeCaptureDevice)
        return;
    m_activeCaptureDevice->setConnectedClients(connections);
    emit activeClientConnectionsChanged(m_activeCaptureDevice->connectedClients());
}

void CameraManager::timelapseSettingsChanged(uint frameCount, uint interval, uint captureTime, uint elapsedTime)
{
    Q_UNUSED(frameCount);
    Q_UNUSED(interval);
    Q_UNUSED(captureTime);
    Q_UNUSED(elapsedTime);
    if (!m_activeCaptureDevice)
        return;
    m_activeCaptureDevice->setTimelapseFramesPerShot(client.timelapseFrameCount());
    m_activeCaptureDevice->setTimelapseInterval(client.timelapseInterval());
    m_activeCaptureDevice->setTimelapseCaptureTime(client.timelapseCaptureTime());
    m_activeCaptureDevice->setTimelapseElapsedFrames(client.timelapseElapsedTime());
}

void CameraManager::deviceRebooting()
{
    qDebug() << "Device rebooting";
    if (!m_activeCaptureDevice)
        return;
    emit m_activeCaptureDevice->rebooting();
    disconnectAfterCameraLeft();
}

void CameraManager::deviceShuttingDown()
{
    qDebug() << "Device shutting down";
    if (!m_activeCaptureDevice)
        return;
    emit m_activeCaptureDevice->shuttingDown();
    disconnectAfterCameraLeft();
}

void CameraManager::activationResponse(QString deviceSerial, qlonglong activationDate, QString firmwareVersion,
                                       uint calibrationTimestamp, QString magicNumber)
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setMagicNumber(magicNumber);
    if (activationUploader)
        activationUploader->uploadData(deviceSerial, qulonglong(activationDate), firmwareVersion, calibrationTimestamp);
}

void CameraManager::deviceLogResponse(int statusCode, QString filename)
{
    emit systemReportReadyForDownload(statusCode, filename);
    if (reportUploader && statusCode == 0)
        reportUploader->fetchDeviceLog(filename);
}

void CameraManager::deviceStatisticsResponse()
{
    if (!statisticsHandler)
        return;
    const QString name =
        client.deviceSerialNumber() + QLatin1Char('_') + QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    statisticsHandler->createLogItem(client.statistics(), name);
}

void CameraManager::bracketingModeChanged(int bracketingMode)
{
    if (!m_activeCaptureDevice)
        return;
    CaptureDevice::BracketingMode mode = CaptureDevice::NoBracketing;
    if (bracketingMode == 1)
        mode = CaptureDevice::FastBracketing;
    else if (bracketingMode == 2)
        mode = CaptureDevice::SlowBracketing;
    m_activeCaptureDevice->setBracketingMode(mode);
}

QT_WARNING_POP
