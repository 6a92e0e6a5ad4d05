#include "AWSFileDownloader.h"

#include "AwsCloudfrontBase.h"
#include "CloudErrorDocument.h"
#include "CloudLogging.h"
#include "DownloadBackend.h"
#include "NetworkErrorName.h"
#include "ThreadWorkerDeletion.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// The most room a data download's body is given up front, from the length its answer announces.
constexpr qint64 kMaxReservedBody = 256 * 1024 * 1024;
// What a body can hold at most, a little below a QByteArray's limit.
constexpr qint64 kMaxBodySize = std::numeric_limits<int>::max() - 4096;

// Moves what the reply holds to the end of body, read straight into the body's room.
void takeAvailable(QNetworkReply* reply, QByteArray& body)
{
    const qint64 available = std::min(reply->bytesAvailable(), kMaxBodySize - body.size());
    if (available <= 0)
        return;
    const int at = body.size();
    body.resize(at + int(available));
    const qint64 read = reply->read(body.data() + at, available);
    body.resize(at + int(std::max<qint64>(read, 0)));
}

QString hostAndPath(const QUrl& url)
{
    return url.host() + QStringLiteral("  ") + url.path();
}

} // namespace

AWSFileDownloader::AWSFileDownloader(const QString& downloadFolder, QObject* parent)
    : QObject(parent)
    , folder(downloadFolder)
{
    qRegisterMetaType<QNetworkRequest>("QNetworkRequest");
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QDir dir(folder);
    if (!dir.exists()) {
        if (QDir().mkpath(folder))
            qCDebug(lcCloud).noquote() << "creating download folder: " + dir.absolutePath();
        else
            folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + QLatin1Char('/');
    }
    backend = new DownloadBackend();
    backend->moveToThread(&networkThread);
    networkThread.setObjectName(QStringLiteral("cloud network"));
    networkThread.start(QThread::InheritPriority);
    QMetaObject::invokeMethod(backend, "initialize", Qt::QueuedConnection);
    connect(backend, &DownloadBackend::downloadReady, this, &AWSFileDownloader::requestStarted, Qt::DirectConnection);
    deleteWhenThreadFinishes(networkThread, backend);
}

AWSFileDownloader::~AWSFileDownloader()
{
    QList<AwsDownload*> inFlight;
    {
        QMutexLocker lock(&listLock);
        inFlight = downloads;
        downloads.clear();
    }
    for (AwsDownload* download : inFlight) {
        download->manager = nullptr;
        download->abort();
        delete download;
    }
    networkThread.quit();
    networkThread.wait();
}

bool AWSFileDownloader::hasTimeSkew(const QByteArray& body) const
{
    const CloudErrorDocument document = CloudErrorDocument::parse(body);
    if (!document.isTimeSkew() || !document.timesValid())
        return false;
    qCDebug(lcCloud) << "Time skew detected";
    qCDebug(lcCloud).noquote() << QStringLiteral("Time difference to server ") + document.differenceText();
    return true;
}

AwsDownload* AWSFileDownloader::beginDownload(AwsDownload* download)
{
    if (agent.isEmpty())
        agent = QCoreApplication::applicationName() + QLatin1Char('/') + QCoreApplication::applicationVersion() +
                QLatin1Char('/') + QSysInfo::prettyProductName();
    QMutexLocker lock(&listLock);
    const QUrl url = download->request().url();
    for (AwsDownload* running : qAsConst(downloads)) {
        if (running->request().url() == url) {
            qCDebug(lcCloud).noquote() << QStringLiteral("Already downloading! ") + hostAndPath(url);
            if (running != download)
                delete download;
            return running;
        }
    }
    downloads.append(download);
    download->manager = this;
    // The request's number comes back with its reply: its bytes and its outcome then reach this download
    // alone, also when a download of the same address has taken the place of one that went.
    download->requestSerial = ++lastRequestSerial;
    QMetaObject::invokeMethod(backend, "startDownload", Qt::QueuedConnection,
                              Q_ARG(QNetworkRequest, download->request()), Q_ARG(quint64, download->requestSerial),
                              Q_ARG(QString, agent));
    return download;
}

void AWSFileDownloader::forgetDownload(AwsDownload* download)
{
    QMutexLocker lock(&listLock);
    downloads.removeAll(download);
}

void AWSFileDownloader::requestStarted(QNetworkReply* reply, quint64 serial)
{
    bool dataDownload = false;
    {
        QMutexLocker lock(&listLock);
        for (AwsDownload* download : qAsConst(downloads)) {
            if (download->requestSerial == serial) {
                download->setReply(reply);
                dataDownload = !download->hasTargetFile();
                break;
            }
        }
    }
    // A data download's body is taken out of the reply as it arrives: read whole at the end, the copy of a
    // large body (and the faulting in of its pages) held up the completion after the last byte.
    auto body = std::make_shared<QByteArray>();
    if (dataDownload)
        connect(reply, &QNetworkReply::readyRead, reply, [reply, body] {
            if (body->isEmpty()) {
                // Room for the announced length, so that the body is not moved as it grows; an announcement
                // beyond any data download's size is not taken on trust.
                bool announced = false;
                const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
                if (announced && length > 0 && length <= kMaxReservedBody)
                    body->reserve(int(length));
            }
            takeAvailable(reply, *body);
        });
    // Gathered here, on the reply's thread; the manager only ever sees the outcome. The manager outlives
    // its network thread's event loop, so the post always finds it.
    connect(reply, &QNetworkReply::finished, reply, [this, reply, serial, body] {
        ReplyOutcome outcome;
        outcome.requestSerial = serial;
        outcome.url = reply->url();
        outcome.error = reply->error();
        takeAvailable(reply, *body);
        outcome.body = std::move(*body);
        const QNetworkRequest request = reply->request();
        for (const QByteArray& name : request.rawHeaderList())
            outcome.requestHeaders.append({name, request.rawHeader(name)});
        outcome.redirectTarget = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        bool ok = false;
        const qint64 length = reply->rawHeader("Content-Length").toLongLong(&ok);
        outcome.contentLength = ok && reply->hasRawHeader("Content-Length") && length >= 0 ? length : -1;
        reply->deleteLater();
        QMetaObject::invokeMethod(
            this, [this, outcome] { replyFinished(outcome); }, Qt::QueuedConnection);
    });
}

AwsDownload* AWSFileDownloader::takeDownload(quint64 requestSerial)
{
    QMutexLocker lock(&listLock);
    for (int i = 0; i < downloads.size(); ++i) {
        if (downloads[i]->requestSerial == requestSerial) {
            AwsDownload* download = downloads.takeAt(i);
            download->manager = nullptr;
            return download;
        }
    }
    return nullptr;
}

void AWSFileDownloader::replyFinished(const ReplyOutcome& outcome)
{
    // Taken off the list before it reports, so that a caller asking again from its handler starts anew.
    AwsDownload* download = takeDownload(outcome.requestSerial);
    if (!download) {
        qCDebug(lcCloud).noquote() << QStringLiteral("NO ACTIVE DOWNLOAD FOUND FOR REPLY ") +
                                          AwsCloudfrontBase::withoutQuery(outcome.url).toString() +
                                          QStringLiteral("  ") + networkErrorName(outcome.error);
        return;
    }
    // Qt reports HTTP 403 as ContentAccessDenied.
    if (outcome.error == QNetworkReply::ContentAccessDenied) {
        if (hasTimeSkew(outcome.body)) {
            qCDebug(lcCloud) << "Timescew between client and server detected";
        } else {
            qCDebug(lcCloud).noquote() << QStringLiteral("Error was ") + QString::fromUtf8(outcome.body);
            qCDebug(lcCloud).noquote() << hostAndPath(outcome.url);
        }
        if (!download->hasTargetFile())
            qCDebug(lcCloud).noquote() << QStringLiteral("data download failed ") +
                                              hostAndPath(download->request().url());
    } else if (outcome.error != QNetworkReply::NoError) {
        qCDebug(lcCloud) << "Request (raw) headers";
        for (const auto& header : outcome.requestHeaders)
            qCDebug(lcCloud).noquote() << QString::fromLatin1(header.first + ": " + header.second);
        qCDebug(lcCloud).noquote() << QString(64, QLatin1Char('-'));
        qCDebug(lcCloud).noquote() << QString::fromUtf8(outcome.body);
    } else {
        if (outcome.redirectTarget.isValid())
            qCDebug(lcCloud).noquote() << AwsCloudfrontBase::withoutQuery(download->request().url()).toString();
        if (!download->hasTargetFile())
            download->setData(outcome.body);
    }
    download->finish(outcome);
}
