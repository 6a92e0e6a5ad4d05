#include "AwsDownload.h"

#include "AWSFileDownloader.h"
#include "AwsCloudfrontBase.h"
#include "CloudLogging.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QTemporaryFile>
#include <mutex>

// Shared by the download and the handlers on the reply's thread. Whoever posts to the download or to the
// reply does so under the mutex, and each side clears its pointer under it before it goes away.
struct AwsDownload::Link
{
    std::mutex mutex;
    AwsDownload* download = nullptr;
    QNetworkReply* reply = nullptr;
};

namespace {

// Body bytes of a reply that answered with success; an error document stays in the reply for the manager.
bool carriesObject(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status < 300;
}

} // namespace

AwsDownload::AwsDownload(const QNetworkRequest& request, const QString& identifier, QObject* parent)
    : QObject(parent)
    , signedUrl(request.url())
    , networkRequest(request)
    , downloadIdentifier(identifier)
    , link(std::make_shared<Link>())
{
    link->download = this;
}

AwsDownload::~AwsDownload()
{
    if (manager)
        manager->forgetDownload(this);
    std::lock_guard<std::mutex> lock(link->mutex);
    link->download = nullptr;
    if (QNetworkReply* reply = link->reply) {
        link->reply = nullptr;
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                reply->abort();
                reply->deleteLater();
            },
            Qt::QueuedConnection);
    }
}

QUrl AwsDownload::url() const
{
    return AwsCloudfrontBase::withoutQuery(signedUrl);
}

void AwsDownload::setTargetFile(const QString& path)
{
    target = path;
    if (!temporaryFile) {
        // Beside its target, so that committing it is a rename rather than a second copy of the body.
        temporaryFile =
            std::make_unique<QTemporaryFile>(QFileInfo(path).absolutePath() + QStringLiteral("/.download-XXXXXX"));
        // A file that did not open fails the first write, which aborts the download.
        (void)temporaryFile->open();
    }
}

void AwsDownload::setIdentifier(const QString& identifier)
{
    downloadIdentifier = identifier;
    emit downloadIdentifierChanged();
}

void AwsDownload::setReply(QNetworkReply* reply)
{
    // The target was set before the request was queued to the network thread.
    const bool fileDownload = hasTargetFile();
    QNetworkReply* previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        previous = link->reply;
        link->reply = reply;
        if (AwsDownload* download = link->download)
            QMetaObject::invokeMethod(
                download, [download, reply] { download->attached(reply); }, Qt::QueuedConnection);
    }
    if (previous && previous != reply)
        QMetaObject::invokeMethod(
            previous, [previous] { previous->deleteLater(); }, Qt::QueuedConnection);

    std::shared_ptr<Link> shared = link;
    connect(reply, &QObject::destroyed, [shared, reply] {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->reply == reply)
            shared->reply = nullptr;
    });
    auto post = [shared, reply](const QByteArray& chunk) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        AwsDownload* download = shared->download;
        if (download && shared->reply == reply)
            QMetaObject::invokeMethod(
                download, [download, chunk] { download->readyRead(chunk); }, Qt::QueuedConnection);
    };
    connect(reply, &QNetworkReply::readyRead, reply, [reply, fileDownload, post, notified = false]() mutable {
        if (fileDownload && carriesObject(reply)) {
            post(reply->readAll());
        } else if (!notified) {
            post(QByteArray()); // only the first byte's mark: the data downloader gathers the body itself
        }
        notified = true;
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [shared, reply](qint64 received, qint64 totalBytes) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        AwsDownload* download = shared->download;
        if (download && shared->reply == reply)
            QMetaObject::invokeMethod(
                download, [download, received, totalBytes] { download->downloadProgress(received, totalBytes); },
                Qt::QueuedConnection);
    });
    // Connected before the manager's completion handler, so the last bytes are queued ahead of it.
    connect(reply, &QNetworkReply::finished, reply, [reply, fileDownload, post] {
        if (fileDownload && carriesObject(reply) && reply->bytesAvailable() > 0)
            post(reply->readAll());
    });
}

void AwsDownload::attached(QNetworkReply*)
{
    total = -1;
    progressBytes = 0;
    if (!timer.isValid())
        timer.start();
    everAttached = true;
}

void AwsDownload::abort()
{
    std::lock_guard<std::mutex> lock(link->mutex);
    if (QNetworkReply* reply = link->reply)
        QMetaObject::invokeMethod(
            reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
}

void AwsDownload::readyRead(const QByteArray& chunk)
{
    if (firstByteTime == 0 && timer.isValid())
        firstByteTime = timer.elapsed();
    if (!hasTargetFile() || chunk.isEmpty())
        return;
    if (!temporaryFile || !temporaryFile->isOpen() || temporaryFile->write(chunk) < 0)
        abort();
}

void AwsDownload::downloadProgress(qlonglong received, qlonglong totalBytes)
{
    progressBytes = received;
    if (total == -1 && totalBytes != -1) {
        total = totalBytes;
        emit totalSizeChanged(total);
    }
    emit progressChanged(progressBytes, totalBytes);
}

void AwsDownload::fail(QNetworkReply::NetworkError error)
{
    lastError = error;
    emit downloadError(error);
}

void AwsDownload::finish(const ReplyOutcome& outcome)
{
    if (timer.isValid()) {
        totalTime = timer.elapsed();
        timer.invalidate();
    }
    {
        // The network thread releases the reply once it has finished.
        std::lock_guard<std::mutex> lock(link->mutex);
        link->reply = nullptr;
    }
    lastError = outcome.error;
    if (outcome.error != QNetworkReply::NoError) {
        emit downloadError(outcome.error);
        return;
    }
    if (!hasTargetFile()) {
        emit finished(this);
        return;
    }
    if (outcome.redirectTarget.isValid()) {
        // An answer that points elsewhere is not the object: nothing is committed.
        qCDebug(lcCloud).noquote() << "Redirect answer not stored for" << url().toString();
        fail(QNetworkReply::UnknownContentError);
        return;
    }
    if (!temporaryFile || !temporaryFile->isOpen()) {
        fail(QNetworkReply::UnknownContentError);
        return;
    }
    temporaryFile->flush();
    const qint64 size = temporaryFile->size();
    if (total == -1 && outcome.contentLength >= 0) {
        total = outcome.contentLength;
        emit totalSizeChanged(total);
    }
    if (total > 0 && size != total) {
        temporaryFile->close();
        qCDebug(lcCloud) << "file is wrong size!";
        fail(QNetworkReply::ContentConflictError);
        return;
    }
    if (size <= 0) {
        qCDebug(lcCloud).noquote() << "Empty download not stored:" << url().toString();
        fail(QNetworkReply::UnknownContentError);
        return;
    }
    temporaryFile->close();
    // An existing file is kept; anything else in its place (a folder) fails the commit.
    if (!QFileInfo(target).isFile()) {
        if (temporaryFile->rename(target)) {
            temporaryFile->setAutoRemove(false);
        } else if (!QFile::copy(temporaryFile->fileName(), target)) {
            qCDebug(lcCloud).noquote() << "Could not store download as" << target;
            fail(QNetworkReply::UnknownContentError);
            return;
        }
    }
    temporaryFile.reset();
    emit finished(this);
}

QString AwsDownload::timingReport() const
{
    if (!everAttached)
        return QString();
    return QStringLiteral("%1 :: %2 :: %3 :: %4 :: %5ms :: %6ms")
        .arg(signedUrl.host(QUrl::FullyDecoded), signedUrl.path(QUrl::FullyDecoded))
        .arg(int(lastError))
        .arg(total)
        .arg(firstByteTime)
        .arg(totalTime);
}
