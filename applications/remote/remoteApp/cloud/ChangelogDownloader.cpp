/*
 * Fetches the release notes page of each version's last firmware and copies its text into the
 * build. updateChangelogs() records an entry per page and calls downloadChangelog(), which uses a
 * local copy or requests the page from a downloader on a worker thread. Both routes meet in
 * readPage(), which fills the entries, and replaceTexts(), which carries them to the builds.
 * activeDownloads lists the requests still awaited, and a report for a download that is not listed
 * there is ignored.
 */
#include "ChangelogDownloader.h"

#include "AwsCloudfrontDownloader.h"
#include "AwsDownload.h"
#include "CloudLogging.h"
#include "CompatibleFirmware.h"
#include "RemoteFileName.h"
#include "SoftwareVariantConfiguration.h"
#include "SoftwareVersion.h"
#include "ThreadWorkerDeletion.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

ChangelogDownloader::ChangelogDownloader(QMap<QString, SoftwareVariantConfiguration*>* softwareVariants,
                                         const QString& distribution, const QByteArray& signature,
                                         const QDateTime& expiry, QObject* parent)
    : QObject(parent)
    , variants(softwareVariants)
{
    // The object listens to its own signal, so a page found on disk is read by the same
    // announcement that outside listeners get.
    connect(this, &ChangelogDownloader::changelogExists, this, &ChangelogDownloader::downloadComplete);
    // No component name: the overrides file's groups are not meant for the pages.
    downloader = new AwsCloudfrontDownloader(distribution, signature, expiry, QString(),
                                             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    downloader->moveToThread(&workerThread);
    deleteWhenThreadFinishes(workerThread, downloader);
    workerThread.setObjectName(QStringLiteral("changelog"));
    workerThread.start(QThread::InheritPriority);
}

ChangelogDownloader::~ChangelogDownloader()
{
    // The downloader goes with its thread and takes the downloads still in flight with it; those it had
    // already finished are this object's to delete, once no thread runs them any more.
    QList<QPointer<AwsDownload>> remaining;
    // Guarded copies are taken before the thread stops: a download deleted along with the
    // downloader turns its pointer to null, and the delete below then does nothing.
    for (AwsDownload* download : qAsConst(activeDownloads))
        remaining.append(download);
    activeDownloads.clear();
    workerThread.quit();
    workerThread.wait();
    for (const QPointer<AwsDownload>& download : qAsConst(remaining))
        delete download.data();
}

void ChangelogDownloader::updateChangelogs()
{
    if (!variants)
        return;
    for (SoftwareVariantConfiguration* variant : qAsConst(*variants)) {
        for (SoftwareVersion* version : qAsConst(variant->versions)) {
            CompatibleFirmware* build = version->lastFirmware();
            if (!build)
                continue;
            const QString path = build->changelogPath();
            // The entry has to be there before the request: a page already on disk is read within
            // the call below, and readPage() only fills entries that exist.
            entries.append({path, QString()});
            downloadChangelog(path);
        }
    }
}

AwsDownload* ChangelogDownloader::requestPage(const QString& path, bool watchErrors)
{
    // The lambda sets this local by reference from the worker thread, which the blocking call
    // makes possible by holding this frame until it is done. Calling requestPage() from the worker
    // thread itself would deadlock.
    AwsDownload* download = nullptr;
    // Connected while the downloader's thread is still busy with this call: that thread reports the
    // outcome, so no report can come before the connections exist, however fast the store answers.
    QMetaObject::invokeMethod(
        downloader,
        [&] {
            download = downloader->downloadFile(path, QString());
            if (!download)
                return;
            // Queued, so the slot runs in this object's thread. Unique, so a download handed out
            // twice for the same page is not connected twice.
            connect(download, &AwsDownload::finished, this, &ChangelogDownloader::fileDownloadComplete,
                    Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
            if (watchErrors)
                connect(download, &AwsDownload::downloadError, this, &ChangelogDownloader::downloadFailed,
                        Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        },
        Qt::BlockingQueuedConnection);
    return download;
}

void ChangelogDownloader::downloadChangelog(QString chfile)
{
    const QString name = RemoteFileName::plainLastSegment(chfile);
    if (name.isEmpty()) {
        qCDebug(lcCloud).noquote() << "Refusing release notes name:" << RemoteFileName::lastSegment(chfile);
        return;
    }
    const QFileInfo local(downloadFolder + name);
    // An empty file counts as absent and the page is requested again.
    if (local.exists() && local.size() > 0) {
        emit changelogExists(chfile, QUrl::fromLocalFile(local.filePath()));
        return;
    }
    AwsDownload* download = requestPage(chfile, true);
    // The downloader may return nothing, or a download already listed; a second listing would
    // survive the single removeOne() made when it finishes.
    if (!download || activeDownloads.contains(download))
        return;
    activeDownloads.append(download);
}

void ChangelogDownloader::readPage(const QString& location, const QString& path)
{
    QString localPath = location;
    if (location.startsWith(QLatin1String("file:"))) {
        localPath = QUrl::fromPercentEncoding(location.mid(5).toUtf8());
        if (localPath.startsWith(QLatin1String("//")))
            localPath = localPath.mid(2);
    }
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable page leaves its entries with the text they had.
        qCDebug(lcCloud).noquote() << "Could not read file, skipping " + localPath;
        return;
    }
    // Several builds may name the same page, so every entry with this path gets the text, not just
    // the first.
    const QString text = QString::fromUtf8(file.readAll());
    for (Entry& entry : entries)
        if (entry.path == path)
            entry.text = text;
}

void ChangelogDownloader::downloadComplete(QString identifier, QUrl fileUrl)
{
    // Encoded in full because readPage() decodes once: a file name that really contains "%20"
    // travels as "%2520" and comes back intact.
    readPage(fileUrl.toString(QUrl::FullyEncoded), identifier);
    replaceTexts();
}

void ChangelogDownloader::fileDownloadComplete(const AwsDownload* download)
{
    auto* known = const_cast<AwsDownload*>(download);
    // Removal serves as check and claim in one, so a download reported twice is read and released
    // only once.
    if (!activeDownloads.removeOne(known))
        return;
    readPage(known->targetFile(), known->path());
    replaceTexts();
    // Deferred, because the download belongs to another thread; the deletion runs in that thread's
    // event loop.
    known->deleteLater();
}

void ChangelogDownloader::downloadFailed(QNetworkReply::NetworkError err)
{
    // sender() is set only while a signal is being delivered, so this slot cannot be called
    // directly with any effect.
    auto* failed = qobject_cast<AwsDownload*>(sender());
    if (!failed) {
        qCDebug(lcCloud) << "NOT A VALID REPLY";
        return;
    }
    AwsDownload* active = nullptr;
    for (AwsDownload* download : qAsConst(activeDownloads)) {
        // Compared by path, so the listed download need not be the very object that failed.
        if (download->path() == failed->path()) {
            active = download;
            break;
        }
    }
    if (!active) {
        qCDebug(lcCloud) << "NO ACTIVE DOWNLOAD FOUND";
        return;
    }
    activeDownloads.removeOne(active);
    // Qt reports the store's HTTP 403 as ContentAccessDenied: it may be a passing clock skew, so once more.
    if (err == QNetworkReply::ContentAccessDenied) {
        // Its errors are not watched: a page is asked for once more, not again and again.
        AwsDownload* again = requestPage(failed->path(), false);
        if (again && !activeDownloads.contains(again) && again != failed)
            activeDownloads.append(again);
        // If the downloader returned nothing or a new object, the failed one is finished with. If
        // it returned the same object, deleting it would take the repeated request with it.
        if (again != failed)
            failed->deleteLater();
        return;
    }
    // Any other error is final for this request: there is no repeat, and the entry's text stays as
    // it was.
    failed->deleteLater();
}

void ChangelogDownloader::replaceTexts()
{
    if (!variants)
        return;
    // Walks all builds again after each page instead of remembering which build asked, so builds
    // that share a page are all served. A build whose page is still awaited receives its entry's
    // empty text for the time being.
    for (SoftwareVariantConfiguration* variant : qAsConst(*variants)) {
        for (SoftwareVersion* version : qAsConst(variant->versions)) {
            CompatibleFirmware* build = version->lastFirmware();
            if (!build)
                continue;
            const QString path = build->changelogPath();
            for (const Entry& entry : qAsConst(entries))
                if (entry.path == path)
                    build->releaseNotes = entry.text;
        }
    }
}
