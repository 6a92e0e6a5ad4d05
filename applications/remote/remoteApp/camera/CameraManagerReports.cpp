// The camera's reports: what the client learns of the camera goes into the active device, with the
// units converted, the temperature poll kept going and the way to Connected followed; the camera's
// data that the cloud services take is handed on as signals.

#include "CameraFeaturesLoader.h"
#include "CameraLogging.h"
#include "CameraManager.h"

#include <QDateTime>
#include <QDebug>
#include <type_traits>

// Wires the signals of the camera client to the active device, by two routes: plain values go
// through tables of small relay functions, and reports that need converting, combining or a
// follow-up go through CameraManager's own slots. While the status is Connecting, some slots also
// form a chain: the protocol id leads to the color temperature, that to the camera settings, and
// those to the rate control status, each answer sending the next request until the last sets
// Connected. Older protocols leave the chain early. The slots share the client,
// m_activeCaptureDevice and m_connectionStatus. The active device can be null when a report
// arrives, so it is tested before it is written to.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

// One second of recording: 30 frames of 5,529,600 bytes.
constexpr qulonglong kRecordingBytesPerSecond = 165888000ULL;

// The value a device setter takes.
template <typename Setter>
struct SetterValue;
// Matches a pointer to a non-const CaptureDevice member that returns void and takes one argument,
// and deduces T from it. std::decay_t strips const and the reference, so a setter taking const
// QString& yields QString. The primary template has no body, so a setter of another shape fails to
// compile instead of being relayed wrongly.
template <typename T>
struct SetterValue<void (CaptureDevice::*)(T)>
{
    using type = std::decay_t<T>;
};

// When the client reports that a value changed, the active device takes the client's value.
template <auto Changed, auto Value, auto Setter>
void relayValue(CameraManager& manager, DivraCameraClient& client)
{
    // The lambda takes no arguments from the signal and asks the client's getter when it runs, so
    // the signal's own signature does not matter. The active device is looked up on each report
    // too, so switching cameras needs no new connection. The explicit conversion lets the getter's
    // type differ from the setter's. With the manager as context object, Qt drops the connection
    // when the manager is destroyed.
    QObject::connect(&client, Changed, &manager, [&manager, &client] {
        if (CaptureDevice* device = manager.activeCaptureDevice())
            (device->*Setter)(typename SetterValue<decltype(Setter)>::type((client.*Value)()));
    });
}

// When the client reports a value, the active device takes it.
template <auto Reported, auto Setter>
void relayArgument(CameraManager& manager, DivraCameraClient& client)
{
    // Here the signal's own argument is the value. The lambda's parameter has the setter's type,
    // so the signal's argument must convert to it implicitly, or the connect does not compile.
    QObject::connect(&client, Reported, &manager, [&manager](typename SetterValue<decltype(Setter)>::type value) {
        if (CaptureDevice* device = manager.activeCaptureDevice())
            (device->*Setter)(value);
    });
}

using DeviceRelay = void (*)(CameraManager& manager, DivraCameraClient& client);

// What the active device takes from the client as it is: the client's report, the client's value and
// the device's setter.
const DeviceRelay kDeviceRelays[] = {
    relayValue<&DivraCameraClient::serverVersionChanged, &DivraCameraClient::serverVersion,
               &CaptureDevice::setFirmware>,
    relayValue<&DivraCameraClient::calibrationTimestampChanged, &DivraCameraClient::calibrationTimestamp,
               &CaptureDevice::setCalibration>,
    relayValue<&DivraCameraClient::legacyImageChanged, &DivraCameraClient::legacyImage, &CaptureDevice::setLegacyImage>,
    relayValue<&DivraCameraClient::encryptedChanged, &DivraCameraClient::encrypted, &CaptureDevice::setEncryptedImage>,
    relayValue<&DivraCameraClient::aesIdChanged, &DivraCameraClient::aesId, &CaptureDevice::setAesId>,
    relayValue<&DivraCameraClient::hwVersionChanged, &DivraCameraClient::hwVersion, &CaptureDevice::setHwVersion>,
    relayValue<&DivraCameraClient::productCodeChanged, &DivraCameraClient::productCode, &CaptureDevice::setProductCode>,
    relayValue<&DivraCameraClient::bootloaderVersionChanged, &DivraCameraClient::bootloaderVersion,
               &CaptureDevice::setBootloader>,
    relayArgument<&DivraCameraClient::capturingTimeChanged, &CaptureDevice::setCapturingTime>,
    relayArgument<&DivraCameraClient::powerChanged, &CaptureDevice::setBroadcasting>,
};

// The calibration range, relayed once the camera's version says the client knows it.
const DeviceRelay kCalibrationRangeRelays[] = {
    relayValue<&DivraCameraClient::calibrationMaxSupportedVersionChanged,
               &DivraCameraClient::calibrationMaxSupportedVersion, &CaptureDevice::setMaxSupportedCalibration>,
    relayValue<&DivraCameraClient::calibrationMinSupportedVersionChanged,
               &DivraCameraClient::calibrationMinSupportedVersion, &CaptureDevice::setMinSupportedCalibration>,
};

} // namespace

// Must run once for a manager: these connections are not made with Qt::UniqueConnection, so a
// second call would make every slot and relay run twice for each report.
void CameraManager::connectCameraReports()
{
    QObject::connect(&client, &DivraCameraClient::protocolIdChanged, this, &CameraManager::protocolIdChanged);
    QObject::connect(&client, &DivraCameraClient::deviceSerialNumberChanged, this,
                     &CameraManager::deviceSerialNumberChanged);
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

    // The calibration range relays are not connected here; protocolIdChanged adds them once the
    // protocol is known to be new enough.
    for (DeviceRelay relay : kDeviceRelays)
        relay(*this, client);
}

// Starts the chain to Connected and asks for the first state of everything the camera's protocol
// supports. Each request has its own minimum version, so a new request needs its own test here as
// well.
void CameraManager::protocolIdChanged()
{
    const int protocol = client.protocolId();
    // A camera below this version cannot go through the chain, which depends on the settings being
    // read, so it counts as connected at once and none of the requests below are sent.
    if (protocol < CameraProtocol::kSettingsReadVersion) {
        setConnectionStatus(Connected);
        return;
    }
    // The one request here whose answer moves the connection on: colorTemperatureChanged asks for
    // the settings next. The requests after it only fill in the device.
    client.getColorTemperature();
    // The detailed temperature data is asked for first, and the single reading only when that call
    // returns false. Whichever answer comes back also keeps the temperature poll going.
    if (protocol >= CameraProtocol::kCameraTemperatureVersion && !client.getCameraTemperatureData())
        client.getCameraTemperature();
    if (protocol >= CameraProtocol::kBatteryInfoVersion)
        client.getBatteryInfo();
    if (protocol >= CameraProtocol::kStorageVersion)
        client.getSsdInfo();
    if (protocol >= CameraProtocol::kCaptureVersion)
        client.getCaptureStatus();
    if (protocol >= CameraProtocol::kClientsConnectedVersion)
        client.getClientsConnected();
    // The client learns the calibration range from this version on, some of it before this report
    // arrives: the device takes what the client holds now and every later change.
    if (protocol >= CameraProtocol::kCalibrationRangeVersion) {
        // The protocol id can be reported again, for instance on a later connection. The relays
        // stay connected and look up the active device themselves, so the flag keeps them from
        // being connected a second time.
        if (!calibrationRangeForwarded) {
            for (DeviceRelay relay : kCalibrationRangeRelays)
                relay(*this, client);
            calibrationRangeForwarded = true;
        }
        if (m_activeCaptureDevice) {
            // The relays act only on later change signals, so a range the client already holds
            // would never reach this device without this direct copy.
            m_activeCaptureDevice->setMaxSupportedCalibration(client.calibrationMaxSupportedVersion());
            m_activeCaptureDevice->setMinSupportedCalibration(uint(client.calibrationMinSupportedVersion()));
        }
    }
}

// Features depend on the camera type, derived from the serial, and on the protocol id the client
// holds at this moment. addCaptureDevice loads them for a saved camera with -1 in place of the
// protocol id; this replaces them once the camera itself has answered.
void CameraManager::deviceSerialNumberChanged()
{
    if (!m_activeCaptureDevice)
        return;
    const QString serial = client.deviceSerialNumber();
    m_activeCaptureDevice->setFeatures(
        CameraFeaturesLoader::loadFeatures(cameraTypeForSerial(serial), client.protocolId()));
    m_activeCaptureDevice->setCameraSerial(serial);
}

void CameraManager::colorTemperatureChanged(int colorTemperature)
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setIlluminance(colorTemperature);
    // Only a connection under way goes on to the settings. The same report arriving later just
    // updates the device; without the test it would send a settings request every time.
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
        // Turns an exposure time in microseconds into the n of 1/n second, by integer division:
        // 20000 gives 50, and 156 gives 6410 with the rest dropped. A time above 1000000 gives 0.
        const int denominator = 1000000 / exposureTime;
        m_activeCaptureDevice->setExposure(CaptureDevice::makeExposureMap(
            exposureTime, closestSupportedExposure(denominator), denominator, 0, 0, -1, -1));
        m_activeCaptureDevice->setGain(gain);
        m_activeCaptureDevice->setPgaGain(pga_gain);
    }
    // The settings are the last step for cameras below the rate control version; newer ones answer
    // one more request, and rateControlStatusChanged then sets Connected. This stands outside the
    // device test so that the chain does not stall when nothing was stored.
    if (m_connectionStatus == Connecting) {
        if (client.protocolId() >= CameraProtocol::kRateControlVersion)
            client.getRateControlStatus();
        else
            setConnectionStatus(Connected);
    }
}

// Reduces five per-camera values to three flags, and ends the chain to Connected for cameras that
// support rate control.
void CameraManager::rateControlStatusChanged(int topLeft, int topRight, int middle, int bottomLeft, int bottomRight)
{
    qCDebug(lcCamera)
        << "Rate control status changed: "
        << QStringLiteral("%1, %2, %3, %4, %5").arg(topLeft).arg(topRight).arg(middle).arg(bottomLeft).arg(bottomRight);
    if (m_activeCaptureDevice) {
        int bits = 0;
        // A value counts only above 1, and the top and bottom pairs need both of their sides. With
        // 2, 2, 1, 2, 1 for top left, top right, middle, bottom left and bottom right, only
        // TopCameras is set: the middle is not above 1 and the bottom right fails its pair.
        if (topLeft > 1 && topRight > 1)
            bits |= CaptureDevice::TopCameras;
        if (bottomLeft > 1 && bottomRight > 1)
            bits |= CaptureDevice::BottomCameras;
        if (middle > 1)
            bits |= CaptureDevice::MiddleCameras;
        m_activeCaptureDevice->setRateControl(bits);
    }
    // Rate control can also be reported after the connection is made, so the status is touched
    // only while still connecting.
    if (m_connectionStatus == Connecting)
        setConnectionStatus(Connected);
}

// Builds the device's exposure map from the camera's exposure time and its automatic exposure
// state, and stores it only if it differs from the one held. It takes no part in the chain to
// Connected.
void CameraManager::exposureControlResponse(int exposure, int exposureShift, int autoexposure, int autoexposureCamera1,
                                            int autoexposureCamera2)
{
    // A zero exposure time has no denominator: such a report changes nothing.
    if (!m_activeCaptureDevice || exposure == 0)
        return;
    const int denominator = 1000000 / exposure;
    const int corrected = closestSupportedExposure(denominator);
    int real = denominator;
    // For these times the division gives uneven denominators: 33333, 15151, 6410 and 3205. The
    // closest supported exposure is used as the real one instead; for other times the computed
    // denominator stays.
    if (exposure == 30 || exposure == 66 || exposure == 156 || exposure == 312) {
        qCDebug(lcCamera) << "using corrected value in UI for " << denominator;
        real = corrected;
    }
    // With automatic exposure on, the first value is -1 instead of an exposure, while the
    // supported and real exposures are still passed after it.
    const QVariantMap map =
        CaptureDevice::makeExposureMap(autoexposure > 0 ? -1 : corrected, corrected, real, exposureShift, autoexposure,
                                       autoexposureCamera1, autoexposureCamera2);
    // Whole maps are compared, so a difference in any value the map holds is enough to store the
    // new one.
    if (map == m_activeCaptureDevice->exposure()) {
        qCDebug(lcCamera) << "CameraManager exposureControlResponse exposure is not changed from UI values, skipping";
        return;
    }
    qCDebug(lcCamera) << "CameraManager exposureControlResponse exposure: "
                      << map.value(QStringLiteral("exposure")).toInt() << " shift " << exposureShift << " autoexp "
                      << autoexposure << " camera1 " << autoexposureCamera1 << "camera2 " << autoexposureCamera2
                      << "Calculations based on exposure " << denominator << " exposureTime " << exposure
                      << " corrected " << corrected << " real " << real;
    m_activeCaptureDevice->setExposure(map);
}

// Each temperature answer starts the timer afresh, so the interval counts from the answer and not
// from the request. Nothing is started once the socket has left the connected state, so a late
// answer does not revive the poll.
void CameraManager::continueTemperaturePoll()
{
    if (client.connectionStatus() == QAbstractSocket::ConnectedState)
        temperatureTimer.start(m_temperatureUpdateInterval);
}

// Sends one temperature request, with the same version test and the same fallback as
// protocolIdChanged. The answer arrives in temperatureDataChanged or deviceTemperatureChanged.
void CameraManager::updateCameraTemperature()
{
    if (client.protocolId() >= CameraProtocol::kCameraTemperatureVersion && !client.getCameraTemperatureData())
        client.getCameraTemperature();
}

// Receives the single reading, which is stored as the processor temperature; the surface
// temperature keeps its earlier value.
void CameraManager::deviceTemperatureChanged(double temperature)
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setTemperatureProcessor(temperature);
    // Done even without an active device, as the poll depends on the client's connection and not
    // on the device.
    continueTemperaturePoll();
}

void CameraManager::temperatureDataChanged(QMap<QString, TemperatureData0> data)
{
    if (m_activeCaptureDevice) {
        // QMap::value returns a default-constructed entry for a missing key, so a report without
        // "Surface" or "Core" still overwrites the earlier reading. The keys must match the
        // client's spelling exactly.
        m_activeCaptureDevice->setTemperatureSurface(data.value(QStringLiteral("Surface")).temperature);
        m_activeCaptureDevice->setTemperatureProcessor(data.value(QStringLiteral("Core")).temperature);
    }
    continueTemperaturePoll();
}

// Splits the client's single capture state into three device properties. Timelapse and bracketing
// count as capturing too, since only NotCapturing clears that flag.
void CameraManager::capturingChanged(DivraCameraClient::CaptureState captureState)
{
    qCDebug(lcCamera) << "Capture state changed to " << captureState << " current device: " << m_activeCaptureDevice;
    qCDebug(lcCamera) << "Timelapse active: " << (captureState == DivraCameraClient::TimelapseCapturing);
    qCDebug(lcCamera) << "Bracketing active: " << (captureState == DivraCameraClient::BracketingCapturing);
    if (!m_activeCaptureDevice)
        return;
    m_activeCaptureDevice->setTimelapseRunning(captureState == DivraCameraClient::TimelapseCapturing);
    // The state says that bracketing runs but not at what speed, so it is shown as FastBracketing;
    // SlowBracketing is set in bracketingModeChanged. Any other state resets the mode to
    // NoBracketing.
    m_activeCaptureDevice->setBracketingMode(captureState == DivraCameraClient::BracketingCapturing
                                                 ? CaptureDevice::FastBracketing
                                                 : CaptureDevice::NoBracketing);
    // Set last, so whatever reacts to the capturing flag finds the timelapse and bracketing values
    // already updated.
    m_activeCaptureDevice->setCapturing(captureState != DivraCameraClient::NotCapturing);
}

void CameraManager::batteryNotification(bool batteryPresent, bool powerConnected, int capacity, int timeToEmpty)
{
    qCDebug(lcCamera) << "Got batteryNotification, batteryPresent:" << batteryPresent
                      << ", powerConnected:" << powerConnected << ", capacity:" << capacity
                      << ", timeToEmpty:" << timeToEmpty;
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
    qCDebug(lcCamera) << "SSD Notification received";
    qCDebug(lcCamera) << "Ssd present: " << ssdPresent << " status: " << int(status) << " capacity: " << freeBytes
                      << "/" << totalBytes << " progress: " << progress;
    if (!m_activeCaptureDevice)
        return;
    // A status the camera does not define reads as unknown.
    const int code = int(status);
    // The cast relies on both enums giving the codes 0 to 4 the same meaning, so a change to
    // either must be matched in the other. A code of 7, or a negative one, becomes MediaUnknown.
    const CaptureDevice::MediaStatus media =
        code >= 0 && code <= 4 ? CaptureDevice::MediaStatus(code) : CaptureDevice::MediaUnknown;
    m_activeCaptureDevice->setMediaStatus(media);
    m_activeCaptureDevice->setMediaPresent(ssdPresent);
    m_activeCaptureDevice->setMediaCapacity(freeBytes, totalBytes);
    // The progress arrives in percent and is stored as a fraction, 45 becoming 0.45. The divisor
    // must stay a floating-point number, or integer division would give 0 for everything below
    // 100.
    m_activeCaptureDevice->setMediaProgress(progress / 100.0);
    // Bytes become whole seconds of recording, a started second not counting: 500000000000 free
    // bytes give 3014 seconds. The division is done in 64 bits and only its result is narrowed to
    // int.
    m_activeCaptureDevice->setMediaTimeCapacity(int(freeBytes / kRecordingBytesPerSecond),
                                                int(totalBytes / kRecordingBytesPerSecond));
}

void CameraManager::clientConnectionsChanged(int connections)
{
    if (!m_activeCaptureDevice)
        return;
    m_activeCaptureDevice->setConnectedClients(connections);
    // Sends the count read back from the device rather than the argument, so listeners get the
    // value the device actually holds.
    emit activeClientConnectionsChanged(m_activeCaptureDevice->connectedClients());
}

// The signal serves only as a notice that something changed: its arguments are ignored and all
// four values are read from the client.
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
    qCDebug(lcCamera) << "Device rebooting";
    if (!m_activeCaptureDevice)
        return;
    // The device's signal goes out before the disconnect, while the device is still the active
    // one; updateCaptureDevices clears the active device once the status is Disconnected.
    // deviceShuttingDown keeps the same order.
    emit m_activeCaptureDevice->rebooting();
    disconnectAfterCameraLeft();
}

void CameraManager::deviceShuttingDown()
{
    qCDebug(lcCamera) << "Device shutting down";
    if (!m_activeCaptureDevice)
        return;
    emit m_activeCaptureDevice->shuttingDown();
    disconnectAfterCameraLeft();
}

// The magic number goes only to the device and is not part of the signal. The signal is sent even
// without an active device, so its receivers must go by the serial it carries.
void CameraManager::activationResponse(QString deviceSerial, qlonglong activationDate, QString firmwareVersion,
                                       uint calibrationTimestamp, QString magicNumber)
{
    if (m_activeCaptureDevice)
        m_activeCaptureDevice->setMagicNumber(magicNumber);
    emit activationInfoReceived(deviceSerial, activationDate, firmwareVersion, calibrationTimestamp);
}

// The first signal goes out whatever the status, so its receivers must check the code themselves;
// deviceLogReady follows only for status 0.
void CameraManager::deviceLogResponse(int statusCode, QString filename)
{
    emit systemReportReadyForDownload(statusCode, filename);
    if (statusCode == 0)
        emit deviceLogReady(filename);
}

void CameraManager::deviceStatisticsResponse()
{
    // The name is the serial, an underscore and the current UTC time in ISO form, with whole
    // seconds and a closing Z. Taking UTC keeps the names in time order across time zones and
    // clock changes.
    const QString name =
        client.deviceSerialNumber() + QLatin1Char('_') + QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    emit statisticsReceived(client.statistics(), name);
}

// Translates a numeric mode: 1 is fast, 2 is slow, and any other number, 0 and negative ones
// included, means no bracketing.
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
