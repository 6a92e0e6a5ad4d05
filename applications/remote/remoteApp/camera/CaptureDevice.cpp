/*
 * Holds the last known values of one camera and signals changes to whoever is bound to them. Most
 * setters compare, store and then emit, so a handler that reads the getter finds the new value,
 * and one that writes the same value back ends at the comparison. A few setters emit on every
 * call. Leaving the Connected state first resets the storage and time-lapse values. The capture
 * clock runs between the two calls of setCapturing and lets getCapturingTime count frames between
 * two reports from the camera.
 */
#include "CaptureDevice.h"

#include <cmath>

// The header restores the warning state at its end, so the constructor below, which takes a
// QNetworkConfiguration, needs the suppression again here.
QT_WARNING_DISABLE_DEPRECATED

namespace {

// 1000 ms divided by 30 frames per second, the same rate that timelapseInterval uses to turn
// frames into seconds.
constexpr double kMillisecondsPerFrame = 33.333333333333336;
// Matched with case and only at the start of a name when a serial is derived; the display name
// replaces it wherever it occurs.
const QString kNetworkPrefix = QStringLiteral("IXA_");

// NaN on either side counts as a change.
bool sameDouble(double a, double b)
{
    // An exact comparison without tolerance: 41.0 after 41.1 is a change and gets signalled.
    return !std::isnan(a) && !std::isnan(b) && a == b;
}

} // namespace

// Gives a device with an empty name, for which cameraSerial() has no fallback and returns an empty
// string until one is set.
CaptureDevice::CaptureDevice()
    : CaptureDevice(QString(), QString(), QNetworkConfiguration())
{
}

// The object gets no QObject parent, so no parent deletes it and its lifetime is up to the
// creator. QString::replace works in place, hence the copy of the name: "IXA_12" stays the name
// and "IXA 12" is displayed.
CaptureDevice::CaptureDevice(const QString& name, const QString& identifier, const QNetworkConfiguration& configuration)
    : QObject(nullptr)
    , m_name(name)
    , m_displayName(QString(name).replace(kNetworkPrefix, QStringLiteral("IXA ")))
    , m_identifier(identifier)
    , m_configuration(configuration)
{
}

// The keys are the contract with the readers of the exposure property; a renamed key yields an
// undefined value in QML, not a build error.
QVariantMap CaptureDevice::makeExposureMap(int exposure, int correctedExposure, int realExposure, int exposureShift,
                                           int autoexposure, int autoexposureCamera1, int autoexposureCamera2)
{
    QVariantMap map;
    map.insert(QStringLiteral("exposure"), exposure);
    map.insert(QStringLiteral("correctedExposure"), correctedExposure);
    map.insert(QStringLiteral("realExposure"), realExposure);
    map.insert(QStringLiteral("exposureShift"), exposureShift);
    map.insert(QStringLiteral("autoexposure"), autoexposure);
    map.insert(QStringLiteral("autoexposureCamera1"), autoexposureCamera1);
    map.insert(QStringLiteral("autoexposureCamera2"), autoexposureCamera2);
    return map;
}

// A reported serial wins. Until there is one, a name with the network prefix supplies it:
// "IXA_A12" gives "A12". Any other name gives the empty string.
QString CaptureDevice::cameraSerial() const
{
    if (!m_cameraSerial.isEmpty())
        return m_cameraSerial;
    if (m_name.startsWith(kNetworkPrefix))
        return QString(m_name).remove(kNetworkPrefix);
    return m_cameraSerial;
}

// The stored total includes this client, so a total of 3 reads as 2 others. Before the first
// report the total is 0 and this returns -1.
int CaptureDevice::connectedClients() const
{
    return m_connectedClients - 1;
}

// Converts frames at 30 per second to seconds with one decimal: 45 frames give 1.5, and 100 frames
// give 3.33, rounded to 3.3.
double CaptureDevice::timelapseInterval() const
{
    return std::round(m_timelapseIntervalFrames / 30.0 * 10.0) / 10.0;
}

void CaptureDevice::setStatus(ConnectionState status)
{
    if (status == m_status)
        return;
    // Runs while m_status is still Connected, so handlers of the reset signals see the old state;
    // statusChanged follows once the values are cleared.
    if (m_status == Connected)
        clearConnectionValues();
    // Kept for cameIntoReach(). Since an unchanged status returns early, the two fields differ
    // after every real change.
    m_previousStatus = m_status;
    m_status = status;
    emit statusChanged();
}

// Goes through the setters so that bound views are told. Only storage and time-lapse values are
// reset; battery, temperatures, exposure and capture state keep their last values.
void CaptureDevice::clearConnectionValues()
{
    setMediaPresent(false);
    setMediaCapacity(0, 0);
    setMediaTimeCapacity(0, 0);
    setMediaProgress(0.0);
    setMediaStatus(MediaUnknown);
    setTimelapseRunning(false);
    setTimelapseCaptureTime(0);
    setTimelapseElapsedFrames(0);
    setTimelapseFramesPerShot(0);
    setTimelapseInterval(0);
}

// Starts or stops the local frame clock. Clock and base are settled before capturingChanged, so a
// handler may call getCapturingTime() at once.
void CaptureDevice::setCapturing(bool capturing)
{
    if (capturing == m_capturing)
        return;
    if (!capturing) {
        // Banks the frames of the finished run before the clock is invalidated, as elapsed() has
        // no meaning afterwards. With a base of 90 and 2010 ms elapsed, 60.3 is cut to 60 and the
        // count freezes at 150.
        if (m_captureClock.isValid())
            m_captureBase += uint(m_captureClock.elapsed() / kMillisecondsPerFrame);
        m_captureClock.invalidate();
    } else if (!m_captureClock.isValid()) {
        // Counting goes on from the last reported time, which is why setCapturingTime() has to
        // come before setCapturing(true). This also discards the frozen count of the previous run.
        m_captureBase = m_capturingTime;
        m_captureClock.start();
    }
    m_capturing = capturing;
    emit capturingChanged(capturing);
}

// Returns frames, not seconds. Without a running clock it is the frozen count of the last run.
uint CaptureDevice::getCapturingTime() const
{
    if (!m_captureClock.isValid())
        return m_captureBase;
    // During a time-lapse the camera's elapsed frames replace the base taken at the start of the
    // capture.
    const uint base = m_timelapseRunning ? m_timelapseElapsedFrames : m_captureBase;
    // Base and clock are added as doubles and then cut to whole frames: a base of 90 and 1010 ms
    // give 120.3, so 120.
    return uint(std::trunc(m_captureClock.elapsed() / kMillisecondsPerFrame + base));
}

// Compares with the stored serial, not with the one derived from the name, so the first report is
// signalled even if the getter's result stays the same.
void CaptureDevice::setCameraSerial(const QString& cameraSerial)
{
    if (cameraSerial == m_cameraSerial)
        return;
    m_cameraSerial = cameraSerial;
    emit cameraSerialChanged(cameraSerial);
}

void CaptureDevice::setConnectedClients(int connectedClients)
{
    if (connectedClients == m_connectedClients)
        return;
    m_connectedClients = connectedClients;
    // Sends the number of other clients, to agree with the getter; the parameter is the camera's
    // total.
    emit connectedClientsChanged(connectedClients - 1);
}

// The free-space signal goes out before the total is stored, so its handlers can still read the
// old total. The pair signal at the end comes after both and is sent even if neither changed.
void CaptureDevice::setMediaCapacity(qulonglong freeBytes, qulonglong totalBytes)
{
    if (freeBytes != m_mediaFreeCapacity) {
        m_mediaFreeCapacity = freeBytes;
        emit mediaFreeCapacityChanged(freeBytes);
    }
    if (totalBytes != m_mediaTotalCapacity) {
        m_mediaTotalCapacity = totalBytes;
        emit mediaTotalCapacityChanged(totalBytes);
    }
    emit mediaCapacityChanged(freeBytes, totalBytes);
}

// Same scheme as setMediaCapacity(): single signals on change, then the pair on every call.
void CaptureDevice::setMediaTimeCapacity(int freeSeconds, int totalSeconds)
{
    if (freeSeconds != m_mediaFreeTime) {
        m_mediaFreeTime = freeSeconds;
        emit mediaFreeTimeChanged(freeSeconds);
    }
    if (totalSeconds != m_mediaTotalTime) {
        m_mediaTotalTime = totalSeconds;
        emit mediaTotalTimeChanged(totalSeconds);
    }
    emit mediaTimeCapacityChanged(freeSeconds, totalSeconds);
}

// Compares frames, but signals seconds. Going from 99 to 100 frames therefore emits although both
// read as 3.3.
void CaptureDevice::setTimelapseInterval(uint frames)
{
    if (frames == m_timelapseIntervalFrames)
        return;
    m_timelapseIntervalFrames = frames;
    emit timelapseIntervalChanged(timelapseInterval());
}

// True only directly after a change from NotInReach to Available, and it stays true until the next
// change. A new device that becomes available does not count.
bool CaptureDevice::cameIntoReach() const
{
    return m_previousStatus == NotInReach && m_status == Available;
}

// Sorts by the numeric value of the state, so NewDevice comes first and Connected last.
bool CaptureDevice::operator<(const CaptureDevice& other) const
{
    if (m_status != other.m_status)
        return int(m_status) < int(other.m_status);
    return m_name < other.m_name;
}

// Not the reverse of operator<: the state descends, but names still ascend. For two Available
// cameras "IXA_1" and "IXA_2", both operators put "IXA_1" first.
bool CaptureDevice::operator>(const CaptureDevice& other) const
{
    if (m_status != other.m_status)
        return int(m_status) > int(other.m_status);
    return m_name < other.m_name;
}

void CaptureDevice::setAutoConnect(bool autoConnect)
{
    if (autoConnect == m_autoConnect)
        return;
    m_autoConnect = autoConnect;
    emit autoConnectChanged(autoConnect);
}

// QJsonObject compares by content, so an equal document parsed anew causes no signal.
void CaptureDevice::setFeatures(const QJsonObject& features)
{
    if (features == m_features)
        return;
    m_features = features;
    emit featuresChanged(features);
}

void CaptureDevice::setBroadcasting(bool broadcasting)
{
    if (broadcasting == m_broadcasting)
        return;
    m_broadcasting = broadcasting;
    emit broadcastingChanged(broadcasting);
}

// Leaves a running clock alone: the value becomes the base only at the next start of a capture.
void CaptureDevice::setCapturingTime(uint capturingTime)
{
    if (capturingTime == m_capturingTime)
        return;
    m_capturingTime = capturingTime;
    emit capturingTimeChanged(capturingTime);
}

void CaptureDevice::setBracketingMode(BracketingMode bracketingMode)
{
    if (bracketingMode == m_bracketingMode)
        return;
    m_bracketingMode = bracketingMode;
    emit bracketingModeChanged(bracketingMode);
}

void CaptureDevice::setExposure(const QVariantMap& exposure)
{
    if (exposure == m_exposure)
        return;
    m_exposure = exposure;
    emit exposureChanged(exposure);
}

void CaptureDevice::setIlluminance(int illuminance)
{
    if (illuminance == m_illuminance)
        return;
    m_illuminance = illuminance;
    emit illuminanceChanged(illuminance);
}

void CaptureDevice::setGain(int gain)
{
    if (gain == m_gain)
        return;
    m_gain = gain;
    emit gainChanged(gain);
}

void CaptureDevice::setPgaGain(int pgaGain)
{
    if (pgaGain == m_pgaGain)
        return;
    m_pgaGain = pgaGain;
    emit pgaGainChanged(pgaGain);
}

void CaptureDevice::setRateControl(int rateControl)
{
    if (rateControl == m_rateControl)
        return;
    m_rateControl = rateControl;
    emit rateControlChanged(rateControl);
}

void CaptureDevice::setFirmware(const QString& firmware)
{
    if (firmware == m_firmware)
        return;
    m_firmware = firmware;
    emit firmwareChanged(firmware);
}

void CaptureDevice::setCalibration(uint calibration)
{
    if (calibration == m_calibration)
        return;
    m_calibration = calibration;
    emit calibrationChanged(calibration);
}

void CaptureDevice::setSkipVersion(const QString& skipVersion)
{
    if (skipVersion == m_skipVersion)
        return;
    m_skipVersion = skipVersion;
    emit skipVersionChanged(skipVersion);
}

void CaptureDevice::setLegacyImage(bool legacyImage)
{
    if (legacyImage == m_legacyImage)
        return;
    m_legacyImage = legacyImage;
    emit legacyImageChanged(legacyImage);
}

void CaptureDevice::setEncryptedImage(bool encryptedImage)
{
    if (encryptedImage == m_encryptedImage)
        return;
    m_encryptedImage = encryptedImage;
    emit encryptedImageChanged(encryptedImage);
}

void CaptureDevice::setAesId(int aesId)
{
    if (aesId == m_aesId)
        return;
    m_aesId = aesId;
    emit aesIdChanged(aesId);
}

void CaptureDevice::setHwVersion(const QString& hwVersion)
{
    if (hwVersion == m_hwVersion)
        return;
    m_hwVersion = hwVersion;
    emit hwVersionChanged(hwVersion);
}

void CaptureDevice::setProductCode(const QString& productCode)
{
    if (productCode == m_productCode)
        return;
    m_productCode = productCode;
    emit productCodeChanged(productCode);
}

void CaptureDevice::setBootloader(const QString& bootloader)
{
    if (bootloader == m_bootloader)
        return;
    m_bootloader = bootloader;
    emit bootloaderChanged(bootloader);
}

// NaN never equals the stored value, so repeated NaN readings emit each time.
void CaptureDevice::setTemperatureProcessor(double temperatureProcessor)
{
    if (sameDouble(temperatureProcessor, m_temperatureProcessor))
        return;
    m_temperatureProcessor = temperatureProcessor;
    emit temperatureProcessorChanged(temperatureProcessor);
}

void CaptureDevice::setTemperatureSurface(double temperatureSurface)
{
    if (sameDouble(temperatureSurface, m_temperatureSurface))
        return;
    m_temperatureSurface = temperatureSurface;
    emit temperatureSurfaceChanged(temperatureSurface);
}

// No comparison here: each call emits, even with the same value.
void CaptureDevice::setBatteryPresent(bool batteryPresent)
{
    m_batteryPresent = batteryPresent;
    emit batteryPresentChanged(batteryPresent);
}

void CaptureDevice::setPowerConnected(bool powerConnected)
{
    if (powerConnected == m_powerConnected)
        return;
    m_powerConnected = powerConnected;
    emit powerConnectedChanged(powerConnected);
}

// Emits on each call as well, so handlers also run for an unchanged charge.
void CaptureDevice::setBatteryCapacity(int batteryCapacity)
{
    m_batteryCapacity = batteryCapacity;
    emit batteryCapacityChanged(batteryCapacity);
}

void CaptureDevice::setBatteryTimeToEmpty(int batteryTimeToEmpty)
{
    if (batteryTimeToEmpty == m_batteryTimeToEmpty)
        return;
    m_batteryTimeToEmpty = batteryTimeToEmpty;
    emit batteryTimeToEmptyChanged(batteryTimeToEmpty);
}

// Emits on each call; clearConnectionValues() thus signals false even if no medium was present.
void CaptureDevice::setMediaPresent(bool mediaPresent)
{
    m_mediaPresent = mediaPresent;
    emit mediaPresentChanged(mediaPresent);
}

void CaptureDevice::setMediaStatus(MediaStatus mediaStatus)
{
    if (mediaStatus == m_mediaStatus)
        return;
    m_mediaStatus = mediaStatus;
    emit mediaStatusChanged(mediaStatus);
}

void CaptureDevice::setMediaProgress(double mediaProgress)
{
    if (sameDouble(mediaProgress, m_mediaProgress))
        return;
    m_mediaProgress = mediaProgress;
    emit mediaProgressChanged(mediaProgress);
}

void CaptureDevice::setMagicNumber(const QString& magicNumber)
{
    if (magicNumber == m_magicNumber)
        return;
    m_magicNumber = magicNumber;
    emit magicNumberChanged(magicNumber);
}

void CaptureDevice::setMaxSupportedCalibration(uint maxSupportedCalibration)
{
    if (maxSupportedCalibration == m_maxSupportedCalibration)
        return;
    m_maxSupportedCalibration = maxSupportedCalibration;
    emit maxSupportedCalibrationChanged(maxSupportedCalibration);
}

void CaptureDevice::setMinSupportedCalibration(uint minSupportedCalibration)
{
    if (minSupportedCalibration == m_minSupportedCalibration)
        return;
    m_minSupportedCalibration = minSupportedCalibration;
    emit minSupportedCalibrationChanged(minSupportedCalibration);
}

// Also switches the base that getCapturingTime() counts from while the clock runs.
void CaptureDevice::setTimelapseRunning(bool timelapseRunning)
{
    if (timelapseRunning == m_timelapseRunning)
        return;
    m_timelapseRunning = timelapseRunning;
    emit timelapseRunningChanged(timelapseRunning);
}

void CaptureDevice::setTimelapseFramesPerShot(uint timelapseFramesPerShot)
{
    if (timelapseFramesPerShot == m_timelapseFramesPerShot)
        return;
    m_timelapseFramesPerShot = timelapseFramesPerShot;
    emit timelapseFramesPerShotChanged(timelapseFramesPerShot);
}

void CaptureDevice::setTimelapseElapsedFrames(uint timelapseElapsedFrames)
{
    if (timelapseElapsedFrames == m_timelapseElapsedFrames)
        return;
    m_timelapseElapsedFrames = timelapseElapsedFrames;
    emit timelapseElapsedFramesChanged(timelapseElapsedFrames);
}

void CaptureDevice::setTimelapseCaptureTime(uint timelapseCaptureTime)
{
    if (timelapseCaptureTime == m_timelapseCaptureTime)
        return;
    m_timelapseCaptureTime = timelapseCaptureTime;
    emit timelapseCaptureTimeChanged(timelapseCaptureTime);
}

void CaptureDevice::setCalibUpdateNotificationDismissed(bool calibUpdateNotificationDismissed)
{
    if (calibUpdateNotificationDismissed == m_calibUpdateNotificationDismissed)
        return;
    m_calibUpdateNotificationDismissed = calibUpdateNotificationDismissed;
    emit calibUpdateNotificationDismissedChanged(calibUpdateNotificationDismissed);
}
