/*
 * Sends one signed PUT at a time and follows it to its end. upload signs and remembers the
 * request, uploadRequest puts it on the wire, and the two reply slots either send again (clock
 * skew, redirect) or end the upload and report it. currentReply marks whether an upload runs: each
 * resend drops the old reply before it makes a new one, and each end clears it before the report
 * is emitted. The slots compare their sender with it, so a late signal of a dropped reply changes
 * nothing.
 */
#include "AWSUploader.h"

#include "CloudAccessManager.h"
#include "CloudErrorDocument.h"
#include "CloudLogging.h"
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
    // The pointer is copied because dropCurrentReply clears the member. Disconnecting comes before
    // abort, which emits its signals at once and would otherwise call slots of an object being
    // destroyed.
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
    // EVP_Digest returns 1 only on success; a failure gives an empty array. The buffer has room
    // for the longest digest, so length tells how much of it was filled: 32 bytes for SHA-256.
    if (EVP_Digest(payload.constData(), size_t(payload.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

void AWSUploader::upload(QString filename, QByteArray payload)
{
    if (!isConfigured()) {
        heldPath = filename;
        heldPayload = payload;
        // Nothing names a place that would take it. Its sender hears so at once, though only once this
        // call has returned, as it would hear of a transfer.
        qCDebug(lcCloud) << "Upload held: the cloud settings of this component are missing";
        QMetaObject::invokeMethod(
            this, [this] { emit uploadError(QNetworkReply::HostNotFoundError); }, Qt::QueuedConnection);
        return;
    }
    if (currentReply)
        return;
    skewResends = 0;
    currentRequest = signedRequest(filename);
    currentPayload = payload;
    // The first URL counts as visited, so a redirect straight back to it is recognised as a loop.
    sentTo = {currentRequest.url()};
    uploadRequest(currentRequest, currentPayload);
}

void AWSUploader::cancel()
{
    if (currentReply)
        currentReply->abort();
}

void AWSUploader::uploadRequest(QNetworkRequest request, QByteArray payload)
{
    // setRawHeader replaces a header of the same name, so a request that is sent again does not
    // collect duplicates.
    request.setRawHeader("x-amz-content-sha256", contentDigest(payload));
    request.setRawHeader("x-amz-acl", "bucket-owner-full-control");
    currentReply = accessManager->put(request, payload);
    connect(currentReply, &QNetworkReply::finished, this, &AWSUploader::currentRequestFinished, Qt::QueuedConnection);
    // The error signal is handled directly and finished through the queue, so a failed reply has
    // been dropped or replaced by the time its finished slot runs.
    connect(currentReply, &QNetworkReply::errorOccurred, this, &AWSUploader::currentRequestError);
    connect(currentReply, &QNetworkReply::uploadProgress, this, &AWSUploader::uploadProgress);
}

bool AWSUploader::hasTimeSkew(QByteArray data)
{
    const CloudErrorDocument document = CloudErrorDocument::parse(data);
    if (!document.isTimeSkew() || !document.timesValid())
        return false;
    qCDebug(lcCloud) << "Time skew detected, adapting to server time";
    return true;
}

void AWSUploader::currentRequestError(QNetworkReply::NetworkError code)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || reply != currentReply)
        return;
    const QByteArray body = reply->readAll();
    if (hasTimeSkew(body)) {
        // With a limit of 3, the first three skew answers each cause a resend and the fourth ends
        // the upload.
        if (skewResends < kMaxSkewResends) {
            ++skewResends;
            dropCurrentReply();
            uploadRequest(currentRequest, currentPayload);
            return;
        }
        // The request carries no time of its own: asking again would get the same answer forever.
        qCDebug(lcCloud) << "Clock skew persists, upload given up";
        endCurrentRequest();
        emit uploadError(code);
        return;
    }
    // Ended before the report, so that a handler calling upload from within the signal finds no
    // running reply and is accepted.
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
        const QUrl to = reply->url().resolved(target);
        // NoError is zero, so the branch is entered only for a refusal.
        if (const QNetworkReply::NetworkError refusal = redirectRefusal(to)) {
            endCurrentRequest();
            emit uploadError(refusal);
            return;
        }
        sentTo.append(to);
        QNetworkRequest request = reply->request();
        request.setUrl(to);
        dropCurrentReply();
        uploadRequest(request, currentPayload);
        return;
    }
    // Read before the reply is dropped; the success report carries the URL that finally took the
    // payload, which after a redirect differs from the signed one.
    const QNetworkReply::NetworkError error = reply->error();
    const QUrl url = reply->url();
    endCurrentRequest();
    if (error == QNetworkReply::NoError)
        emit fileUploadSuccess(url);
    else if (error == QNetworkReply::OperationCanceledError)
        emit uploadError(error);
}

QNetworkReply::NetworkError AWSUploader::redirectRefusal(const QUrl& target) const
{
    // Logged without its query, where a signed URL carries its signature.
    const QString shown = AwsCloudfrontBase::withoutQuery(target).toString();
    if (target.scheme() != QLatin1String("https")) {
        qCDebug(lcCloud).noquote() << QStringLiteral("Redirect away from https refused: ") + shown;
        return QNetworkReply::InsecureRedirectError;
    }
    if (sentTo.contains(target)) {
        qCDebug(lcCloud).noquote() << QStringLiteral("Redirect loop, upload given up: ") + shown;
        return QNetworkReply::TooManyRedirectsError;
    }
    // The list also holds the first URL: at the fifth redirect it has 5 entries and passes, at the
    // sixth it has 6 and is refused.
    if (sentTo.size() > kMaxRedirects) {
        qCDebug(lcCloud) << "Too many redirects, upload given up";
        return QNetworkReply::TooManyRedirectsError;
    }
    return QNetworkReply::NoError;
}

void AWSUploader::dropCurrentReply()
{
    if (!currentReply)
        return;
    disconnect(currentReply, nullptr, this, nullptr);
    // Deleted later, because this runs inside slots called by the reply itself.
    currentReply->deleteLater();
    currentReply = nullptr;
}

void AWSUploader::endCurrentRequest()
{
    dropCurrentReply();
    currentPayload.clear();
}
