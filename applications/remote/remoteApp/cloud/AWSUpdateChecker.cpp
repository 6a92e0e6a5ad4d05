/*
 * Runs an update check as a chain of queued steps. checkAvailableUpdates tests its preconditions,
 * starts the manifest download and publishes MANIFEST_DOWNLOAD; the finished signal then leads
 * through handleDownload to parseManifest, which compares versions and publishes the verdict. A
 * 403 answer takes a detour through manifestLoadError, which asks a second time. The steps share
 * state, from which updateAvailable is derived, so it is assigned before the signals that make
 * readers fetch it. The application name must be set before a check, because it is also the key
 * looked up in the manifest.
 */
#include "AWSUpdateChecker.h"

#include "AwsCloudfrontDownloader.h"
#include "AwsDownload.h"
#include "CloudLogging.h"
#include "CloudSettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <QStandardPaths>

AWSUpdateChecker::AWSUpdateChecker(QObject* parent)
    : QObject(parent)
    , updateDistribution(CloudSettings::distribution(QLatin1String(CloudSettings::appUpdate)))
    , manifestFile(QStringLiteral("application_release_win_01.json"))
    , item({{QStringLiteral("versionString"), QString()}})
{
    downloader = new AwsCloudfrontDownloader(updateDistribution,
                                             CloudSettings::signature(QLatin1String(CloudSettings::appUpdate)),
                                             CloudSettings::defaultExpiry(), QStringLiteral("app_update"),
                                             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    const QString overrides = AwsCloudfrontBase::overridesFilePath();
    // The overrides file changes the manifest name only if it has both the app_update group and a
    // DEFAULT_FILE key in it; otherwise the built-in name stays.
    if (QFileInfo::exists(overrides)) {
        QSettings settings(overrides, QSettings::IniFormat);
        if (settings.childGroups().contains(QStringLiteral("app_update"), Qt::CaseSensitive) &&
            settings.contains(QStringLiteral("app_update/DEFAULT_FILE")))
            manifestFile = settings.value(QStringLiteral("app_update/DEFAULT_FILE")).toString();
    }
    currentVersion = ApplicationVersion::parse(QCoreApplication::applicationVersion());
}

AWSUpdateChecker::~AWSUpdateChecker()
{
    // Posted deletions run in the order they were posted, so the download goes before the
    // downloader that made it.
    if (manifestDownload)
        manifestDownload->deleteLater();
    downloader->deleteLater();
}

void AWSUpdateChecker::setApplicationName(const QString& applicationName)
{
    // Setting the same name again emits nothing, which keeps a two-way property binding from
    // looping.
    if (name == applicationName)
        return;
    name = applicationName;
    emit applicationNameChanged();
}

void AWSUpdateChecker::setErrorState()
{
    state = ERROR_STATE;
    emit updateStateChanged(state);
}

void AWSUpdateChecker::checkAvailableUpdates()
{
    qCDebug(lcCloud).noquote() << "UpdateChecker: Calling checkAvailableUpdates in state:" << int(state);
    if (name.isEmpty()) {
        qCDebug(lcCloud) << "UpdateChecker: Error: Application name not set";
        setErrorState();
        return;
    }
    if (currentVersion.versionText.isEmpty()) {
        qCDebug(lcCloud) << "UpdateChecker: Error: Application version not set";
        setErrorState();
        return;
    }
    state = MANIFEST_DOWNLOAD;
    AwsDownload* download = downloader->downloadData(manifestFile);
    // The downloader can hand back the download already in flight for the same URL. Connecting
    // that one again would run handleDownload twice for one answer, so only a different download
    // is connected, and it replaces the one held from an earlier check.
    if (download != manifestDownload) {
        if (manifestDownload)
            manifestDownload->deleteLater();
        manifestDownload = download;
        // Queued, so the answer is handled after this call has returned and MANIFEST_DOWNLOAD has
        // been announced.
        connect(download, &AwsDownload::finished, this, &AWSUpdateChecker::handleDownload, Qt::QueuedConnection);
        connect(download, &AwsDownload::downloadError, this, &AWSUpdateChecker::manifestLoadError,
                Qt::QueuedConnection);
    }
    emit updateStateChanged(state);
}

void AWSUpdateChecker::manifestLoadError(QNetworkReply::NetworkError error)
{
    if (error != QNetworkReply::ContentAccessDenied) // HTTP 403
        return;
    // A 403 may be a passing clock skew: ask once more; that answer's errors are not handled.
    if (manifestDownload)
        manifestDownload->deleteLater();
    manifestDownload = downloader->downloadData(manifestFile);
    // Leaving downloadError unconnected bounds the retries: a second 403 cannot come back to this
    // slot and start a third request.
    connect(manifestDownload, &AwsDownload::finished, this, &AWSUpdateChecker::handleDownload, Qt::QueuedConnection);
}

void AWSUpdateChecker::handleDownload(AwsDownload* download)
{
    if (!download) {
        qCDebug(lcCloud) << "Invalid download";
        return;
    }
    parseManifest(download->data());
}

void AWSUpdateChecker::parseManifest(QByteArray data)
{
    qCDebug(lcCloud) << "UpdateChecker: Application manifest download complete";
    // The checks sit in a lambda that is called on the spot, so each early return leaves only the
    // lambda and the two signals at the end still go out, for a failure as for a verdict.
    [&] {
        if (data.isEmpty()) {
            qCDebug(lcCloud) << "UpdateChecker: Error: Unable to read manifest data";
            state = ERROR_STATE;
            return;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            qCDebug(lcCloud).noquote()
                << QStringLiteral("UpdateChecker: %1: %2").arg(int(parseError.error)).arg(parseError.errorString());
            state = ERROR_STATE;
            return;
        }
        const QJsonObject root = document.object();
        // The format version must be the JSON string "0.1"; the number 0.1 is refused. A manifest
        // whose top level is an array gives an empty object here and fails the same test.
        const QJsonValue format = root.value(QStringLiteral("version"));
        if (!format.isString() || format.toString() != QLatin1String("0.1")) {
            qCDebug(lcCloud).noquote() << "UpdateChecker: Error: Unsupported application manifest version:"
                                       << format.toVariant().toString();
            state = ERROR_STATE;
            return;
        }
        const QJsonValue entry = root.value(name);
        if (!entry.isObject()) {
            qCDebug(lcCloud).noquote() << "UpdateChecker: Error: No information in manifest about application:" << name;
            state = ERROR_STATE;
            return;
        }
        const QJsonObject application = entry.toObject();
        if (!application.contains(QStringLiteral("versionString"))) {
            qCDebug(lcCloud) << "UpdateChecker: Error: No versionString in manifest";
            state = ERROR_STATE;
            return;
        }
        const QString text = application.value(QStringLiteral("versionString")).toString();
        const ApplicationVersion published = ApplicationVersion::parse(text);
        // The item is replaced before the verdict is known, so a handler of updateItemChanged
        // still reads the previous state, while a handler of updateStateChanged finds the new
        // item. After a failed check the item keeps its last text.
        item.insert(QStringLiteral("versionString"), text);
        emit updateItemChanged();
        // The order of the tests matters: what is neither newer nor equal in its numbers falls
        // through to the last branch as older.
        if (published.isNewerThan(currentVersion)) {
            qCDebug(lcCloud) << "UpdateChecker: Newer application available online.";
            state = AVAILABLE_VERSION_NEWER;
        } else if (published.sameNumbers(currentVersion)) {
            qCDebug(lcCloud) << "UpdateChecker: Running latest application version.";
            state = AVAILABLE_VERSION_SAME;
        } else {
            qCDebug(lcCloud) << "UpdateChecker: Running newer application version than available online.";
            state = AVAILABLE_VERSION_OLDER;
        }
    }();
    emit updateStateChanged(state);
    emit updateAvailableChanged();
}
