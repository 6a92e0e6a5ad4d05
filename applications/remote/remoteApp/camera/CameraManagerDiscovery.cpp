// Discovery and the device lists: the system's Wi-Fi networks that are cameras become devices, the
// status each device shows, the two list models, the saved cameras, forgetting and scanning.

#include "CameraFeaturesLoader.h"
#include "CameraLogging.h"
#include "CameraManager.h"
#include "WifiSwitcher.h"

#include <QDebug>
#include <algorithm>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

const QStringList cameraNetworkPrefixes{QStringLiteral("IXA_")};

namespace {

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

// --- the device lists ---

bool CameraManager::isCameraNetworkName(const QString& name)
{
    return std::any_of(cameraNetworkPrefixes.cbegin(), cameraNetworkPrefixes.cend(),
                       [&](const QString& prefix) { return name.startsWith(prefix, Qt::CaseSensitive); });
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

// --- the system's networks ---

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
        emit calibrationWanted(device->cameraSerial());
        if (device->cameIntoReach())
            emit captureDeviceFound(device);
    } else {
        device = new CaptureDevice(conf.name(), conf.identifier(), conf);
        updateDeviceStatus(device);
        emit calibrationWanted(device->cameraSerial());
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
    qCDebug(lcCamera) << QStringLiteral("Adding device: '") + name + QStringLiteral("' (") + identifier +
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
    emit calibrationWanted(device->cameraSerial());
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
    emit savedDevicesLoaded();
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

QT_WARNING_POP
