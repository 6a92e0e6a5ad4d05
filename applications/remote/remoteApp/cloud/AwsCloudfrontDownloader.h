#pragma once

#include "AWSFileDownloader.h"
#include "AwsCloudfrontBase.h"

#include <QDateTime>
#include <QMutex>
#include <QVector>

// The download manager of one CDN distribution: downloads are signed requests for paths within it, into
// memory or into the download folder. A component without a usable configuration holds its downloads:
// nothing is sent, and its callers wait as they would for a slow network.
// Lives on the components' thread like its base; the hold lock guards the held list and is taken before
// the list lock.
class AwsCloudfrontDownloader : public AWSFileDownloader, public AwsCloudfrontBase
{
    Q_OBJECT
public:
    AwsCloudfrontDownloader(const QString& distribution, const QByteArray& signature, const QDateTime& expiry,
                            const QString& componentName, const QString& downloadFolder, QObject* parent = nullptr);
    ~AwsCloudfrontDownloader() override;

    // Distribution, signature, CDN domain and key-pair id are set and the expiry is valid.
    bool isConfigured() const;

public slots:
    AwsDownload* downloadData(const QString& file, const QString& identifier = QString()) override;
    // Null when the last segment of the path is not a plain file name: nothing is created or sent.
    AwsDownload* downloadFile(const QString& file, const QString& identifier = QString()) override;

private:
    AwsDownload* create(const QString& file, const QString& identifier);
    AwsDownload* submit(AwsDownload* download);

    QMutex holdLock;
    QVector<AwsDownload*> held;
};
