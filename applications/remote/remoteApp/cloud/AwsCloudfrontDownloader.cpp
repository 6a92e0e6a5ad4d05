/*
 * Builds signed requests for paths within one distribution and passes them to the inherited
 * download manager. Both entry points make the download in create and end in submit, which starts
 * it or, without a usable configuration, parks it in the held list. A file download gets its
 * target in between, because the target decides how the reply's bytes are handled once it runs.
 */
#include "AwsCloudfrontDownloader.h"

#include "CloudLogging.h"
#include "CloudSettings.h"
#include "PlainFileName.h"

#include <QDebug>
#include <QMutexLocker>

AwsCloudfrontDownloader::AwsCloudfrontDownloader(const QString& distribution, const QByteArray& signature,
                                                 const QDateTime& expiry, const QString& componentName,
                                                 const QString& downloadFolder, QObject* parent)
    : AWSFileDownloader(downloadFolder, parent)
    , AwsCloudfrontBase(distribution, signature, expiry, componentName, CloudSettings::keyPairId())
{
    setExpiry(QDateTime::currentDateTimeUtc().addYears(2));
}

AwsCloudfrontDownloader::~AwsCloudfrontDownloader()
{
    // Held downloads belong to the callers that asked for them.
    QMutexLocker lock(&holdLock);
    // Drops the pointers only; no download is deleted here.
    held.clear();
}

bool AwsCloudfrontDownloader::isConfigured() const
{
    return !distribution().isEmpty() && !signature().isEmpty() && expiry().isValid() && !cdnDomain().isEmpty() &&
           !keyPairId().isEmpty();
}

AwsDownload* AwsCloudfrontDownloader::create(const QString& file, const QString& identifier)
{
    auto* download = new AwsDownload(signedRequest(file), QString());
    download->setPath(file);
    download->setIdentifier(identifier);
    return download;
}

AwsDownload* AwsCloudfrontDownloader::downloadData(const QString& file, const QString& identifier)
{
    return submit(create(file, identifier));
}

AwsDownload* AwsCloudfrontDownloader::downloadFile(const QString& file, const QString& identifier)
{
    auto* download = create(file, identifier);
    // The last segment names the file on disk: decoded only after the split, so that an encoded "/" or
    // ".." cannot reach another folder.
    const QString encodedPath = download->request().url().path(QUrl::FullyEncoded);
    // For "x/b%2Fc.zip" the split gives "b%2Fc.zip", which decodes to "b/c.zip" and is judged in
    // that form. Without any slash lastIndexOf gives -1, so the whole path is the name.
    const QString name =
        QUrl::fromPercentEncoding(encodedPath.mid(encodedPath.lastIndexOf(QLatin1Char('/')) + 1).toLatin1());
    if (!PlainFileName::isPlain(name)) {
        qCDebug(lcCloud) << "Refusing download target name:" << name;
        delete download;
        return nullptr;
    }
    // Joined without a separator, so the folder has to end in one.
    download->setTargetFile(downloadFolder() + name);
    return submit(download);
}

AwsDownload* AwsCloudfrontDownloader::submit(AwsDownload* download)
{
    QMutexLocker lock(&holdLock);
    if (isConfigured())
        return beginDownload(download);
    qCDebug(lcCloud).noquote() << QStringLiteral("Cloud download held, no configuration for: ") + download->path();
    // The caller gets a held download back like a started one and can connect to it the same way.
    held.append(download);
    return download;
}
