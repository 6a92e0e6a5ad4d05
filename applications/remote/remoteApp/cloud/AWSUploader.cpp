#include "AWSUploader.h"

#include "CloudAccessManager.h"
#include "CloudErrorDocument.h"
#include "CloudSettings.h"

#include <QDebug>
#include <openssl/evp.h>

AWSUploader::AWSUploader(const QString& distribution, const QByteArray& signature, const QDateTime& expiry,
                         const QString& componentName, QObject* parent)
    : QObject(parent)
    , AwsCloudfrontBase(distribution, signature, expiry, componentName, CloudSettings::keyPairId())
    , accessManager(new CloudAccessManager(this))
{
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    setExpiry(QDateTime::currentDateTimeUtc().addYears(2));
}

AWSUploader::~AWSUploader()
{
    if (QNetworkReply* reply = currentReply) {
        dropCurrentReply();
        reply->abort();
    }
}

bool AWSUploader::isConfigured() const
{
    return !distribution().isEmpty() && !signature().isEmpty() && !cdnDomain().isEmpty() && !keyPairId().isEmpty();
}

QByteArray AWSUploader::contentDigest(const QByteArray& payload)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(payload.constData(), size_t(payload.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

void AWSUploader::upload(QString filename, QByteArray payload)
{
    if (!isConfigured()) {
        heldPath = filename;
        heldPayload = payload;
        return;
    }
    if (currentReply)
        return;
    skewResends = 0;
    redirects = 0;
    currentRequest = signedRequest(filename);
    currentPayload = payload;
    uploadRequest(currentRequest, currentPayload);
}

void AWSUploader::uploadRequest(QNetworkRequest request, QByteArray payload)
{
    request.setRawHeader("x-amz-content-sha256", contentDigest(payload));
    request.setRawHeader("x-amz-acl", "bucket-owner-full-control");
    currentReply = accessManager->put(request, payload);
    connect(currentReply, &QNetworkReply::finished, this, &AWSUploader::currentRequestFinished, Qt::QueuedConnection);
    connect(currentReply, &QNetworkReply::errorOccurred, this, &AWSUploader::currentRequestError);
    connect(currentReply, &QNetworkReply::uploadProgress, this, &AWSUploader::uploadProgress);
}

bool AWSUploader::hasTimeSkew(QByteArray data)
{
    const CloudErrorDocument document = CloudErrorDocument::parse(data);
    if (!document.isTimeSkew() || !document.timesValid())
        return false;
    qDebug() << "Time skew detected, adapting to server time";
    return true;
}

void AWSUploader::currentRequestError(QNetworkReply::NetworkError code)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != currentReply)
        return;
    const QByteArray body = reply->readAll();
    if (hasTimeSkew(body)) {
        if (skewResends < kMaxSkewResends) {
            ++skewResends;
            dropCurrentReply();
            uploadRequest(currentRequest, currentPayload);
            return;
        }
        // The request carries no time of its own: asking again would get the same answer forever.
        qDebug() << "Clock skew persists, upload given up";
        endCurrentRequest();
        emit uploadError(code);
        return;
    }
    endCurrentRequest();
    emit uploadError(code);
}

void AWSUploader::currentRequestFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != currentReply)
        return;
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isValid() && reply->error() == QNetworkReply::NoError) {
        const QUrl from = reply->url();
        const QUrl to = from.resolved(target);
        // The payload goes on only to the host it was meant for, over https, and not round and round.
        if (to.scheme() != QLatin1String("https") || to.host().compare(from.host(), Qt::CaseInsensitive) != 0 ||
            to.port(443) != from.port(443)) {
            qDebug().noquote() << QStringLiteral("Redirect to another origin refused: ") +
                                      AwsCloudfrontBase::withoutQuery(to).toString();
            endCurrentRequest();
            emit uploadError(QNetworkReply::InsecureRedirectError);
            return;
        }
        if (redirects >= kMaxRedirects) {
            qDebug() << "Too many redirects, upload given up";
            endCurrentRequest();
            emit uploadError(QNetworkReply::TooManyRedirectsError);
            return;
        }
        ++redirects;
        QNetworkRequest request = reply->request();
        request.setUrl(to);
        dropCurrentReply();
        uploadRequest(request, currentPayload);
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QUrl url = reply->url();
    endCurrentRequest();
    if (error == QNetworkReply::NoError)
        emit fileUploadSuccess(url);
    else if (error == QNetworkReply::OperationCanceledError)
        emit uploadError(error);
}

void AWSUploader::dropCurrentReply()
{
    if (!currentReply)
        return;
    disconnect(currentReply, nullptr, this, nullptr);
    currentReply->deleteLater();
    currentReply = nullptr;
}

void AWSUploader::endCurrentRequest()
{
    dropCurrentReply();
    currentPayload.clear();
}
