#pragma once

#include "NetworkNotifier.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <functional>

class AWSUploader;

// QNetworkAccessManager's accessibility report is deprecated in Qt 5.15; it is only written to the debug log.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// Reports the cameras' activation records: each answer becomes a small JSON record, cached on disk until it
// has reached the cloud and sent one at a time (a failed record is tried again six times, a second apart).
// Cached records go again 3 seconds after the start and whenever the network comes back.
// The cache file's complemented bytes only keep the record from being read at a glance; it holds serial,
// dates and versions, nothing secret.
// This object and all its state live on the GUI thread; its uploader runs on a worker thread of its own and
// is reached by queued calls, its results come back queued. Nothing is locked.
class ActivationDataUploader : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRetryIntervalMs = 1000;
    static constexpr int kCacheScanDelayMs = 3000;
    static constexpr int kMaxRetries = 6;

    explicit ActivationDataUploader(QObject* parent = nullptr);
    ~ActivationDataUploader() override;

    QString cacheFolder() const { return cacheRoot; }
    // The record's cache file name: its "time" in milliseconds since 1970 + ".log"; empty without a time.
    static QString cacheName(const QJsonDocument& record);
    static bool isValid(const QJsonDocument& record);
    // Bitwise complement of every byte, both ways.
    static QByteArray complemented(const QByteArray& bytes);

    // For tests: shorter timers. A pending cache scan is rescheduled.
    void setRetryInterval(int ms) { retryTimer.setInterval(ms); }
    void setCacheScanDelay(int ms);
    // For tests: the clock a record's time is read from (UTC; the system's by default).
    void setClock(std::function<QDateTime()> clock) { now = std::move(clock); }

public slots:
    void uploadData(QString deviceSerial, qulonglong activationDate, QString firmwareVersion,
                    uint calibrationTimestamp);

private slots:
    void uploadNext();
    void retryUpload();
    void readCache();
    void fileUploadComplete(QUrl url);
    void fileUploadError(QNetworkReply::NetworkError error);
    void networkStateChanged(NetworkNotifier::NetworkState state);
    void accessChanged(QNetworkAccessManager::NetworkAccessibility accessible);

private:
    void send();
    void writeCache(const QJsonDocument& record);
    QString cachePath(const QJsonDocument& record) const;

    QString cacheRoot;
    QList<QJsonDocument> queue;
    QJsonDocument current;
    bool busy = false;
    qint32 retries = 0;
    QTimer retryTimer;
    QTimer cacheScan;
    QThread worker;
    AWSUploader* uploader = nullptr;                // runs on worker, deleted when it finishes
    QNetworkAccessManager* accessManager = nullptr; // child; only reports accessibility
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
};

QT_WARNING_POP
