#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

class CalibrationDownloader;
class CalibrationUpdater;
class CameraManager;
class CaptureDevice;
class FakeDeckLinkDriver;
class FirmwareUpdater;
class FrameSourceControl;
class LoopbackLogServer;
class LoopbackMaintenanceServer;
class SilentPeer;

// The back end of the program for a QML test, every peer on 127.0.0.1: the camera manager on the fake
// wireless LAN with its client on the loopback camera (set up as the camera manager's tests set it up),
// the loopback cloud holding a firmware manifest and image, the camera's maintenance server and log
// download, and the program's firmware updater, calibration updater, calibration downloader and
// live-source controller over them. A host document publishes the objects under the program's context
// names (gCameraManager ...). One rig per test process: it takes over the process's settings, data
// folder and network configuration. The invokables play the camera's and the cloud's side.
// GUI thread; the cloud serves from a thread of its own.
class BackendRig : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Set at creation: a calibration package for the camera lies in the calibration folder before the
    // downloader first looks.
    Q_PROPERTY(bool calibrationPackage MEMBER withCalibrationPackage)
    // Set at creation: the camera's protocol version (from 24 on the camera reports the calibration
    // versions it takes, 3 to 6).
    Q_PROPERTY(int cameraProtocol MEMBER protocol)
    // As QObject: QML knows the classes by their meta-objects, not as registered pointer types.
    Q_PROPERTY(QObject* cameraManager READ cameraManagerObject NOTIFY started)
    Q_PROPERTY(QObject* firmwareUpdater READ firmwareUpdaterObject NOTIFY started)
    Q_PROPERTY(QObject* calibrationUpdater READ calibrationUpdaterObject NOTIFY started)
    Q_PROPERTY(QObject* calibrationDownloader READ calibrationDownloaderObject NOTIFY started)
    Q_PROPERTY(QObject* frameSourceControl READ frameSourceControlObject NOTIFY started)
    // Empty while the rig runs; else why it could not start.
    Q_PROPERTY(QString error READ error NOTIFY started)
    // The camera's network name and serial.
    Q_PROPERTY(QString cameraName READ cameraName CONSTANT)
    Q_PROPERTY(QString cameraSerial READ cameraSerial CONSTANT)
    // Payload bytes of the image the store and the manifest offer, and its path in the store.
    Q_PROPERTY(int firmwarePayloadSize READ firmwarePayloadSize CONSTANT)
    Q_PROPERTY(QString firmwareStorePath READ firmwareStorePath CONSTANT)

public:
    explicit BackendRig(QObject* parent = nullptr);
    ~BackendRig() override;

    // The process's settings, data folder and network configuration are taken over as soon as the
    // rig is made, so that the objects made after it in the document (the settings objects among
    // them) use them from their start.
    void classBegin() override;
    void componentComplete() override;

    CameraManager* cameraManager() const;
    FirmwareUpdater* firmwareUpdater() const { return firmware.get(); }
    CalibrationUpdater* calibrationUpdater() const { return calibration.get(); }
    CalibrationDownloader* calibrationDownloader() const;
    FrameSourceControl* frameSourceControl() const { return frameSources.get(); }
    QString error() const { return failure; }
    QObject* cameraManagerObject() const;
    QObject* firmwareUpdaterObject() const;
    QObject* calibrationUpdaterObject() const;
    QObject* calibrationDownloaderObject() const;
    QObject* frameSourceControlObject() const;
    QString cameraName() const;
    QString cameraSerial() const;
    int firmwarePayloadSize() const;
    QString firmwareStorePath() const;

    // The camera: joins it and plays its answers until the manager is Connected (false when it is not
    // within the wait); whether its control connection is open; the requests it received of an id.
    Q_INVOKABLE bool connectCamera();
    Q_INVOKABLE bool cameraHasClient() const;
    Q_INVOKABLE int cameraRequests(int id) const;
    Q_INVOKABLE void clearCameraRequests();
    // Closes the camera's control connection from its side.
    Q_INVOKABLE void dropCamera();
    // Asks the manager to connect to the camera without playing its answers (it stays Connecting);
    // with refuse, the control address refuses the connection as a camera in use by another does.
    Q_INVOKABLE bool startConnecting(bool refuse);
    // The camera's reports of its state: powered (broadcasting) or standby, its capture state, the
    // number of other clients it serves.
    Q_INVOKABLE void sendPowerState(bool broadcasting);
    Q_INVOKABLE void sendCaptureState(int state);
    Q_INVOKABLE void sendClients(int count);
    // The computer's side: the Wi-Fi radio is switched.
    Q_INVOKABLE void setWifiRadio(bool on);
    // The computer's side: its wireless interface sees a network of that name too; attempts to join a network end as
    // usual, or with end false start and never end, as with an access point that never answers.
    Q_INVOKABLE void seeNetwork(const QString& name);
    Q_INVOKABLE void setJoinAttemptsEnd(bool end);
    // The camera's reports of its recording: bracketing mode and time-lapse settings (frames per shot,
    // interval, total duration and elapsed frames, all in frames).
    Q_INVOKABLE void sendBracketingMode(int mode);
    Q_INVOKABLE void sendTimelapseSettings(uint framesPerShot, uint interval, uint duration, uint elapsed);
    // The last request of an id as the camera read it: its fields after identifier and size as signed
    // big-endian numbers of width bytes (1 or 4); empty when none came.
    Q_INVOKABLE QVariantList lastCameraRequest(int id, int width) const;
    // The protocol version the camera speaks from its next connection on.
    Q_INVOKABLE void setCameraProtocol(int version);
    // The camera's notices: its battery (a camera may run on external power with no battery in),
    // its calibration stamp, a changed calibration.
    Q_INVOKABLE void sendBattery(bool powerConnected, int capacity, bool batteryPresent = true);
    Q_INVOKABLE void sendCalibrationStamp(uint stamp);
    Q_INVOKABLE void sendCalibrationUpdated();
    // The storage module's notice: present, the medium's state (a CaptureDevice::MediaStatus), free
    // and total bytes, the progress of a format or repair in percent.
    Q_INVOKABLE void sendStorage(bool present, int mediaStatus, qulonglong freeBytes, qulonglong totalBytes,
                                 int progress);
    // The temperature answers: the named readings of newer firmware ("Surface" and "Core"), or the
    // single reading of older firmware.
    Q_INVOKABLE void sendTemperatures(double surface, double core);
    Q_INVOKABLE void sendCameraTemperature(double celsius);
    // Answers the log request with a status and a file name; the log download serves bytes under it.
    Q_INVOKABLE void answerLogRequest(int status, const QString& name, const QByteArray& bytes);
    // The camera's exposure answer (its exposure time in microseconds, the compensation, the mode and
    // the two metered sensors) and its rate-control report (five sensor groups).
    Q_INVOKABLE void sendExposure(int time, int shift, int mode, int sensor1, int sensor2);
    Q_INVOKABLE void sendRateControl(int topLeft, int topRight, int middle, int bottomLeft, int bottomRight);
    // The camera's colour temperature answer, in kelvin.
    Q_INVOKABLE void sendIlluminance(int kelvin);
    // The last request of an id as the camera decoded it: a variant request's payload, or a fixed
    // request's fields read as int32 values. Empty when there was none.
    Q_INVOKABLE QVariantList cameraRequestPayload(int id) const;
    Q_INVOKABLE QVariantList cameraRequestInt32s(int id) const;

    // The camera's maintenance side: flash progress (3102), the reboot (1021), what it received.
    Q_INVOKABLE void sendFlashProgress(int progress, int status);
    Q_INVOKABLE void sendReboot();
    Q_INVOKABLE bool maintenanceUploadComplete() const;
    // Closes the maintenance connection from the camera's side; whether a client is connected.
    Q_INVOKABLE void dropMaintenance();
    Q_INVOKABLE bool maintenanceHasClient() const;
    Q_INVOKABLE int maintenanceConnections() const;
    // Closes the maintenance channel from the camera's side until neither end holds it: a client still
    // connecting when the camera dropped the last one arrives after the drop, and an updater whose
    // client has not yet seen the close would send the next request into the closed connection.
    Q_INVOKABLE bool closeMaintenanceChannel();
    // The calibration request's answer (1 accepts); whether the update requests are answered (a
    // camera that holds its answer takes no upload).
    Q_INVOKABLE void setCalibrationResult(int result);
    Q_INVOKABLE void setAnswerUpdateRequests(bool answer);
    // The camera's maintenance port answered from the next connection on by a peer that takes the
    // connection and says nothing ("silent") or half its version answer ("half"), or by the maintenance
    // server again ("answer"); false for another kind or a peer that cannot listen.
    Q_INVOKABLE bool answerMaintenance(const QString& kind);
    // The firmware updater's deadlines on the camera (its answers, its installation reports, its restart
    // after the installation) and the interval of its attempts, in ms.
    Q_INVOKABLE void setFirmwareDeadlines(int answerMs, int flashMs, int rebootMs, int retryIntervalMs);

    // The firmware image: one with the right or a wrong header size, in the download folder already
    // (no download then) or in the store.
    Q_INVOKABLE void placeFirmwareImage(bool corrupt);
    Q_INVOKABLE void storeFirmwareImage(bool corrupt);
    Q_INVOKABLE void removeFirmwareImage();
    // The application release manifest of the update store, listing this program at that version.
    Q_INVOKABLE void publishApplicationRelease(const QString& versionString);

    // The known cameras the program's settings hold at the next start: records with the keys the
    // settings store ("name", "identifier", "autoConnect", "cameraSerial", "firmware", "calibration",
    // "warrantyId").
    Q_INVOKABLE void saveCameras(const QVariantList& cameras);
    // The names of the known cameras the settings hold now.
    Q_INVOKABLE QStringList savedCameraNames() const;
    // A Wi-Fi network of the test bearer coming into reach, and going.
    Q_INVOKABLE bool addNetwork(const QString& id, const QString& name);
    Q_INVOKABLE bool removeNetwork(const QString& id);

    // The live inputs: a capture card's input arriving and leaving (the handle names it), the
    // camera's Wi-Fi preview listed and unlisted as the connection state does it, and the Wi-Fi
    // preview withdrawn from the device thread's list at once, before the controller hears of it,
    // so that a request for it made now fails there.
    Q_INVOKABLE int addSdiInput(const QString& name);
    Q_INVOKABLE void removeSdiInput(int handle);
    Q_INVOKABLE void listWifiSource(bool listed);
    Q_INVOKABLE void withdrawWifiSource();
    // The decoder's reading of the active input's frames, played without frames: clean ones carrying
    // the camera's clock (ms since 1970 UTC; 0 for frames without their device block, whose stream
    // kind stays unknown), or nothing decodable.
    Q_INVOKABLE void decodeFrames(bool clean, qlonglong cameraTimeMs);
    // A bad signal on the active input: no back end reports one yet, so it is set on the input's
    // facade, as a back end's report would arrive there; false without an active input.
    Q_INVOKABLE bool reportBadSignal(bool bad);
    // Returns once the device thread has run what the controller queued for it and the controller
    // has had the answers; false when that takes longer than the rig's wait.
    Q_INVOKABLE bool awaitDeviceThread();

    // The report store: the paths of the files it received, one file's bytes as text, and how the store
    // answers a path from now on: "forbidden" (403), "stall" (no answer to an upload, half of an object
    // to a download) or "serve" (as usual again).
    Q_INVOKABLE QStringList reportUploads() const;
    Q_INVOKABLE QString reportUpload(const QString& path) const;
    Q_INVOKABLE bool answerStorePath(const QString& path, const QString& kind);
    // Whether the report cache holds a camera log of that name (its report is still to be sent).
    Q_INVOKABLE bool reportCached(const QString& logName) const;
    // The report sender made anew, as at the program's next start, with the deployment's cloud settings
    // for reports or without them (nothing then names where a report goes); its start-up scan of the
    // report cache after scanDelayMs (-1: the program's own delay).
    Q_INVOKABLE bool restartReportSender(bool withCloudSettings, int scanDelayMs = -1);
    // The report store's host answered by a peer that completes TLS and then never says a word, or by
    // the store again; the connections the silent peer took.
    Q_INVOKABLE bool silenceReportStore(bool silent);
    Q_INVOKABLE int silentStoreConnections() const;
    // The transfer deadline of every cloud request from now on; 0 puts the program's own back.
    Q_INVOKABLE void setCloudDeadline(int ms);

signals:
    void started();

private:
    class Frame;
    bool takeOverProcess();
    void start();
    QString imagePath() const;
    // The loopback camera as a saved camera of the manager, added the first time it is asked for.
    CaptureDevice* savedCamera();

    bool withCalibrationPackage = false;
    int protocol = 20;
    QString failure;
    QTemporaryDir resources;
    std::unique_ptr<Frame> frame;
    std::unique_ptr<LoopbackMaintenanceServer> maintenance;
    std::unique_ptr<LoopbackLogServer> logs;
    std::unique_ptr<FirmwareUpdater> firmware;
    std::unique_ptr<CalibrationUpdater> calibration;
    std::shared_ptr<FakeDeckLinkDriver> deckLink;
    std::unique_ptr<FrameSourceControl> frameSources;
    std::unique_ptr<SilentPeer> silentStore;
    std::unique_ptr<SilentPeer> silentMaintenance;
};
