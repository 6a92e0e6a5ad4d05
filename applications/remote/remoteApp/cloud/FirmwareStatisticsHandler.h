#pragma once

#include "AwsLogHandler.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

class AWSUploader;

// The camera's statistics answers as log items in "fw-stats", sent to the cloud one at a time in the
// handler's order as "<serial>/<time>.ixalog". A new item starts the chain when it is idle; at start-up the
// chain starts by itself only when more than one item waits. A failure ends the chain until the next item.
// Lives on the GUI thread with its items and uploader; the queued upload only defers to the next turn.
class FirmwareStatisticsHandler : public AwsLogHandler
{
    Q_OBJECT
public:
    static constexpr int kCheckDelayMs = 5000;

    explicit FirmwareStatisticsHandler(QObject* parent = nullptr);

    // For tests: a shorter start-up check. A pending check is rescheduled.
    void setCheckDelay(int ms);

public slots:
    // Stores the statistics under filename with its colons removed, then sends the waiting items.
    bool createLogItem(QByteArray data, QString filename) override;

private slots:
    void uploadNext();
    void checkUploadNeed();
    void fileUploaded(QUrl url);
    void fileUploadError(QNetworkReply::NetworkError error);

private:
    AWSUploader* uploader = nullptr; // owned as a child
    QString itemBeingSent;
    // Items that arrived but whose file could not be deleted: not sent again in this run.
    QSet<QString> arrived;
    QTimer check;
};
