/*
 * Declares an update check that is started by checkAvailableUpdates and answers only through
 * signals: the caller sets applicationName, starts the check and then reads updateState,
 * updateAvailable and updateItem as their notifications arrive.
 */
#pragma once

#include "ApplicationVersion.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class AwsCloudfrontDownloader;
class AwsDownload;

// Tells the user interface whether a newer release of this application is published: fetches the release
// manifest from the update distribution and compares its version for this application with the running one.
// Registered for QML as "UpdateChecker". GUI thread.
class AWSUpdateChecker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString applicationName READ applicationName WRITE setApplicationName NOTIFY applicationNameChanged)
    Q_PROPERTY(UpdateState updateState READ updateState NOTIFY updateStateChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
    Q_PROPERTY(QJsonObject updateItem READ updateItem NOTIFY updateItemChanged)
public:
    // MANIFEST_DOWNLOAD is the state while an answer is awaited; the three AVAILABLE values
    // describe the published version relative to the running one, so NEWER means that an update
    // exists.
    enum UpdateState
    {
        NO_DOWNLOAD = -1,
        MANIFEST_DOWNLOAD = 0,
        AVAILABLE_VERSION_NEWER = 1,
        AVAILABLE_VERSION_SAME = 2,
        AVAILABLE_VERSION_OLDER = 3,
        ERROR_STATE = 4
    };
    Q_ENUM(UpdateState)

    explicit AWSUpdateChecker(QObject* parent = nullptr);
    ~AWSUpdateChecker() override;

    QString applicationName() const { return name; }
    void setApplicationName(const QString& applicationName);
    UpdateState updateState() const { return state; }
    // Derived from the state and not stored, so a change of state can change it too.
    bool updateAvailable() const { return state == AVAILABLE_VERSION_NEWER; }
    QJsonObject updateItem() const { return item; }
    QString manifestFileName() const { return manifestFile; }

public slots:
    void checkAvailableUpdates();

signals:
    void applicationNameChanged();
    void updateStateChanged(AWSUpdateChecker::UpdateState state);
    void updateAvailableChanged();
    void updateItemChanged();

private slots:
    void handleDownload(AwsDownload* download);
    void parseManifest(QByteArray data);
    void manifestLoadError(QNetworkReply::NetworkError error);

private:
    void setErrorState();

    QString updateDistribution;
    QString manifestFile;
    AwsCloudfrontDownloader* downloader = nullptr;
    // The download last asked for, kept after it has finished until another replaces it or the
    // checker goes; null before the first check.
    AwsDownload* manifestDownload = nullptr;
    UpdateState state = NO_DOWNLOAD;
    QString name;
    ApplicationVersion currentVersion;
    // Holds the single key versionString, empty until a manifest has been read successfully.
    QJsonObject item;
};
