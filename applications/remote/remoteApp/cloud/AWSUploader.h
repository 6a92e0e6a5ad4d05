#pragma once

#include "AwsCloudfrontBase.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// Stores one object at a time in the object store: a PUT of the payload with its SHA-256 digest to a signed
// URL of the component's distribution. A clock-skew answer sends the same request again (three times at
// most). A redirect sends the payload again to its target, on any https origin: five times at most, never
// back to a URL this upload already went to, and never over plain http or any other scheme, where the
// payload would leave in the clear (or land in a local file).
// Every upload it takes ends in exactly one report, since its sender waits for that before it sends the
// next: an upload asked for while the uploader lacks its configuration is held (never sent) and reported
// as failed with HostNotFoundError, and a peer that stops answering fails it by the access manager's
// transfer deadline. An upload asked for while another is running is dropped without a report; the running
// one ends all the same, by its answer, by that deadline or by cancel().
// The uploader, its access manager and its replies live on one thread; other threads reach it through the
// queued "upload" and its signals.
class AWSUploader : public QObject, public AwsCloudfrontBase
{
    Q_OBJECT
public:
    static constexpr int kMaxSkewResends = 3;
    static constexpr int kMaxRedirects = 5;

    AWSUploader(const QString& distribution, const QByteArray& signature, const QDateTime& expiry,
                const QString& componentName, QObject* parent = nullptr);
    ~AWSUploader() override;

    // Distribution, signature, CDN domain and key-pair id are set; otherwise uploads are held and reported.
    bool isConfigured() const;
    // "x-amz-content-sha256": the payload's SHA-256 in 64 lower-case hexadecimal digits.
    static QByteArray contentDigest(const QByteArray& payload);

public slots:
    void upload(QString filename, QByteArray payload);
    // Ends the running upload as an aborted one: it is reported once, with OperationCanceledError, before
    // this call returns, so an upload asked for after it is taken. Nothing happens while none runs.
    void cancel();

signals:
    void fileUploadSuccess(QUrl url);
    void uploadError(QNetworkReply::NetworkError error);
    void uploadProgress(qlonglong bytesSent, qlonglong bytesTotal);

private slots:
    void uploadRequest(QNetworkRequest request, QByteArray payload);
    void currentRequestFinished();
    void currentRequestError(QNetworkReply::NetworkError code);
    bool hasTimeSkew(QByteArray data);

private:
    void endCurrentRequest();
    void dropCurrentReply();
    // Why the payload must not follow a redirect to target, logged; NoError when it may.
    QNetworkReply::NetworkError redirectRefusal(const QUrl& target) const;

    QNetworkRequest currentRequest;
    QByteArray currentPayload;
    QNetworkAccessManager* accessManager = nullptr;
    QNetworkReply* currentReply = nullptr;
    QString heldPath;
    QByteArray heldPayload;
    int skewResends = 0;
    QList<QUrl> sentTo; // the URLs this upload went to, its first and every redirect target
};
