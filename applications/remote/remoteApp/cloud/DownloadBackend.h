#pragma once

#include <QNetworkRequest>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Owns the access manager of a downloader's network thread and issues its GET requests.
// Lives on the network thread; its slots are reached by queued calls by name.
class DownloadBackend : public QObject
{
    Q_OBJECT
public:
    explicit DownloadBackend(QObject* parent = nullptr);
    ~DownloadBackend() override;

public slots:
    void initialize();
    // serial: the manager's number of the request, handed back with its reply.
    void startDownload(QNetworkRequest req, quint64 serial, QString userAgent);

signals:
    void downloadReady(QNetworkReply* reply, quint64 serial);

private:
    QNetworkAccessManager* manager = nullptr;
};
