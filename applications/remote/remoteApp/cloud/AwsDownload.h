#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <memory>

class AWSFileDownloader;
class QTemporaryFile;

// What the manager's thread needs of a finished reply, gathered on the network thread that owns the reply.
struct ReplyOutcome
{
    QUrl url;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body; // what the reply still held: a data download's body, an error document
    QList<QPair<QByteArray, QByteArray>> requestHeaders;
    QUrl redirectTarget;
    qint64 contentLength = -1; // -1 when absent or not a number
    quint64 requestSerial = 0; // the manager's number of the request, carried by its reply
};

// One download of a cloud component, into memory (a data download) or into a file through a temporary
// file whose size is checked before it is committed. Also shown to QML (progress, size, identifier).
// Lives on the thread that created it (the components' thread). Its reply lives on the network thread and
// is only ever touched there: the reply's bytes, progress and completion reach the download as queued
// calls. The link below (its own mutex) is what both threads share: which reply is attached and whether
// the download still exists.
class AwsDownload : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url NOTIFY urlChanged)
    Q_PROPERTY(qlonglong progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(qlonglong totalSize READ totalSize NOTIFY totalSizeChanged)
    Q_PROPERTY(QString identifier READ identifier NOTIFY downloadIdentifierChanged)
public:
    AwsDownload(const QNetworkRequest& request, const QString& identifier, QObject* parent = nullptr);
    ~AwsDownload() override;

    // What is downloaded, without the signing query (whose values are secrets).
    QUrl url() const;
    qint64 progress() const { return progressBytes; }
    qint64 totalSize() const { return total; }

    void setTargetFile(const QString& path);
    QString targetFile() const { return target; }
    bool hasTargetFile() const { return !target.isEmpty(); }
    QString path() const { return remotePath; }
    void setPath(const QString& path) { remotePath = path; }
    QNetworkRequest request() const { return networkRequest; }
    void setRequest(const QNetworkRequest& request) { networkRequest = request; }
    QString identifier() const { return downloadIdentifier; }
    void setIdentifier(const QString& identifier);
    QByteArray data() const { return body; }
    void setData(const QByteArray& data) { body = data; }

    // Attaches the running reply. Called on the reply's (network) thread; the resets it implies run
    // queued on the download's thread.
    void setReply(QNetworkReply* reply);
    // Queues the attached reply's abort on its thread; the download then fails through its completion.
    void abort();
    // "host :: path :: error :: total :: first-byte ms :: total ms"; empty when no reply was ever attached.
    QString timingReport() const;

signals:
    void finished(AwsDownload* download);
    void downloadError(QNetworkReply::NetworkError error);
    void progressChanged(qlonglong progress, qlonglong total);
    void totalSizeChanged(qlonglong total);
    void downloadIdentifierChanged();
    void urlChanged(QUrl url);

private slots:
    // A data notification of the reply; chunk holds its bytes for a file download.
    void readyRead(const QByteArray& chunk);
    void downloadProgress(qlonglong received, qlonglong totalBytes);

private:
    friend class AWSFileDownloader;
    struct Link;

    void attached(QNetworkReply* reply);
    // The completion of the attached reply, run by the manager on this download's thread.
    void finish(const ReplyOutcome& outcome);
    void fail(QNetworkReply::NetworkError error);

    qint64 progressBytes = 0;
    qint64 total = -1;
    QUrl signedUrl;
    QString target;
    QString remotePath;
    QNetworkRequest networkRequest;
    QString downloadIdentifier;
    QByteArray body;
    std::unique_ptr<QTemporaryFile> temporaryFile;
    std::shared_ptr<Link> link;
    QElapsedTimer timer;
    qint64 firstByteTime = 0;
    qint64 totalTime = 0;
    bool everAttached = false;
    QNetworkReply::NetworkError lastError = QNetworkReply::NoError;
    // The manager that has this download in flight; it is told when the download goes first.
    AWSFileDownloader* manager = nullptr;
    // The manager's number of the request in flight: its reply and outcome are known by it.
    quint64 requestSerial = 0;
};
