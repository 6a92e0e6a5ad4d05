/*
 * Declares the observable state of one camera, with a property, a getter and a change signal for
 * each value that QML binds to. Few properties can be written from QML; the rest change through
 * public C++ setters, which store the value and then emit. Some pairs differ in unit or meaning:
 * the time-lapse interval is set in frames and read in seconds, and the client count is set as a
 * total and read without this client. The frame count exists twice, as the last reported value and
 * as a locally running one.
 */
#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkConfiguration>
#include <QObject>
#include <QString>
#include <QVariantMap>

// QNetworkConfiguration is deprecated in Qt 5.15 but is how the system names a Wi-Fi network.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// One camera as the user interface, the live sources and the cloud services see it: identity,
// state, features, capture clock and storage values. No connection of its own.
// GUI thread only; the camera manager writes it, QML binds to it.
class CaptureDevice : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ConnectionState status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString identifier READ identifier NOTIFY identifierChanged)
    Q_PROPERTY(bool autoConnect READ autoConnect WRITE setAutoConnect NOTIFY autoConnectChanged)
    Q_PROPERTY(QJsonObject features READ features NOTIFY featuresChanged)
    Q_PROPERTY(bool broadcasting READ broadcasting NOTIFY broadcastingChanged)
    Q_PROPERTY(bool capturing READ capturing NOTIFY capturingChanged)
    Q_PROPERTY(uint capturingTime READ capturingTime NOTIFY capturingTimeChanged)
    Q_PROPERTY(BracketingMode bracketingMode READ bracketingMode NOTIFY bracketingModeChanged FINAL)
    Q_PROPERTY(QVariantMap exposure READ exposure NOTIFY exposureChanged)
    Q_PROPERTY(int illuminance READ illuminance NOTIFY illuminanceChanged)
    Q_PROPERTY(int gain READ gain NOTIFY gainChanged)
    Q_PROPERTY(int pgaGain READ pgaGain NOTIFY pgaGainChanged)
    Q_PROPERTY(int rateControl READ rateControl NOTIFY rateControlChanged)
    Q_PROPERTY(QString cameraSerial READ cameraSerial NOTIFY cameraSerialChanged)
    Q_PROPERTY(QString firmware READ firmware NOTIFY firmwareChanged)
    Q_PROPERTY(uint calibration READ calibration NOTIFY calibrationChanged)
    Q_PROPERTY(QString skipVersion READ skipVersion WRITE setSkipVersion NOTIFY skipVersionChanged)
    Q_PROPERTY(bool legacyImage READ legacyImage NOTIFY legacyImageChanged)
    Q_PROPERTY(bool encryptedImage READ encryptedImage NOTIFY encryptedImageChanged)
    Q_PROPERTY(int aesId READ aesId NOTIFY aesIdChanged)
    Q_PROPERTY(QString hwVersion READ hwVersion NOTIFY hwVersionChanged)
    Q_PROPERTY(QString productCode READ productCode NOTIFY productCodeChanged)
    Q_PROPERTY(QString bootloader READ bootloader NOTIFY bootloaderChanged)
    Q_PROPERTY(int connectedClients READ connectedClients NOTIFY connectedClientsChanged)
    Q_PROPERTY(double temperatureProcessor READ temperatureProcessor NOTIFY temperatureProcessorChanged)
    Q_PROPERTY(double temperatureSurface READ temperatureSurface NOTIFY temperatureSurfaceChanged)
    Q_PROPERTY(bool batteryPresent READ batteryPresent NOTIFY batteryPresentChanged)
    Q_PROPERTY(bool powerConnected READ powerConnected NOTIFY powerConnectedChanged)
    Q_PROPERTY(int batteryCapacity READ batteryCapacity NOTIFY batteryCapacityChanged)
    Q_PROPERTY(int batteryTimeToEmpty READ batteryTimeToEmpty NOTIFY batteryTimeToEmptyChanged)
    Q_PROPERTY(bool mediaPresent READ mediaPresent NOTIFY mediaPresentChanged)
    Q_PROPERTY(MediaStatus mediaStatus READ mediaStatus NOTIFY mediaStatusChanged)
    Q_PROPERTY(qulonglong mediaTotalCapacity READ mediaTotalCapacity NOTIFY mediaTotalCapacityChanged)
    Q_PROPERTY(qulonglong mediaFreeCapacity READ mediaFreeCapacity NOTIFY mediaFreeCapacityChanged)
    Q_PROPERTY(int mediaTotalTime READ mediaTotalTime NOTIFY mediaTotalTimeChanged)
    Q_PROPERTY(int mediaFreeTime READ mediaFreeTime NOTIFY mediaFreeTimeChanged)
    Q_PROPERTY(double mediaProgress READ mediaProgress NOTIFY mediaProgressChanged)
    Q_PROPERTY(QString magicNumber READ magicNumber NOTIFY magicNumberChanged)
    Q_PROPERTY(uint maxSupportedCalibration READ maxSupportedCalibration NOTIFY maxSupportedCalibrationChanged)
    Q_PROPERTY(uint minSupportedCalibration READ minSupportedCalibration NOTIFY minSupportedCalibrationChanged)
    Q_PROPERTY(bool timelapseRunning READ timelapseRunning NOTIFY timelapseRunningChanged FINAL)
    Q_PROPERTY(double timelapseInterval READ timelapseInterval NOTIFY timelapseIntervalChanged)
    Q_PROPERTY(uint timelapseFramesPerShot READ timelapseFramesPerShot NOTIFY timelapseFramesPerShotChanged)
    Q_PROPERTY(uint timelapseElapsedFrames READ timelapseElapsedFrames NOTIFY timelapseElapsedFramesChanged)
    Q_PROPERTY(uint timelapseCaptureTime READ timelapseCaptureTime NOTIFY timelapseCaptureTimeChanged)
    Q_PROPERTY(bool calibUpdateNotificationDismissed READ calibUpdateNotificationDismissed WRITE
                   setCalibUpdateNotificationDismissed NOTIFY calibUpdateNotificationDismissedChanged)

public:
    // The numbers are the sort key of operator< and operator>, so a state inserted or renumbered
    // here reorders the device lists.
    enum ConnectionState
    {
        // The state of a fresh object; going from here to Available does not make cameIntoReach()
        // true.
        NewDevice = 0,
        NotInReach = 1,
        Busy = 2,
        Available = 3,
        Connecting = 4,
        // Leaving this state, for whichever other one, makes setStatus() reset the storage and
        // time-lapse values.
        Connected = 5
    };
    Q_ENUM(ConnectionState)

    enum MediaStatus
    {
        // The value before the first report, and again after a connection ends.
        MediaUnknown = 0,
        MediaOk = 1,
        MediaFormatting = 2,
        MediaRepairing = 3,
        MediaInitialising = 4
    };
    Q_ENUM(MediaStatus)

    enum TemperatureConstant
    {
        // Marks a temperature that has not been measured. Both temperature fields start with it,
        // so a view has to test for it before showing a number.
        InvalidTemperature = -9999
    };
    Q_ENUM(TemperatureConstant)

    enum RateControl
    {
        // Values are bits that can be combined: top and bottom cameras together are 1 + 2 = 3,
        // which has no name here. The property and its setter therefore use int, not this enum.
        None = 0,
        TopCameras = 1,
        BottomCameras = 2,
        MiddleCameras = 4,
        // All three groups: 1 + 2 + 4.
        AllCameras = 7
    };
    Q_ENUM(RateControl)

    enum BracketingMode
    {
        // The value a device has until setBracketingMode() is called with another one.
        NoBracketing = 0,
        FastBracketing = 1,
        SlowBracketing = 2
    };
    Q_ENUM(BracketingMode)

    CaptureDevice();
    // Name, display name and identifier are set here only and have no setters, so they stay fixed
    // for the life of the object.
    CaptureDevice(const QString& name, const QString& identifier, const QNetworkConfiguration& configuration);

    // Static, so that the default of m_exposure can use it before any object is complete. All
    // seven arguments are int and the compiler will not notice two in the wrong order.
    static QVariantMap makeExposureMap(int exposure, int correctedExposure, int realExposure, int exposureShift,
                                       int autoexposure, int autoexposureCamera1, int autoexposureCamera2);

    ConnectionState status() const { return m_status; }
    QString name() const { return m_name; }
    QString displayName() const { return m_displayName; }
    QString identifier() const { return m_identifier; }
    bool autoConnect() const { return m_autoConnect; }
    // Returns a value; changing the returned object does not affect the device. Changes go through
    // setFeatures().
    QJsonObject features() const { return m_features; }
    bool broadcasting() const { return m_broadcasting; }
    bool capturing() const { return m_capturing; }
    // The frame count as last set, which stands still between two calls of setCapturingTime(). Use
    // getCapturingTime() for a count that moves on.
    uint capturingTime() const { return m_capturingTime; }
    BracketingMode bracketingMode() const { return m_bracketingMode; }
    // A copy of the map with the keys of makeExposureMap(); it is replaced as a whole, not key by
    // key.
    QVariantMap exposure() const { return m_exposure; }
    int illuminance() const { return m_illuminance; }
    int gain() const { return m_gain; }
    int pgaGain() const { return m_pgaGain; }
    // A combination of RateControl bits, possibly one without an enumerator.
    int rateControl() const { return m_rateControl; }
    // May be derived from the network name while no serial has been set, so a non-empty result
    // does not prove that the camera reported one.
    QString cameraSerial() const;
    QString firmware() const { return m_firmware; }
    uint calibration() const { return m_calibration; }
    QString skipVersion() const { return m_skipVersion; }
    bool legacyImage() const { return m_legacyImage; }
    bool encryptedImage() const { return m_encryptedImage; }
    int aesId() const { return m_aesId; }
    QString hwVersion() const { return m_hwVersion; }
    QString productCode() const { return m_productCode; }
    QString bootloader() const { return m_bootloader; }
    // Other clients only, without this one; -1 while no total has been set.
    int connectedClients() const;
    // Equals InvalidTemperature until a reading arrives, as does the surface temperature.
    double temperatureProcessor() const { return m_temperatureProcessor; }
    double temperatureSurface() const { return m_temperatureSurface; }
    bool batteryPresent() const { return m_batteryPresent; }
    bool powerConnected() const { return m_powerConnected; }
    // -1 until a value has been set; the same holds for the time to empty.
    int batteryCapacity() const { return m_batteryCapacity; }
    int batteryTimeToEmpty() const { return m_batteryTimeToEmpty; }
    bool mediaPresent() const { return m_mediaPresent; }
    MediaStatus mediaStatus() const { return m_mediaStatus; }
    // In bytes, like the free capacity.
    qulonglong mediaTotalCapacity() const { return m_mediaTotalCapacity; }
    qulonglong mediaFreeCapacity() const { return m_mediaFreeCapacity; }
    // In seconds, like the free time.
    int mediaTotalTime() const { return m_mediaTotalTime; }
    int mediaFreeTime() const { return m_mediaFreeTime; }
    double mediaProgress() const { return m_mediaProgress; }
    QString magicNumber() const { return m_magicNumber; }
    uint maxSupportedCalibration() const { return m_maxSupportedCalibration; }
    uint minSupportedCalibration() const { return m_minSupportedCalibration; }
    bool timelapseRunning() const { return m_timelapseRunning; }
    // In seconds, rounded to one decimal; the exact number of frames is not readable from outside.
    double timelapseInterval() const;
    uint timelapseFramesPerShot() const { return m_timelapseFramesPerShot; }
    uint timelapseElapsedFrames() const { return m_timelapseElapsedFrames; }
    uint timelapseCaptureTime() const { return m_timelapseCaptureTime; }
    bool calibUpdateNotificationDismissed() const { return m_calibUpdateNotificationDismissed; }

    // Does more than store: leaving Connected clears the storage and time-lapse values. Values of
    // a new connection must not be set before the old one has been left, or they are wiped.
    void setStatus(ConnectionState status);
    void setFeatures(const QJsonObject& features);
    void setBroadcasting(bool broadcasting);
    // Starts and stops the local frame clock. Repeating the current state has no effect and does
    // not restart the count.
    void setCapturing(bool capturing);
    // In frames. Call it before setCapturing(true), which takes the value as its starting point.
    void setCapturingTime(uint capturingTime);
    void setBracketingMode(BracketingMode bracketingMode);
    // Expects a complete map, best built with makeExposureMap(), since it replaces the old one and
    // missing keys are not filled in.
    void setExposure(const QVariantMap& exposure);
    void setIlluminance(int illuminance);
    void setGain(int gain);
    void setPgaGain(int pgaGain);
    void setRateControl(int rateControl);
    void setCameraSerial(const QString& cameraSerial);
    void setFirmware(const QString& firmware);
    void setCalibration(uint calibration);
    void setLegacyImage(bool legacyImage);
    void setEncryptedImage(bool encryptedImage);
    void setAesId(int aesId);
    void setHwVersion(const QString& hwVersion);
    void setProductCode(const QString& productCode);
    void setBootloader(const QString& bootloader);
    // Takes the total with this client included; getter and signal subtract one.
    void setConnectedClients(int connectedClients);
    void setTemperatureProcessor(double temperatureProcessor);
    void setTemperatureSurface(double temperatureSurface);
    // Emits on every call, unlike most setters here; so do setBatteryCapacity() and
    // setMediaPresent().
    void setBatteryPresent(bool batteryPresent);
    void setPowerConnected(bool powerConnected);
    void setBatteryCapacity(int batteryCapacity);
    void setBatteryTimeToEmpty(int batteryTimeToEmpty);
    void setMediaPresent(bool mediaPresent);
    void setMediaStatus(MediaStatus mediaStatus);
    void setMediaProgress(double mediaProgress);
    void setMagicNumber(const QString& magicNumber);
    void setMaxSupportedCalibration(uint maxSupportedCalibration);
    void setMinSupportedCalibration(uint minSupportedCalibration);
    void setTimelapseRunning(bool timelapseRunning);
    void setTimelapseFramesPerShot(uint timelapseFramesPerShot);
    void setTimelapseElapsedFrames(uint timelapseElapsedFrames);
    void setTimelapseCaptureTime(uint timelapseCaptureTime);
    // Free comes before total, here and in the pair signal. Both have the same type, so swapped
    // arguments would compile.
    void setMediaCapacity(qulonglong freeBytes, qulonglong totalBytes);
    void setMediaTimeCapacity(int freeSeconds, int totalSeconds);
    // Takes frames at 30 per second, while the property of the same name reads in seconds: 45 is
    // read back as 1.5.
    void setTimelapseInterval(uint frames);

    // Describes the latest status change only. A handler of statusChanged can ask it, because both
    // states are stored before that signal.
    bool cameIntoReach() const;
    QNetworkConfiguration configuration() const { return m_configuration; }
    // Has no signal and no property, so code that keeps a copy of the configuration does not learn
    // of a new one.
    void setConfiguration(const QNetworkConfiguration& configuration) { m_configuration = configuration; }

    // A method and not a property: there is no change signal, so QML has to call it again, for
    // instance from a timer, to show a running count.
    Q_INVOKABLE uint getCapturingTime() const;

    // Orderings of the device lists: state first, then name (ascending in both).
    bool operator<(const CaptureDevice& other) const;
    // Meant for sorting, not as the negation of operator<: among cameras in the same state both
    // give the same answer.
    bool operator>(const CaptureDevice& other) const;

    // WRITE accessors for QML; plain members, not slots.
    void setSkipVersion(const QString& skipVersion);
    // Only remembers that the notice was dismissed, in memory; a new object starts with false.
    void setCalibUpdateNotificationDismissed(bool calibUpdateNotificationDismissed);

public slots:
    // A slot as well as the WRITE accessor, so a signal can be connected to it by name. Writing
    // the current value emits nothing.
    void setAutoConnect(bool autoConnect);

signals:
    // Carries no value; receivers read status(). Values cleared on leaving Connected have been
    // signalled before it.
    void statusChanged();
    void nameChanged(QString name);
    void displayNameChanged(QString displayName);
    void identifierChanged();
    void autoConnectChanged(bool autoConnect);
    void featuresChanged(QJsonObject features);
    void broadcastingChanged(bool broadcasting);
    void capturingChanged(bool capturing);
    // Sent when a new count is set, not while the local clock advances.
    void capturingTimeChanged(uint capturingTime);
    void bracketingModeChanged(BracketingMode bracketingMode);
    void exposureChanged(QVariantMap exposure);
    void illuminanceChanged(int illuminance);
    void gainChanged(int gain);
    void pgaGainChanged(int pgaGain);
    void rateControlChanged(int rateControl);
    void cameraSerialChanged(QString cameraSerial);
    void firmwareChanged(QString firmware);
    void calibrationChanged(uint calibration);
    void skipVersionChanged(QString skipVersion);
    void legacyImageChanged(bool legacyImage);
    void encryptedImageChanged(bool encryptedImage);
    void aesIdChanged(int aesId);
    void hwVersionChanged(QString hwVersion);
    void productCodeChanged(QString productCode);
    void bootloaderChanged(QString bootloader);
    // Carries the number of other clients, the same as the getter.
    void connectedClientsChanged(int connectedClients);
    void temperatureProcessorChanged(double temperatureProcessor);
    void temperatureSurfaceChanged(double temperatureSurface);
    // Can repeat the same value, so a receiver must not take it for a transition; this applies to
    // batteryCapacityChanged and mediaPresentChanged too.
    void batteryPresentChanged(bool batteryPresent);
    void powerConnectedChanged(bool powerConnected);
    void batteryCapacityChanged(int batteryCapacity);
    void batteryTimeToEmptyChanged(int batteryTimeToEmpty);
    void mediaPresentChanged(bool mediaPresent);
    void mediaStatusChanged(MediaStatus mediaStatus);
    void mediaTotalCapacityChanged(qulonglong mediaTotalCapacity);
    void mediaFreeCapacityChanged(qulonglong mediaFreeCapacity);
    void mediaTotalTimeChanged(int mediaTotalTime);
    void mediaFreeTimeChanged(int mediaFreeTime);
    void mediaProgressChanged(double mediaProgress);
    void magicNumberChanged(QString magicNumber);
    void maxSupportedCalibrationChanged(uint maxSupportedCalibration);
    void minSupportedCalibrationChanged(uint minSupportedCalibration);
    void timelapseRunningChanged(bool timelapseRunning);
    // In seconds, already rounded; two different frame counts may send the same number.
    void timelapseIntervalChanged(double timelapseInterval);
    void timelapseFramesPerShotChanged(uint timelapseFramesPerShot);
    void timelapseElapsedFramesChanged(uint timelapseElapsedFrames);
    void timelapseCaptureTimeChanged(uint timelapseCaptureTime);
    void calibUpdateNotificationDismissedChanged(bool calibUpdateNotificationDismissed);
    // Sent after both values are stored and on every call of the setter. Receivers that need free
    // and total to match should use it, not the single signals; mediaTimeCapacityChanged works the
    // same way.
    void mediaCapacityChanged(qulonglong mediaFreeCapacity, qulonglong mediaTotalCapacity);
    void mediaTimeCapacityChanged(int mediaFreeTime, int mediaTotalTime);
    // An event without stored state. This class does not emit it itself; signals are public in Qt
    // 5, so the holder of the device can. The same goes for shuttingDown.
    void rebooting();
    void shuttingDown();

private:
    // Called by setStatus() alone, before the new state is stored.
    void clearConnectionValues();

    ConnectionState m_status = NewDevice;
    QString m_name;
    QString m_displayName;
    QString m_identifier;
    bool m_autoConnect = false;
    QJsonObject m_features;
    bool m_broadcasting = false;
    bool m_capturing = false;
    // Last reported count in frames; becomes m_captureBase when a capture starts.
    uint m_capturingTime = 0;
    BracketingMode m_bracketingMode = NoBracketing;
    // Contains every key from the start, so bindings find a value before the first report. Four of
    // the seven values start at -1.
    QVariantMap m_exposure = makeExposureMap(120, -1, -1, 0, 0, -1, -1);
    int m_illuminance = 5003;
    int m_gain = 32;
    int m_pgaGain = 0;
    int m_rateControl = 0;
    // Holds only a serial that was set; the one derived from the name is worked out on each read
    // and not stored here.
    QString m_cameraSerial;
    QString m_firmware;
    uint m_calibration = 0;
    QString m_skipVersion;
    bool m_legacyImage = false;
    bool m_encryptedImage = false;
    int m_aesId = 0;
    QString m_hwVersion;
    QString m_productCode;
    QString m_bootloader;
    int m_connectedClients = 0; // the camera's total; this client included
    // The same number as InvalidTemperature; the two must be kept equal, or views take the default
    // for a reading.
    double m_temperatureProcessor = -9999.0;
    double m_temperatureSurface = -9999.0;
    bool m_batteryPresent = false;
    bool m_powerConnected = false;
    int m_batteryCapacity = -1;
    int m_batteryTimeToEmpty = -1;
    bool m_mediaPresent = false;
    MediaStatus m_mediaStatus = MediaUnknown;
    qulonglong m_mediaTotalCapacity = 0;
    qulonglong m_mediaFreeCapacity = 0;
    int m_mediaTotalTime = 0;
    int m_mediaFreeTime = 0;
    double m_mediaProgress = 0.0;
    QString m_magicNumber;
    uint m_maxSupportedCalibration = 0;
    uint m_minSupportedCalibration = 0;
    bool m_timelapseRunning = false;
    // Kept in frames so that the rounding to tenths of a second affects only what is shown.
    uint m_timelapseIntervalFrames = 0;
    uint m_timelapseFramesPerShot = 0;
    // Serves as the base of getCapturingTime() while a time-lapse and the capture clock are both
    // running.
    uint m_timelapseElapsedFrames = 0;
    uint m_timelapseCaptureTime = 0;
    bool m_calibUpdateNotificationDismissed = false;
    QNetworkConfiguration m_configuration;
    // Written only by setStatus(). Starting equal to m_status, it makes cameIntoReach() false for
    // a fresh device.
    ConnectionState m_previousStatus = NewDevice;
    // Invalid until started, and its validity doubles as the flag that the clock runs. Only
    // setCapturing() starts or invalidates it.
    QElapsedTimer m_captureClock;
    // Frames counted before the clock's current run; after a stop, the whole frozen count.
    uint m_captureBase = 0;
};

// Ends the suppression here so that files including this header keep their own deprecation
// warnings.
QT_WARNING_POP
