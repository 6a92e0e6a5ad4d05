#pragma once

#include "CalibrationFileInfo.h"
#include "NetworkNotifier.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QNetworkConfigurationManager>
#include <QNetworkReply>
#include <QObject>
#include <QQmlListProperty>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class AwsCloudfrontDownloader;
class AwsDownload;

// QNetworkConfigurationManager is deprecated in Qt 5.15 but is how the program learns it is online.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// Keeps the calibration folder current: per camera it reads the camera's calibration manifest from the
// calibration distribution, picks the newest package this program reads, downloads it when the folder
// holds nothing as new, writes its release notes beside it and announces it. One process-wide instance.
// Lives on the GUI thread, where its slots and the downloads' signals run. The lock guards the device
// lists, the download lists and the records, so that the public operations may be called from any
// thread; signals are emitted only after it is released, so that a receiver may call back at once. A
// caller that holds a lock of its own takes it before this one.
class CalibrationDownloader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<AwsDownload> downloads READ downloads NOTIFY downloadsChanged)
public:
    // Created without parent on the first call; every call ties its deletion to the application's quit.
    static CalibrationDownloader* instance();
    ~CalibrationDownloader() override;

    void setAlwaysFetch(bool on);
    CalibrationFileInfo latestInfo(const QString& deviceId);
    bool isUpdateAvailable(const QString& deviceId, uint stamp);
    QQmlListProperty<AwsDownload> downloads();
    QString manifestFileName() const { return manifestFile; }

public slots:
    void getLatestForDevice(QString deviceId, bool forcedUpdate = false);
    uint latestUpdateTimestamp(QString deviceId);
    bool calibrationAvailable(QString deviceId);

signals:
    void fileDownloadComplete(QString deviceId);
    void error(QString deviceId, QNetworkReply::NetworkError error);
    void noDownloadRequired(QString deviceId);
    void onlineStateChanged(bool online);
    void downloadsChanged();
    void downloadAdded(AwsDownload* download);
    void downloadRemoved(AwsDownload* download);

private slots:
    void downloadFinished(AwsDownload* download);
    void downloadError(QNetworkReply::NetworkError err);
    void connectivityChanged(NetworkNotifier::NetworkState s);
    void downloadCalibration(QString calfile, QString id);
    void manifestDownloadComplete(AwsDownload* download);
    void manifestDownloadError(QNetworkReply::NetworkError err);

private:
    using Emissions = std::vector<std::function<void()>>;

    CalibrationDownloader();

    // Callers hold the lock.
    void fetchManifest(const QString& deviceId);
    void scanLocalFiles();
    void writeReleaseNotes(const CalibrationFileInfo& record) const;
    bool isOnline();
    QString releaseNotesPath(const QString& package) const;

    void mergeManifest(const QByteArray& data);
    std::pair<CalibrationFileInfo, bool> parseManifest(const QByteArray& data) const;
    static void emitAll(const Emissions& emissions);

    static int downloadCount(QQmlListProperty<AwsDownload>* list);
    static AwsDownload* downloadAt(QQmlListProperty<AwsDownload>* list, int index);
    static void appendDownload(QQmlListProperty<AwsDownload>* list, AwsDownload* download);
    static void clearDownloads(QQmlListProperty<AwsDownload>* list);

    QString distribution;
    QString manifestFile = QStringLiteral("manifest_02.xml");
    AwsCloudfrontDownloader* downloader = nullptr;
    QStringList waitingDevices;
    QStringList forcedDevices;
    QList<AwsDownload*> activeDownloads;
    QList<AwsDownload*> manifestDownloads;
    QMap<QString, CalibrationFileInfo> latest;
    QMutex lock;
    NetworkNotifier* networkNotifier = nullptr;
    int lastNetworkState = NetworkNotifier::UNKNOWN;
    QNetworkConfigurationManager configurationManager;
    bool alwaysFetch = false;
    uint maxVersion = 0;
    QString folder;
};

QT_WARNING_POP
