#pragma once

#include "AwsDownload.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

class DownloadBackend;
class QNetworkReply;

// The download manager of a cloud component: a network thread with its backend, the downloads in flight,
// and the completion of each. How a download is made from a path is left to the subclass.
// The manager lives on the components' thread (the GUI thread), which makes downloads and completes them;
// the network thread runs the backend, every reply and requestStarted. The list lock guards the downloads
// in flight; it is never held while a download reports its outcome.
class AWSFileDownloader : public QObject
{
    Q_OBJECT
public:
    explicit AWSFileDownloader(const QString& downloadFolder, QObject* parent = nullptr);
    ~AWSFileDownloader() override;

    QString downloadFolder() const { return folder; }
    // Application name "/" version "/" operating system; "" until the first download starts.
    QString userAgent() const { return agent; }
    // True (and logged) when body is the object store's clock-skew answer with both times readable.
    bool hasTimeSkew(const QByteArray& body) const;

public slots:
    virtual AwsDownload* downloadFile(const QString& file, const QString& identifier = QString()) = 0;
    virtual AwsDownload* downloadData(const QString& file, const QString& identifier = QString()) = 0;

protected:
    // Completion of a reply on the manager's thread, with what the network thread gathered of it.
    virtual void replyFinished(const ReplyOutcome& outcome);
    // Puts a created download in flight; returns the download already in flight for the same URL instead
    // (deleting the new one).
    AwsDownload* beginDownload(AwsDownload* download);

private slots:
    void requestStarted(QNetworkReply* reply, quint64 serial);

private:
    friend class AwsDownload;
    // A download in flight that is being deleted by its owner leaves the list.
    void forgetDownload(AwsDownload* download);
    AwsDownload* takeDownload(quint64 requestSerial);

    QString folder;
    DownloadBackend* backend = nullptr;
    QList<AwsDownload*> downloads;
    QThread networkThread;
    QMutex listLock;
    // The number of the last request put in flight; under the list lock.
    quint64 lastRequestSerial = 0;
    QString agent;
};
