#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

class AwsCloudfrontDownloader;
class AwsDownload;
class SoftwareVariantConfiguration;

// Fetches the release-notes pages of the newest build of every manifest version and writes their texts
// into the firmware updater's records. Pages already in the download folder are read from there.
// The object and its slots live on the GUI thread with the firmware updater that owns it; its downloader
// lives on a worker thread of its own, where its downloads are made, and reports through queued
// connections. No lock: the entries and the active list are only touched on the GUI thread.
class ChangelogDownloader : public QObject
{
    Q_OBJECT
public:
    ChangelogDownloader(QMap<QString, SoftwareVariantConfiguration*>* softwareVariants, const QString& distribution,
                        const QByteArray& signature, const QDateTime& expiry, QObject* parent = nullptr);
    ~ChangelogDownloader() override;

    void setDownloadFolder(const QString& folder) { downloadFolder = folder; }

public slots:
    void updateChangelogs();

signals:
    void changelogExists(QString id, QUrl filename);

private slots:
    void downloadChangelog(QString chfile);
    void downloadComplete(QString identifier, QUrl fileUrl);
    void fileDownloadComplete(const AwsDownload* download);
    void downloadFailed(QNetworkReply::NetworkError err);
    void replaceTexts();

private:
    struct Entry
    {
        QString path;
        QString text;
    };

    // Made on the downloader's thread, so that the download's bytes and its completion meet there, and
    // connected to this object's completion (and, when watchErrors, failure) slots there too.
    AwsDownload* requestPage(const QString& path, bool watchErrors);
    void readPage(const QString& location, const QString& path);

    AwsCloudfrontDownloader* downloader = nullptr;
    QThread workerThread;
    QMap<QString, SoftwareVariantConfiguration*>* variants;
    QList<Entry> entries;
    QList<AwsDownload*> activeDownloads;
    QString downloadFolder;
};
