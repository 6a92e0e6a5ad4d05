#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>

class AWSUploader;
class AwsLogHandler;
class QSettings;

// The application's usage counters and their trip to the cloud. The counters live in a settings store of
// their own (application name + "_log", group "app_log"); once per start the usage summary goes up, then
// every waiting item of the "logs" folder, each only after the previous one arrived. The first failure ends
// the chain for the run; what is left waits for the next start.
// Lives on the GUI thread with its handler and uploader; the queued uploads only defer to the next turn.
class AwsAppLogger : public QObject
{
    Q_OBJECT
public:
    explicit AwsAppLogger(QObject* parent = nullptr);
    ~AwsAppLogger() override;

    // The usage summary of what the store holds now: XML without a declaration, 4-space indent.
    QByteArray usageSummary() const;
    // The handler of the waiting items.
    AwsLogHandler* logHandler() const { return handler; }

public slots:
    // "runningTime" lives directly in "app_log", every other counter in "app_data". Returns the new total.
    int appendLogData(QString key, int amount);
    qlonglong appendLogData(QString key, qlonglong amount);
    void syncToCloud();

private slots:
    void logUploadSuccess(QUrl url);
    void logUploadError(QNetworkReply::NetworkError error);
    void uploadNextLogItem();
    void sync();

private:
    QString counterKey(const QString& key) const;
    QString cloudFolder() const;
    void queueUpload(const QString& path, const QByteArray& payload);

    std::unique_ptr<QSettings> store;
    AWSUploader* uploader = nullptr;  // owned as a child
    AwsLogHandler* handler = nullptr; // owned as a child
    QString itemInFlight;
    // Items that arrived but whose file could not be deleted: not sent again in this run.
    QSet<QString> arrived;
};
