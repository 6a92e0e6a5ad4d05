#pragma once

#include "CameraMessages.h"
#include "HandshakeDeadline.h"

#include <QAbstractSocket>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <QVariantList>
#include <vector>

// The control connection to one camera: socket, reader, handshake, time synchronisation and
// heartbeat; requests out, decoded answers in as properties and signals.
// Lives on its owner's thread (the GUI thread); socket, timers and callers all run there, no locks.
class DivraCameraClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString serverAddress READ serverAddress WRITE setServerAddress NOTIFY serverAddressChanged)
    Q_PROPERTY(int serverPort READ serverPort WRITE setServerPort NOTIFY serverPortChanged)
    Q_PROPERTY(QAbstractSocket::SocketState connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString serverVersion READ serverVersion NOTIFY serverVersionChanged)
    Q_PROPERTY(QString fpgaVersion READ fpgaVersion NOTIFY fpgaVersionChanged)
    Q_PROPERTY(QString spiResponse READ spiResponse NOTIFY spiResponseChanged)
    Q_PROPERTY(QString distroVersion READ distroVersion NOTIFY distroVersionChanged)
    Q_PROPERTY(int protocolId READ protocolId NOTIFY protocolIdChanged)
    Q_PROPERTY(QString deviceSerialNumber READ deviceSerialNumber NOTIFY deviceSerialNumberChanged)
    Q_PROPERTY(CaptureState capturing READ capturing NOTIFY capturingChanged)
    Q_PROPERTY(bool powered READ powered NOTIFY powerChanged)
    Q_PROPERTY(QList<QString> cameraSerialNumbers READ cameraSerialNumbers NOTIFY cameraSerialNumbersChanged)
    Q_PROPERTY(QDateTime deviceDateTime READ deviceDateTime NOTIFY deviceDateTimeChanged)
    Q_PROPERTY(QString hwVersion READ hwVersion NOTIFY hwVersionChanged)
    Q_PROPERTY(QString productCode READ productCode NOTIFY productCodeChanged)
    Q_PROPERTY(uint calibrationTimestamp READ calibrationTimestamp NOTIFY calibrationTimestampChanged)
    Q_PROPERTY(bool encrypted READ encrypted NOTIFY encryptedChanged)
    Q_PROPERTY(bool legacyImage READ legacyImage NOTIFY legacyImageChanged)
    Q_PROPERTY(int aesId READ aesId NOTIFY aesIdChanged)
    Q_PROPERTY(QString bootloaderVersion READ bootloaderVersion NOTIFY bootloaderVersionChanged)

public:
    // Over the camera's 32-bit value: the camera may report states beyond the named ones, and
    // each of them must stay a value of this type when it is passed on.
    enum CaptureState : quint32
    {
        NotCapturing = 0,
        TimelapseCapturing = 3,
        BracketingCapturing = 5
    };
    Q_ENUM(CaptureState)

    enum SsdStatus
    {
        SsdUnknown = 0,
        SsdOk = 1,
        SsdFormatting = 2,
        SsdRepairing = 3,
        SsdInitialising = 4
    };
    Q_ENUM(SsdStatus)

    enum BracketingMode
    {
        NoBracketing = 0,
        FastBracketing = 1,
        SlowBracketing = 2
    };
    Q_ENUM(BracketingMode)

    explicit DivraCameraClient(QObject* parent = nullptr);
    ~DivraCameraClient() override;
    DivraCameraClient(const DivraCameraClient&) = delete;
    DivraCameraClient& operator=(const DivraCameraClient&) = delete;

    QString serverAddress() const { return m_serverAddress; }
    void setServerAddress(const QString& address);
    int serverPort() const { return m_serverPort; }
    void setServerPort(int port);
    QAbstractSocket::SocketState connectionStatus() const { return m_connectionStatus; }
    QString serverVersion() const { return m_serverVersion; }
    QString fpgaVersion() const { return m_fpgaVersion; }
    QString spiResponse() const { return m_spiResponse; }
    QString distroVersion() const { return m_distroVersion; }
    int protocolId() const { return m_protocolId; }
    QString deviceSerialNumber() const { return m_deviceSerialNumber; }
    CaptureState capturing() const { return m_capturing; }
    bool powered() const { return m_powered; }
    QList<QString> cameraSerialNumbers() const { return m_cameraSerialNumbers; }
    QDateTime deviceDateTime() const { return m_deviceDateTime; }
    QString hwVersion() const { return m_hwVersion; }
    QString productCode() const { return m_productCode; }
    uint calibrationTimestamp() const { return m_calibrationTimestamp; }
    bool encrypted() const { return m_encrypted; }
    bool legacyImage() const { return m_legacyImage; }
    int aesId() const { return m_aesId; }
    QString bootloaderVersion() const { return m_bootloaderVersion; }

    uint calibrationMaxSupportedVersion() const { return m_calibrationMaxSupportedVersion; }
    int calibrationMinSupportedVersion() const { return m_calibrationMinSupportedVersion; }
    quint8 compressionCurve() const { return m_compressionCurve; }
    uint timelapseFrameCount() const { return m_timelapseFrameCount; }
    uint timelapseInterval() const { return m_timelapseInterval; }
    uint timelapseCaptureTime() const { return m_timelapseCaptureTime; }
    uint timelapseElapsedTime() const { return m_timelapseElapsedTime; }
    QByteArray statistics() const { return m_statistics; }
    const quint16* frameImage() const { return m_imageBuffer.data(); }

    // Heartbeat period and the delay after the device information before it starts (2500 ms
    // each in the program); tests shorten them.
    void setHeartbeatInterval(int milliseconds);
    void setHeartbeatStartDelay(int milliseconds);
    // Whether a heartbeat is due: from the device information on, until the connection ends.
    bool heartbeatPending() const { return m_heartbeatStartTimer.isActive() || m_heartbeatTimer.isActive(); }
    // How long the camera has, from the moment the connection is made, to complete its device
    // information (5000 ms in the program); tests shorten it. A camera that lets it pass fails the
    // attempt as a connection that timed out: the socket is given up and error() reports
    // QAbstractSocket::SocketTimeoutError.
    void setHandshakeDeadline(int milliseconds);
    int handshakeDeadline() const { return m_handshakeDeadline.interval(); }
    // Gives the connection up at once, unwritten requests and all, for an owner whose own wait for the
    // camera's answers has run out. No error follows; the socket reports its end as usual.
    void abortConnection();

    // The fuzzer's way into the reader: from here dataAvailable() takes the camera's answers from
    // input, as it would from the socket after a handshake that settled on protocolId (requests
    // still go out on the socket). nullptr gives the reader the socket back. Starts a fresh message.
    void setStreamInput(QIODevice* input, int protocolId);

signals:
    void serverAddressChanged();
    void serverPortChanged();
    void serverVersionChanged();
    void fpgaVersionChanged();
    void distroVersionChanged();
    void spiResponseChanged();
    void hwVersionChanged();
    void calibrationTimestampChanged();
    void calibrationMaxSupportedVersionChanged();
    void calibrationMinSupportedVersionChanged();
    void cameraSerialNumbersChanged();
    void deviceDateTimeChanged();
    void protocolIdChanged();
    void deviceSerialNumberChanged();
    void productCodeChanged();
    void aesIdChanged();
    void legacyImageChanged();
    void encryptedChanged();
    void bootloaderVersionChanged();
    void cameraHistogramsChanged();
    void connectionStatusChanged();

    void frameReceived(int cameraId, int minDn, int maxDn, int meanDn, bool malformedFrame, int temperature);
    void settingsResponse(int cameraId);
    void error(QString error, QAbstractSocket::SocketError socketError);
    void settingsReadResponse(int cameraIndex, int exposureTime, int gain, int pga_gain, int vramp1, int vramp2,
                              int offset);
    void colorTemperatureResponse(int colorTemperature);
    void cameraTemperatureResponse(double cameraTemperature);
    void recordingStarted();
    void recordingStopped();
    void powerChanged(bool isPowered);
    void capturingChanged(DivraCameraClient::CaptureState captureState);
    void capturingTimeChanged(uint capturingTime);
    void batteryNotification(bool batteryPresent, bool powerConnected, int capacity, int timeToEmpty);
    void rebootNotification();
    void poweroffNotification();
    void ssdStateNotification(bool ssdPresent, DivraCameraClient::SsdStatus status, qulonglong freeBytes,
                              qulonglong totalBytes, int progress);
    void activationInfoResponse(QString deviceSerial, qlonglong activationDate, QString firmwareVersion,
                                uint calibrationTimestamp, QString magicNumber);
    void calibrationUpdated();
    void temperatureDataResponse(QMap<QString, TemperatureData0> data);
    void setWlanPassphraseResponse(bool success);
    void wlanPassphraseNotification(bool isSet);
    void exposureControlResponse(int exposure, int exposureShift, int autoexposure, int autoexposureCamera1,
                                 int autoexposureCamera2);
    void rateControlStatusResponse(int topLeft, int topRight, int middle, int bottomLeft, int bottomRight);
    void clientsConnnectedNotification(int clients);
    void bracketingModeChanged(int mode);
    void compressionCurveChanged();
    void timelapseSettingChanged(uint framecount, uint interval, uint captureTime, uint elapsedTime);
    void deviceLogsResponse(int statusCode, QString filename);
    void statisticsChanged();

public slots:
    bool connect();
    void disconnect();
    void requestFrame(int cameraIndex, int exposureTime);
    void cameraSettings(int cameraIndex, int exposureTime, int gain, int pga_gain, int vramp1, int vramp2, int offset);
    void getCameraSettings(int cameraIndex);
    void getSPIValue(int cameraIndex, uchar reg);
    void writeSPIValue(int cameraIndex, uchar reg, uchar value);
    void getCameraSerialNumber(int cameraIndex);
    void setSyntheticMode(bool mode);
    void setColorTemperature(int colorTemperature);
    void getColorTemperature();
    void getCameraTemperature();
    void getBatteryInfo();
    void getSsdInfo();
    void setQuality(uint pair1, uint pair2, uint pair3, uint pair4);
    void setDisableTimesync(bool enable);
    QVariantList cameraHistogram(uint cameraIndex, uint component);
    void startCapture();
    void stopCapture();
    void getCaptureStatus();
    void formatSsd(bool safeFormat);
    void formatSsd();
    void powerCamera();
    void standByCamera();
    void updateState();
    void updateCameraTimeToLocal();
    bool getCameraTemperatureData();
    bool setExposureSettings(int exposure, int exposureShift, int autoexposure, int autoexposureCamera1,
                             int autoexposureCamera2);
    bool getExposureSettings();
    bool setRateControl(int topLeft, int topRight, int middle, int bottomLeft, int bottomRight);
    bool getRateControlStatus();
    bool setWlanPassphrase(QString passphrase, QString oldPassphrase, bool enable);
    bool getClientsConnected();
    bool setBracketingMode(DivraCameraClient::BracketingMode bracketingMode);
    bool startTimeLapseCapture(uint interval, uint framesInInterval, uint captureTime);
    void stopTimeLapseCapture();
    bool setCompressionCurve(uchar aggression);
    void requestDeviceLogs();
    bool requestStatistics();
    // Reads every whole message the input holds; the rest waits for more bytes.
    void dataAvailable();

private slots:
    void connected();
    void disconnected();
    void socketError();
    void socketStateChanged(QAbstractSocket::SocketState state);
    void setCapturing(DivraCameraClient::CaptureState capturing);
    void heartbeat();

private:
    bool send(const QByteArray& message);
    bool sendEmpty(quint32 id);
    void resetReader();
    void stopHeartbeat();
    void handshakeDeadlinePassed(int deadline);
    void closeOnUnknownMessage();
    void calibrationVersionStep();
    void handleFixed(quint32 id, const QByteArray& body);
    void handleSized(quint32 id, const QByteArray& fields);
    quint32 readSizeField();
    bool readVariant(); // false: wait for more data
    void handleVariant(quint32 id, const QVariantList& list);
    void handleFrame();
    void handleDeviceInfo(const QByteArray& body);
    void handleExtendedDeviceInfo(const QByteArray& fields);

    QString m_serverAddress;
    int m_serverPort = 0;
    QTcpSocket m_socket;
    QIODevice* m_input = &m_socket; // where the reader takes the camera's bytes from
    QTimer m_heartbeatTimer;
    QTimer m_heartbeatStartTimer;
    HandshakeDeadline m_handshakeDeadline;
    QAbstractSocket::SocketState m_connectionStatus = QAbstractSocket::UnconnectedState;
    int m_protocolId = 0;
    int m_aesId = 0;
    bool m_encrypted = false;
    bool m_legacyImage = false;
    QString m_serverVersion;
    QString m_fpgaVersion;
    QString m_distroVersion;
    QString m_spiResponse;
    QString m_bootloaderVersion;
    QString m_deviceSerialNumber;
    QString m_hwVersion;
    QString m_productCode = QStringLiteral("");
    QDateTime m_deviceDateTime;
    quint32 m_calibrationTimestamp = 0;
    quint32 m_calibrationMaxSupportedVersion = 4;
    int m_calibrationMinSupportedVersion = 2;
    QList<QString> m_cameraSerialNumbers;
    QList<CameraHistogram> m_histograms;
    quint32 m_pendingId = 0;
    qint64 m_pendingSize = -1; // -1: not yet read
    std::vector<quint16> m_imageBuffer;
    std::vector<uchar> m_frameBuffer;
    FrameStatistics m_frameStatistics;
    bool m_powered = false;
    CaptureState m_capturing = NotCapturing;
    bool m_disableTimesync = false;
    int m_heartbeatCounter = 0;
    int m_unansweredHeartbeats = 0;
    quint8 m_compressionCurve = 0;
    quint32 m_timelapseFrameCount = 0;
    quint32 m_timelapseInterval = 0;
    quint32 m_timelapseCaptureTime = 0;
    quint32 m_timelapseElapsedTime = 0;
    QByteArray m_statistics;
};
