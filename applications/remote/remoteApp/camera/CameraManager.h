#pragma once

#include "CaptureDevice.h"
#include "DivraCameraClient.h"
#include "SorvantaListModel.h"
#include "SystemReportUpload.h"
#include "WlanBackend.h"

#include <QAbstractListModel>
#include <QBasicTimer>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkConfiguration>
#include <QNetworkConfigurationManager>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <memory>

class WifiSwitcher;

// QNetworkConfigurationManager is deprecated in Qt 5.15 but is how the system lists Wi-Fi networks.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// The network-name prefixes of cameras' Wi-Fi networks.
extern const QStringList cameraNetworkPrefixes;

// The one object through which the user interface finds, joins and controls cameras: discovery
// from the system's Wi-Fi networks, the device lists, the connection state machine with its
// timers and retries (CameraManagerDiscovery.cpp, CameraManagerConnection.cpp), the commands
// (CameraManager.cpp) and the handling of the camera's reports (CameraManagerReports.cpp).
// What the cloud services do with cameras (calibration checks, usage counts, activation records,
// system reports, statistics) the manager only announces with signals, which its owner connects.
// Threads: lives on the GUI thread with the control client, the timers and the network
// configuration manager; no lock is taken here. The Wi-Fi switcher lives on wifiThread and is
// reached by queued invocations, except disconnectNetwork, called directly (the switcher guards
// what that touches with its own locks); its reports arrive queued. The passphrase of a camera
// network is built for each join and handed on; no copy is kept and it is never logged.
class CameraManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractListModel* model READ getModel CONSTANT)
    Q_PROPERTY(QAbstractListModel* knownDevicesModel READ getKnownDevicesModel CONSTANT)
    Q_PROPERTY(QQmlListProperty<CaptureDevice> captureDevices READ captureDevices NOTIFY captureDevicesChanged)
    Q_PROPERTY(CaptureDevice* activeCaptureDevice READ activeCaptureDevice NOTIFY activeCaptureDeviceChanged)
    Q_PROPERTY(ConnectionState connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(bool wifiPowerStatus READ wifiPowerStatus NOTIFY wifiPowerStatusChanged)
    Q_PROPERTY(int temperatureUpdateInterval READ temperatureUpdateInterval WRITE setTemperatureUpdateInterval NOTIFY
                   temperatureUpdateIntervalChanged)

public:
    enum ConnectionState
    {
        Offline = 0,
        Scanning = 1,
        Disconnected = 2,
        Busy = 3,
        Connecting = 4,
        Connected = 5
    };
    Q_ENUM(ConnectionState)
    // Lists the upload states' meta-object among this one's related ones, so that QML reads the
    // relayed upload states as constants of this type (CameraManager.UploadComplete).
    Q_ENUMS(SystemReportUpload::ReportUploadState)

    explicit CameraManager(bool disableTimesync = false, QObject* parent = nullptr);
    // The same over a given wireless-LAN backend (null: no wireless LAN on this machine).
    CameraManager(std::shared_ptr<Wlan::Backend> wlanBackend, bool disableTimesync, QObject* parent = nullptr);
    ~CameraManager() override;

    QAbstractListModel* getModel() { return &model; }
    QAbstractListModel* getKnownDevicesModel() { return &knownDevicesModel; }
    QQmlListProperty<CaptureDevice> captureDevices();
    CaptureDevice* activeCaptureDevice() const { return m_activeCaptureDevice; }
    ConnectionState connectionStatus() const { return m_connectionStatus; }
    bool wifiPowerStatus() const { return m_wifiPowerStatus; }
    int temperatureUpdateInterval() const { return m_temperatureUpdateInterval; }

    // For the settings component: adds or refreshes a saved camera; the cameras to save.
    void addCaptureDevice(QString name, QString identifier, bool autoConnect, QString cameraSerial, QString firmware,
                          uint calibration, QString magicNumber, QString skipVersion);
    QList<CaptureDevice*> knownDevices();

    static bool isCameraNetworkName(const QString& name);
    static int cameraTypeForSerial(const QString& serial);
    int closestSupportedExposure(int denominator) const;

    // Shorter waits for tests: the control-connection retry, the network re-join, the Busy
    // period and the pause between a joined network and the control connection (1500, 1500,
    // 5000 and 1000 ms in the program).
    void setTimerIntervals(int connectRetryMs, int reconnectMs, int statusResetMs, int joinedConnectDelayMs);
    // Shorter for tests: how long a network removed while its camera is joined has to return before
    // the join is given up (1500 ms in the program).
    void setNetworkReturnWait(int milliseconds) { networkReturnTimer.setInterval(milliseconds); }
    int networkReturnWait() const { return networkReturnTimer.interval(); }
    // How long the camera has, from the moment the control connection is made, to give the answers
    // that make it Connected (10000 ms in the program); tests shorten it. A camera that lets it pass
    // fails the attempt: the connection is given up and retried as a failed one.
    void setConnectedDeadline(int milliseconds) { connectedDeadlineMs = milliseconds; }
    int connectedDeadline() const { return connectedDeadlineMs; }
    bool connectedDeadlinePending() const { return connectedDeadlineTimer.isActive(); }
    // How long a join of a camera's network may take, from the request to the switcher until the network
    // is joined (60000 ms in the program: the switcher's four attempts take a few seconds each); tests
    // shorten it. A join that lets it pass is given up as a failed one.
    void setJoinDeadline(int milliseconds) { joinDeadlineMs = milliseconds; }
    int joinDeadline() const { return joinDeadlineMs; }
    bool joinDeadlinePending() const { return joinDeadlineTimer.isActive(); }
    DivraCameraClient* cameraClient() { return &client; }
    WifiSwitcher* switcher() const { return wifiSwitcher; }
    int connectRetryCount() const { return connectRetries; }
    int networkRetryCount() const { return networkRetries; }
    bool connectRetryPending() const { return connectTimer.isActive(); }
    bool temperaturePollPending() const { return temperatureTimer.isActive(); }

signals:
    void captureDeviceFound(CaptureDevice* captureDevice);
    void captureDeviceRemoved(CaptureDevice* captureDevice);
    void captureDevicesChanged();
    void activeCaptureDeviceChanged(CaptureDevice* activeCaptureDevice);
    void connectionStatusChanged(CameraManager::ConnectionState connectionStatus);
    void temperatureUpdateIntervalChanged(int temperatureUpdateInterval);
    void wifiPowerStatusChanged(bool wifiPower);
    void calibrationUpdated();
    void broadcastingChanged(bool broadcasting);
    void activeClientConnectionsChanged(int connections);
    void systemReportReadyForDownload(int status, QString filename);
    void systemReportDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void systemReportUploadProgress(qlonglong bytesSent, qlonglong bytesTotal);
    void systemReportUploadStatusChanged(SystemReportUpload::ReportUploadState status);
    void systemReportReadyForUpload(QString reportId);
    // A camera's network was not joined, and reason tells the operator why: refused before anything was
    // given up for it (the camera in use stays), or a join that ended without the network or passed its
    // deadline (the manager is then Scanning, as after any failed join).
    void joinFailed(QString reason);

    // For the cloud services behind the manager, each at the moment it names.
    // A camera was found or saved: its newest calibration is wanted.
    void calibrationWanted(QString cameraSerial);
    // The state machine entered Connected (before connectionStatusChanged): one more connection.
    void cameraConnected();
    // The saved cameras are in (savedDevicesRead, before its scan).
    void savedDevicesLoaded();
    // The camera's activation record arrived (after the active device took its magic number).
    void activationInfoReceived(QString deviceSerial, qlonglong activationDate, QString firmwareVersion,
                                uint calibrationTimestamp);
    // The camera's log is ready for download under this name (after systemReportReadyForDownload).
    void deviceLogReady(QString filename);
    // The camera's statistics arrived, to be kept under this item name.
    void statisticsReceived(QByteArray statistics, QString itemName);
    // The user sends the fetched system report with a description, or lets it go.
    void firmwareReportSendRequested(QString description, QString reporter);
    void firmwareReportCancelRequested();

public slots:
    bool connect();
    void disconnect(bool updateState = true);
    void reconnectNetwork();
    void savedDevicesRead();

    void setCameraSettings(int cameraIndex, int exposureDenom, int gain, int pga_gain, int vramp1, int vramp2,
                           int offset);
    void setRateControl(int rateControl);
    void setColorTemperature(int colorTemperature);
    void startCapture();
    void stopCapture();
    void setBracketingMode(int mode);
    void startTimelapse(uint interval, uint duration, uint framesPerShot = 1);
    void powerCamera();
    void standByCamera();
    void formatMedia(bool safeFormatting = false);
    void setTemperatureUpdateInterval(int temperatureUpdateInterval);
    bool setExposureSettings(int exposure, int exposureShift, int autoexposure, int autoexposureCamera1,
                             int autoexposureCamera2);
    void exposureControlResponse(int exposure, int exposureShift, int autoexposure, int autoexposureCamera1,
                                 int autoexposureCamera2);
    bool getExposureSettings();
    void requestDeviceLogs();
    void sendCurrentFirmwareReport(QString description, QString reporter);
    void cancelCurrentFirmwareReport();

public:
    Q_INVOKABLE bool connectToCaptureDevice(CaptureDevice* captureDevice);
    Q_INVOKABLE bool forgetCaptureDevice(CaptureDevice* captureDevice);
    Q_INVOKABLE void restoreConnection();
    Q_INVOKABLE void startScanning();
    Q_INVOKABLE void updateState();

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void configurationAdded(QNetworkConfiguration conf);
    void configurationRemoved(QNetworkConfiguration conf);
    void configurationChanged(QNetworkConfiguration conf);
    void connectedStateChange(bool connected, QString network);
    void onlineStateChanged(bool online);
    void updateComplete();
    void resetConnectionStatus();
    void clientConnectionChange();
    void clientError(QString error, QAbstractSocket::SocketError socketError);
    void updateCaptureDevices();
    void removeCaptureDevice(CaptureDevice* device);
    void closing();
    void wifiPowerStateChanged(bool wifiPower);

    void protocolIdChanged();
    void deviceSerialNumberChanged();
    void colorTemperatureChanged(int colorTemperature);
    void cameraSettingsResponse(int cameraId, int exposureTime, int gain, int pga_gain, int vramp1, int vramp2,
                                int offset);
    void rateControlStatusChanged(int topLeft, int topRight, int middle, int bottomLeft, int bottomRight);
    void deviceTemperatureChanged(double temperature);
    void temperatureDataChanged(QMap<QString, TemperatureData0> data);
    void capturingChanged(DivraCameraClient::CaptureState captureState);
    void batteryNotification(bool batteryPresent, bool powerConnected, int capacity, int timeToEmpty);
    void ssdStateNotification(bool ssdPresent, DivraCameraClient::SsdStatus status, qulonglong freeBytes,
                              qulonglong totalBytes, int progress);
    void clientConnectionsChanged(int connections);
    void timelapseSettingsChanged(uint frameCount, uint interval, uint captureTime, uint elapsedTime);
    void deviceRebooting();
    void deviceShuttingDown();
    void activationResponse(QString deviceSerial, qlonglong activationDate, QString firmwareVersion,
                            uint calibrationTimestamp, QString magicNumber);
    void deviceLogResponse(int statusCode, QString filename);
    void deviceStatisticsResponse();
    void bracketingModeChanged(int bracketingMode);
    void updateCameraTemperature();

private:
    // The client's reports and the values the active device takes from it as they are.
    void connectCameraReports();
    void setConnectionStatus(ConnectionState status);
    void updateDeviceStatus(CaptureDevice* device);
    void setActiveCaptureDevice(CaptureDevice* device);
    // Joins the camera's network, as a pick does, without starting the count of re-joins anew.
    bool joinCaptureDevice(CaptureDevice* captureDevice);
    CaptureDevice* deviceForConfiguration(const QNetworkConfiguration& conf) const;
    CaptureDevice* deviceLosingConfiguration(const QNetworkConfiguration& conf) const;
    QNetworkConfiguration otherEntryOfNetwork(const QNetworkConfiguration& removed);
    void sortDevices();
    void dropDevice(CaptureDevice* device);
    void releaseActiveDevice();
    void disconnectFromRemovedNetwork();
    void disconnectAfterCameraLeft();
    void continueTemperaturePoll();
    // A control-connection attempt that failed: retried after connectTimer, three times, then Disconnected.
    void connectAttemptFailed();
    void controlConnectionEndedBeforeConnected();
    void connectedDeadlinePassed();
    void joinDeadlinePassed();
    // Why the network named cannot be joined with this passphrase, none meaning there is none (logged),
    // or empty when it can.
    static QString joinRefusal(const QString& name, const QString& passphrase);

    static bool knownLessThanAscending(CaptureDevice* a, CaptureDevice* b);
    static bool knownLessThanDescending(CaptureDevice* a, CaptureDevice* b);

    bool disableTimesync;
    ConnectionState m_connectionStatus = Scanning;
    int connectRetries = 0;
    // The client's socket reached the connected state and the manager has not closed it since: its end
    // is the camera's or the client's doing.
    bool controlConnectionMade = false;
    // Runs from the control connection until Connected. The client's own deadline bounds only the wait
    // for the device information, and its heartbeat (from protocol 10 on) only the silence after it;
    // the manager's questions that follow (colour temperature, sensor settings, rate control) are bounded
    // by nothing else, and before protocol 10 a camera that answered its device information and then
    // none of them would keep the manager connecting with the connection open for good. The client's
    // 5000 ms for the device information are part of it; a camera answers each question within
    // milliseconds, so the rest leaves room for a slow link. A basic timer, handled in timerEvent.
    QBasicTimer connectedDeadlineTimer;
    int connectedDeadlineMs = 10000;
    // Runs while the active camera's network is being joined: from the request to the switcher until it
    // reports the network joined, or the join failed or was left. The switcher's own retries end in a
    // report, but an attempt whose end the system never reports would leave the manager connecting for
    // good. A basic timer, handled in timerEvent.
    QBasicTimer joinDeadlineTimer;
    int joinDeadlineMs = 60000;
    // The switcher's reason for the join that failed, until its failure report arrives.
    QString joinFailureReason;
    // Re-joins after a lost control connection since the camera was picked.
    int networkRetries = 0;
    int joinedConnectDelay = 1000;
    QTimer connectTimer;
    QTimer reconnectTimer;
    QTimer statusResetTimer;
    // Joining a camera writes its network's profile anew, which a system that lists saved profiles as
    // networks reports as the network removed and listed again: while joining, a removal of the
    // active camera's network counts only once this wait is over without the network back.
    QTimer networkReturnTimer;
    QTimer temperatureTimer;
    int m_temperatureUpdateInterval = 10000;
    QNetworkConfigurationManager networkManager;
    SorvantaListModel<CaptureDevice> model;
    SorvantaListModel<CaptureDevice> knownDevicesModel;
    QList<CaptureDevice*> devices;
    CaptureDevice* m_activeCaptureDevice = nullptr;
    QMetaObject::Connection broadcastingForward;
    bool m_wifiPowerStatus = true;
    DivraCameraClient client;
    QThread wifiThread;
    WifiSwitcher* wifiSwitcher = nullptr;
    bool calibrationRangeForwarded = false;
};

QT_WARNING_POP
