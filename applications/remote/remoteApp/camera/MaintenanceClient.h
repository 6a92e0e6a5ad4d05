#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

// The camera's maintenance channel: uploads a firmware image or a calibration package and
// follows the camera while it installs it. One cycle at a time: connect, version, request,
// chunks (one in flight), flash progress, reboot or installation report, disconnect. Every wait
// on the camera has a deadline: a camera that stops answering fails the cycle, as a refused
// connection does, and so does one that goes before it reported the end of its installation. An
// answer the cycle does not wait for is dropped.
// Lives on the GUI thread with its owner; the socket and the timers run there, no locks.
class MaintenanceClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractSocket::SocketState connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(MaintenanceClient::updateState updateStatus READ updateStatus NOTIFY updateStatusChanged)
    Q_PROPERTY(int uploadProgress READ uploadProgress NOTIFY uploadProgressChanged)
    Q_PROPERTY(int flashProgress READ flashProgress NOTIFY flashProgressChanged)

public:
    enum updateState
    {
        Error = -1,
        NoUpdate = 0,
        Uploading = 1,
        Flashing = 2,
        Booting = 3
    };
    Q_ENUM(updateState)

    enum uploadMode
    {
        UploadError = -1,
        NoUpload = 0,
        Calibration = 1,
        Firmware = 2
    };
    Q_ENUM(uploadMode)

    enum MessageId : quint32
    {
        MESSAGE_ID_DEVICE_VERSION_REQUEST = 1101,
        MESSAGE_ID_DEVICE_VERSION_RESPONSE = 2101,
        MESSAGE_ID_DEVICE_FIRMWARE_UPDATE_REQUEST = 1102,
        MESSAGE_ID_DEVICE_FIRMWARE_UPDATE_RESPONSE = 2102,
        MESSAGE_ID_DEVICE_CALIBRATION_UPDATE_REQUEST = 4201,
        MESSAGE_ID_DEVICE_CALIBRATION_UPDATE_RESPONSE = 4202,
        MESSAGE_ID_DEVICE_FLASH_PROGRESS_NOTIFICATION = 3102,
        MESSAGE_ID_DEVICE_REBOOT_NOTIFICATION = 1021
    };

    static constexpr int kChunkSize = 524288;
    static constexpr int kCalibrationIdLength = 64;

    explicit MaintenanceClient(QObject* parent = nullptr);
    ~MaintenanceClient() override;

    Q_INVOKABLE bool firmwareUpgrade(QString filename);
    Q_INVOKABLE bool calibrationUpdate(QString filename, QString id, uint version, uint timestamp);
    Q_INVOKABLE void cancelUpdate();

    QAbstractSocket::SocketState connectionStatus() const { return m_socket.state(); }
    QString deviceVersion() const { return m_version; }
    uploadMode currentUploadMode() const { return m_uploadMode; }

    // The time a connection may take before the cycle fails (the setting
    // "camera/maintenanceConnectDeadline", 30000 ms by default); tests shorten it.
    void setConnectDeadline(int milliseconds) { m_connectTimer.setInterval(milliseconds); }
    // The time the camera may keep a connected cycle waiting for its answer to the version request
    // or to the update request, or for it to take more of the upload, before the cycle fails (the
    // setting "camera/maintenanceAnswerDeadline", 30000 ms by default, as long as a connection may
    // take); tests shorten it. Applies from the next wait on.
    void setAnswerDeadline(int milliseconds) { m_answerDeadline = milliseconds; }
    // The time the camera may go without a word while it installs what it was sent, before the cycle
    // fails (the setting "camera/maintenanceFlashDeadline", 120000 ms by default); tests shorten it.
    void setFlashDeadline(int milliseconds) { m_flashDeadline = milliseconds; }
    // The time the camera may take from its report that the installation finished to its reboot notice
    // or the close of the connection, before the cycle fails (5000 ms); tests shorten it.
    void setRebootDeadline(int milliseconds) { m_rebootDeadline = milliseconds; }
    // The message whose body the reader waits for; 0 when none.
    quint32 pendingMessageId() const { return m_pendingId; }
    // The fuzzer's way into the reader: from here dataAvailable() takes the camera's answers from input
    // rather than the socket (which still carries the requests); nullptr gives it the socket back.
    // Starts a fresh message.
    void setStreamInput(QIODevice* input);

signals:
    void connectionStatusChanged();
    void updateStatusChanged(MaintenanceClient::updateState status);
    void uploadProgressChanged();
    void flashProgressChanged();
    void deviceRebooting();
    void fileSendComplete();

public slots:
    // Starts connecting to host at the maintenance port; true when the attempt started or the
    // socket is already connected. A connection not made within its deadline fails the cycle.
    bool connectToHost(QString host);
    void disconnectServer();
    void connected();
    void dataAvailable();
    int uploadProgress();
    int flashProgress() const { return m_flashProgress; }
    MaintenanceClient::updateState updateStatus() const { return m_updateState; }
    qlonglong getUploadSize() const { return m_uploadSize; }
    qlonglong getUploadSentCount() const { return m_bytesSent; }

private slots:
    void uploadFile();
    void uploadDataSent(qlonglong bytes);
    void endUpdateCycle();
    void disconnected();
    void connectDeadlinePassed();
    void answerDeadlinePassed();

private:
    // What the cycle waits for from the camera, each under a deadline.
    enum class Wait
    {
        Nothing,
        Version,      // 2101 after 1101
        UpdateAnswer, // 2102 or 4202 after the request
        Upload,       // the socket's report that the camera took more of the chunk in flight
        FlashReport,  // the camera's next 3102 while it installs
        RebootNotice  // 1021, or the close of the connection, after the 3102 that says the camera reboots
    };

    struct CalibrationUpdateRequest
    {
        quint32 version = 0;
        quint32 timestamp = 0;
        QByteArray id; // at most 63 bytes in the local 8-bit encoding
        qint64 fileSize = 0;
    };

    bool isBusy() const;
    void startCycle(uploadMode mode, const QString& path);
    void setUpdateState(updateState state);
    void setUploadFile(const QString& path);
    void deleteUploadFile();
    void sendFirmwareHeader();
    void sendCalibrationRequest();
    void sendNextChunk();
    void failCycle(const char* reason);
    // Starts the deadline of what is now awaited from the camera (again, when it was running), or
    // stops it for Nothing.
    void awaitCamera(Wait what);
    // Closes the connection at once, whatever the camera still holds or is owed, without the slot that
    // follows a close by the camera.
    void closeChannel();
    void resetCounters();
    QString cameraAddress() const;
    quint16 maintenancePort() const;
    static qint64 bodyLength(quint32 id);

    QTcpSocket m_socket;
    QIODevice* m_input = &m_socket; // where the reader takes the camera's bytes from
    std::unique_ptr<QFile> m_uploadFile;
    quint32 m_pendingId = 0;
    qint64 m_uploadSize = 0;
    qint64 m_bytesSent = 0;
    int m_chunkSize = 0;
    int m_chunkWritten = 0;
    QString m_version;
    int m_flashProgress = 0;
    updateState m_updateState = NoUpdate;
    uploadMode m_uploadMode = NoUpload;
    CalibrationUpdateRequest m_calibrationRequest;
    QTimer m_connectTimer;
    QTimer m_answerTimer;
    Wait m_waitingFor = Wait::Nothing;
    int m_answerDeadline = 30000;
    int m_flashDeadline = 120000;
    int m_rebootDeadline = 5000;
    bool m_closingChannel = false; // closeChannel() is under way
};
