/*
 * Builds and tears down the object behind camera control and carries its commands to the control
 * client. The constructor wires the timers, the system's network listings, the Wi-Fi switcher on
 * its own thread and the client's signals to slots, and from then on those signals and outside
 * calls drive the work. Commands filter or convert their arguments, pass them to the client and,
 * for some settings, record the new value on the active device. That device pointer is null while
 * no camera is picked, so commands that read it check it first. The destructor ends the
 * connection, then the thread, then the models and devices.
 */
#include "CameraManager.h"

#include "CameraFeaturesLoader.h"
#include "CameraLogging.h"
#include "NetworkManagerBackend.h"
#include "WifiSwitcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// The camera's fixed address is a setting so that a test or a lab can point it elsewhere.
const char kControlAddressKey[] = "camera/controlAddress";
const char kControlPortKey[] = "camera/controlPort";
const char kDefaultControlAddress[] = "192.168.0.1";
constexpr int kDefaultControlPort = 6464;
// How long a network removed while its camera is joined may take to be listed again.
constexpr int kNetworkReturnWaitMs = 1500;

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
    // Queued calls look argument types up by the name written in the signal or slot, so the state
    // is registered under both its short and its qualified spelling.
    qRegisterMetaType<CameraManager::ConnectionState>("ConnectionState");
    qRegisterMetaType<CameraManager::ConnectionState>("CameraManager::ConnectionState");
    qRegisterMetaType<SystemReportUpload::ReportUploadState>("SystemReportUpload::ReportUploadState");
    qRegisterMetaType<QNetworkConfiguration>();

    // Each timer is single-shot: it fires once per start, and a further retry or poll happens only
    // if some code starts it again.
    connectTimer.setInterval(1500);
    connectTimer.setSingleShot(true);
    reconnectTimer.setInterval(1500);
    reconnectTimer.setSingleShot(true);
    statusResetTimer.setInterval(5000);
    statusResetTimer.setSingleShot(true);
    networkReturnTimer.setInterval(kNetworkReturnWaitMs);
    networkReturnTimer.setSingleShot(true);
    temperatureTimer.setInterval(m_temperatureUpdateInterval);
    temperatureTimer.setSingleShot(true);
    // The qualified QObject::connect is needed throughout this class, because its own connect()
    // and disconnect() hide the inherited ones.
    QObject::connect(&connectTimer, &QTimer::timeout, this, [this] { connect(); });
    QObject::connect(&reconnectTimer, &QTimer::timeout, this, &CameraManager::reconnectNetwork);
    QObject::connect(&statusResetTimer, &QTimer::timeout, this, &CameraManager::resetConnectionStatus);
    // A network listed again in time gives the device a valid configuration, and the timeout then
    // does nothing; only a device still without one is disconnected.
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

    // Created without a parent because moveToThread refuses an object that has one. The backend
    // pointer is moved into the switcher, so the manager keeps no share of it.
    wifiSwitcher = new WifiSwitcher(std::move(wlanBackend));
    // Arrives before the failure report it explains.
    QObject::connect(wifiSwitcher, &WifiSwitcher::joinFailed, this, [this](const QString&, const QString& reason) {
        // The deadline timer runs only while a join is under way, so a reason reported at another
        // time is dropped and cannot be mistaken for that of a later join.
        if (joinDeadlineTimer.isActive())
            joinFailureReason = reason;
    });
    // Whether delivery is queued is decided when a signal is emitted, not when it is connected, so
    // these connections made before the move still bring the reports to the manager's thread.
    QObject::connect(wifiSwitcher, &WifiSwitcher::connectedStateChanged, this, &CameraManager::connectedStateChange);
    QObject::connect(wifiSwitcher, &WifiSwitcher::wifiPowerStateChanged, this, &CameraManager::wifiPowerStateChanged);
    // The switcher must be deleted on its own thread; Qt still carries out deferred deletions
    // there once the thread's finished signal is out.
    QObject::connect(&wifiThread, &QThread::finished, wifiSwitcher, &QObject::deleteLater);
    wifiSwitcher->moveToThread(&wifiThread);
    wifiThread.start(QThread::InheritPriority);
    // Asked only after the reports are connected, so the first answer is not missed. The call
    // waits in the thread's event queue until its loop runs.
    QMetaObject::invokeMethod(wifiSwitcher, "requestWifiPowerState", Qt::QueuedConnection);

    const QSettings settings;
    // Address and port are read once, here; a setting changed later takes effect only in a manager
    // built after it.
    client.setServerAddress(
        settings.value(QLatin1String(kControlAddressKey), QString::fromLatin1(kDefaultControlAddress)).toString());
    client.setServerPort(settings.value(QLatin1String(kControlPortKey), kDefaultControlPort).toInt());
    client.setDisableTimesync(disableTimesync);

    QObject::connect(&client, &DivraCameraClient::connectionStatusChanged, this,
                     &CameraManager::clientConnectionChange);
    QObject::connect(&client, &DivraCameraClient::error, this, &CameraManager::clientError);
    connectCameraReports();

    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, &CameraManager::closing);

    model.sort(0, Qt::DescendingOrder);
    knownDevicesModel.sort(0, Qt::AscendingOrder);
}

// The order matters: the connection ends while all members still exist, the thread is finished
// before they are destroyed, and the devices go last.
CameraManager::~CameraManager()
{
    // False skips the explicit move to Disconnected, but the active device is still released and
    // its change announced.
    disconnect(false);
    wifiThread.quit();
    // Waits without a limit: a slot the switcher is already running has to return before its event
    // loop can end.
    wifiThread.wait();
    // The devices are the manager's; the models only point at them.
    model.clear();
    // Emptied before the devices are deleted, so that neither model is left holding pointers to
    // freed objects.
    knownDevicesModel.clear();
    qDeleteAll(devices);
}

// Runs on aboutToQuit. The deletion is only posted, and QCoreApplication carries it out right
// after that signal as exec() ends; this requires a manager created with new.
void CameraManager::closing()
{
    deleteLater();
}

QQmlListProperty<CaptureDevice> CameraManager::captureDevices()
{
    // Hands QML the address of the devices list, which the callbacks cast back from p->data.
    // Nothing is copied, so a read sees the list as it is at that moment.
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
    // Setting the interval of a QTimer that is already running restarts its wait with the new
    // length.
    connectTimer.setInterval(connectRetryMs);
    reconnectTimer.setInterval(reconnectMs);
    statusResetTimer.setInterval(statusResetMs);
    // No timer holds this one: it is read each time a network is joined, so a delay already
    // running keeps its old length.
    joinedConnectDelay = joinedConnectDelayMs;
}

int CameraManager::cameraTypeForSerial(const QString& serial)
{
    // The match is case-sensitive and only on the start: "PC0123" gives 2, while "pc0123" and an
    // empty serial give 1.
    if (serial.startsWith(QLatin1String("PC01")))
        return 2;
    return 1;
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
        qCDebug(lcCamera) << "Exposure denominator 0 ignored";
        return;
    }
    // Integer division turns the denominator into millionths of a second, dropping the remainder:
    // 60 gives 16666 and 100 gives 10000.
    const int time = 1000000 / exposureDenom;
    qCDebug(lcCamera) << "Exposure time set to " << time << " denom is " << exposureDenom;
    if (!m_activeCaptureDevice)
        return;
    CaptureDevice* device = m_activeCaptureDevice;
    // The device keeps the exposure as a denominator, so it is compared with exposureDenom and not
    // with the computed time.
    const int currentExposure = device->exposure().value(QStringLiteral("exposure")).toInt();
    if (currentExposure == exposureDenom && gain == device->gain() && pga_gain == device->pgaGain())
        return;
    client.cameraSettings(cameraIndex, time, gain, pga_gain, vramp1, vramp2, offset);
    // The device takes the new values at once, without waiting for the camera's answer, and -1
    // leaves its stored value alone.
    if (exposureDenom != -1 && currentExposure != exposureDenom)
        device->setExposure(CaptureDevice::makeExposureMap(-1, exposureDenom, 0, 0, -1, -1, -1));
    if (gain != -1 && gain != device->gain())
        device->setGain(gain);
    if (pga_gain != -1 && pga_gain != device->pgaGain())
        device->setPgaGain(pga_gain);
}

void CameraManager::setRateControl(int rateControl)
{
    // The mode is compared with the device's stored one, which this method does not write. A value
    // that is neither of the two modes below sends nothing.
    if (!m_activeCaptureDevice || m_activeCaptureDevice->rateControl() == rateControl)
        return;
    if (rateControl == CaptureDevice::AllCameras)
        client.setRateControl(126, 126, 126, 126, 126);
    else if (rateControl == CaptureDevice::MiddleCameras)
        client.setRateControl(1, 1, 251, 1, 1);
}

void CameraManager::setColorTemperature(int colorTemperature)
{
    // Sent even with no active device; only the stored copy below depends on one.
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
    // Mode 0 and any value other than 1 or 2 end up as no bracketing.
    DivraCameraClient::BracketingMode bracketing = DivraCameraClient::NoBracketing;
    if (mode == 1)
        bracketing = DivraCameraClient::FastBracketing;
    else if (mode == 2)
        bracketing = DivraCameraClient::SlowBracketing;
    client.setBracketingMode(bracketing);
}

void CameraManager::startTimelapse(uint interval, uint duration, uint framesPerShot)
{
    // The client takes framesPerShot before duration, unlike this slot. All three are plain uint
    // here, so the compiler would not notice a swap. On a lower protocol version the call does
    // nothing.
    if (client.protocolId() >= CameraProtocol::kTimelapseVersion)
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
    // Goes straight to the client with no question asked here, so any confirmation has to come
    // before the call.
    client.formatSsd(safeFormatting);
}

void CameraManager::setTemperatureUpdateInterval(int temperatureUpdateInterval)
{
    // Zero, negative and unchanged values are ignored without a signal, so a QML binding that
    // writes the same value back does not loop.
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
    // With autoexposure above 0 the fixed time gives way to -1; otherwise a denominator of 100 is
    // sent as 10000.
    const int value = autoexposure <= 0 ? time : -1;
    qCDebug(lcCamera) << "CameraManager setExposureSettings exposure: " << value << " shift " << exposureShift
                      << " autoexp " << autoexposure << " camera1 " << autoexposureCamera1 << "camera2 "
                      << autoexposureCamera2 << "Calculations based on exposure " << exposure << " exposureTime "
                      << time;
    if (client.protocolId() < CameraProtocol::kExposureSettingsVersion) {
        qCDebug(lcCamera) << "CameraManager using old API";
        // Takes the denominator, not the time, since setCameraSettings does the conversion itself.
        // The shift and autoexposure arguments are not passed on this path, and true is returned
        // even when that method finds nothing to change.
        setCameraSettings(-1, exposure, -1, -1, -1, -1, -1);
        return true;
    }
    if (!client.setExposureSettings(value, exposureShift, autoexposure, autoexposureCamera1, autoexposureCamera2))
        return false;
    qCDebug(lcCamera) << "CameraManager Autoexposuresetting set to camera";
    return true;
}

// True means that the request was made; the settings themselves are not returned here.
bool CameraManager::getExposureSettings()
{
    if (!m_activeCaptureDevice || !client.getExposureSettings())
        return false;
    qCDebug(lcCamera) << "CameraManager Autoexposuresettings asked from camera";
    return true;
}

void CameraManager::requestDeviceLogs()
{
    if (m_activeCaptureDevice)
        client.requestDeviceLogs();
}

void CameraManager::sendCurrentFirmwareReport(QString description, QString reporter)
{
    emit firmwareReportSendRequested(description, reporter);
}

void CameraManager::cancelCurrentFirmwareReport()
{
    emit firmwareReportCancelRequested();
}

void CameraManager::updateState()
{
    // Needs no active device: the request goes to the client whatever state the manager is in.
    client.updateState();
}

QT_WARNING_POP
