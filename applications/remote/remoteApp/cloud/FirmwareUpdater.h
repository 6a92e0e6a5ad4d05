#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class AwsCloudfrontDownloader;
class AwsDownload;
class CaptureDevice;
class ChangelogDownloader;
class CompatibleFirmware;
class MaintenanceClient;
class SoftwareVariantConfiguration;

// Keeps the camera's firmware current: reads the firmware manifest once per run, tells the user interface
// whether a camera has an update and what changed, downloads the camera's image (or finds it in the
// download folder), checks it and hands it to the maintenance channel, which uploads and flashes it and
// reboots the camera; one state machine with progress and the time left. Without a build in the manifest
// the image that comes with the application is offered instead.
// Everything runs on the GUI thread; downloads report through queued connections, the maintenance client
// through direct ones. No lock.
class FirmwareUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(FirmwareUpdateState updateState READ updateState NOTIFY updateStateChanged)
    Q_PROPERTY(int downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)
    Q_PROPERTY(int uploadProgress READ uploadProgress NOTIFY uploadProgressChanged)
    Q_PROPERTY(int flashProgress READ flashProgress NOTIFY flashProgressChanged)
    Q_PROPERTY(int totalSize READ totalSize NOTIFY totalSizeChanged)
    Q_PROPERTY(int eta READ eta NOTIFY etaChanged)
public:
    enum FirmwareUpdateState
    {
        NO_DOWNLOAD = -1,
        MANIFEST_DOWNLOAD = 0,
        FIRMWARE_DOWNLOAD = 1,
        FIRMWARE_UPLOAD = 2,
        FIRMWARE_INSTALL = 3,
        REBOOTING = 4
    };
    Q_ENUM(FirmwareUpdateState)

    explicit FirmwareUpdater(QObject* parent = nullptr);
    ~FirmwareUpdater() override;

    Q_INVOKABLE bool hasUpdates(CaptureDevice* device, bool ignoreSkipVersion = false);
    Q_INVOKABLE QString getChangelog(CaptureDevice* device);
    Q_INVOKABLE void updateFirmwareFromFile(QString fileUrl);
    Q_INVOKABLE void updateFirmware(CaptureDevice* d);
    Q_INVOKABLE void cancelUpdate();
    Q_INVOKABLE void ignoreLastestUpdate(CaptureDevice* device);

    // The manifest's choices for a camera.
    CompatibleFirmware* firmwareFor(CaptureDevice* camera) const;
    QString imagePathFor(CaptureDevice* camera) const;
    QString latestFirmwareFor(CaptureDevice* camera) const;

    QDateTime manifestTime() const { return manifestTimestamp; }
    QString manifestFileName() const { return manifestFile; }
    QString defaultImagePath() const { return defaultImage; }
    QString defaultImageBuild() const { return defaultBuild; }
    QString downloadFolder() const { return folder; }
    MaintenanceClient* maintenanceClient() const { return client; }

    // Where the image and page that come with the application lie (applicationDirPath + "/Resources/FW/").
    void setResourceFolder(const QString& folder);
    // The timers keep their values in the program; tests shorten them.
    void setConnectivityDeadline(int milliseconds) { connectivityTimer.setInterval(milliseconds); }
    void setRetryInterval(int milliseconds) { retryTimer.setInterval(milliseconds); }
    void setEtaInterval(int milliseconds) { etaTimer.setInterval(milliseconds); }
    void setEtaWarmUp(int milliseconds) { etaWarmUpMs = milliseconds; }

    // Seconds left after elapsedMs when progress of total has been reached and baseline was reached at the
    // end of the warm-up; current when nothing has been made since the baseline. 64-bit throughout.
    static int estimateSeconds(qint64 elapsedMs, qint64 progress, qint64 total, qint64 baseline, int current);

public slots:
    FirmwareUpdateState updateState() const { return state; }
    int downloadProgress() const { return progressPercent; }
    int uploadProgress() const;
    int flashProgress() const;
    qlonglong totalSize() const { return total; }
    int eta() const { return etaSeconds; }

    void getFirmwareImage(CaptureDevice* device);
    void downloadProgressListener(qlonglong progress, qlonglong total);
    void checkEta(qlonglong progress, qlonglong total);

signals:
    void updateStateChanged(FirmwareUpdater::FirmwareUpdateState state);
    void firmwareImageDownloaded();
    void error(QNetworkReply::NetworkError error);
    void downloadProgressChanged(int downloadProgress);
    void totalSizeChanged(qlonglong totalSize);
    void uploadProgressChanged(int uploadProgress);
    void flashProgressChanged(int flashProgress);
    void deviceRebooting();
    void etaChanged(int eta);
    void firmwareFileError();
    void manifestDownloaded();
    void deviceUpdated(CaptureDevice* device);

private slots:
    // Checks the image and hands it to the maintenance channel; true when the channel took it.
    bool startUpgrade(QString fileUrl);
    void updateTargetDevice();
    void downloadFirmware(QString fileUrl);
    void updateStatusListener();
    void fileDownloadComplete(AwsDownload* download);
    void fileDownloadError(QNetworkReply::NetworkError err);
    void manifestDownloadError(QNetworkReply::NetworkError err);
    void parseManifest(QByteArray data);
    void timeout();
    void uploadProgressChange();
    void flashProgressChange();
    void manifestLoaded(AwsDownload* download);
    void updateEta();

private:
    void downloadManifest(const QString& name);
    void fetchImage(const QString& url);
    // Starts the attempts of an update with the image on this computer: the first one now, the others
    // from the retry timer until the camera takes the image, as after a download.
    void handOver(const QString& localPath);
    // Drops the attempts of the update under way, if any; the next update counts its own.
    void endAttempts();
    // Ends the image download under way, if any, without a word from it: its reply is aborted.
    void dropImageDownload();
    // Whether the file is the selected build's image for the target camera, in the download folder.
    bool isSelectedImage(const QString& localPath) const;
    // The SHA-256 the manifest gives for the file when it is the selected build's image; empty when none.
    QByteArray expectedDigest(const QString& localPath) const;
    // Ends an update whose attempts the camera all closed, refused or left unanswered before it took a
    // byte of the image.
    void uploadFailed(QNetworkReply::NetworkError err);
    // Ends an update whose image the camera took and then stopped installing, or did not restart after.
    void installFailed();
    // Ends the update under way with the error: back to NO_DOWNLOAD, and the error told.
    void updateFailed(QNetworkReply::NetworkError err);
    // Tells of an image that failed its check; a downloaded one is fetched anew when next asked for.
    void refuseImage(const QString& localPath);
    // Deletes the refused download before it is fetched again; false when it cannot be deleted.
    bool discardRefusedImage();

    AwsCloudfrontDownloader* downloader = nullptr;
    QString manifestFile = QStringLiteral("firmware_manifest.json");
    QDateTime manifestTimestamp;
    QMap<QString, QString> deviceVariants;
    QMap<QString, SoftwareVariantConfiguration*> softwareVariants;
    CompatibleFirmware* selectedFirmware = nullptr;
    FirmwareUpdateState state = NO_DOWNLOAD;
    MaintenanceClient* client = nullptr;
    int progressPercent = 0;
    qint64 total = 0;
    int retryCount = 0;
    // The image the attempts of the update under way hand to the channel; empty when none is under way.
    QString attemptImage;
    // The update is for targetDevice, whose going ends its attempts; an image chosen by hand goes to
    // whichever camera the channel reaches.
    bool updateForCamera = false;
    // The camera's restart after its report of the finished installation has been told.
    bool restartTold = false;
    // The retry timer's last attempt is still with the maintenance channel: the update fails when the
    // channel's cycle ends before the camera took the image (the camera closed it, or the channel gave it
    // up: refused, or not answered in time).
    bool lastAttemptOut = false;
    // The camera manager owns the camera and may drop it while an update waits for it.
    QPointer<CaptureDevice> targetDevice;
    QTimer connectivityTimer;
    QTimer retryTimer;
    int etaSeconds = -1;
    bool etaWarmUp = true;
    qint64 etaBaseline = 0;
    QElapsedTimer etaClock;
    QTimer etaTimer;
    int etaWarmUpMs = 3000;
    AwsDownload* manifestDownload = nullptr;
    AwsDownload* imageDownload = nullptr;
    QString defaultImage;
    QString defaultBuild;
    QString defaultPage;
    ChangelogDownloader* changelogs = nullptr;
    QString folder;
    // A downloaded image that failed its check (absolute path): the download folder keeps any file it
    // holds, so this one is deleted and downloaded again when the image is next asked for.
    QString refusedImage;
};
