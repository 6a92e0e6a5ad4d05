#include "AwsAppLogger.h"

#include "AWSUploader.h"
#include "AwsLogHandler.h"
#include "AwsSimpleLogItem.h"
#include "CloudSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>
#include <QXmlStreamWriter>

namespace {
const QString kGroup = QStringLiteral("app_log");
const QString kDataGroup = QStringLiteral("app_data");
const QString kRunningTime = QStringLiteral("runningTime");
} // namespace

AwsAppLogger::AwsAppLogger(QObject* parent)
    : QObject(parent)
    , store(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                        QCoreApplication::organizationDomain(),
                                        QCoreApplication::applicationName() + QStringLiteral("_log")))
{
    store->beginGroup(kGroup);
    store->setValue(QStringLiteral("app_name"), QCoreApplication::applicationName());
    store->setValue(QStringLiteral("app_version"), QCoreApplication::applicationVersion());
    store->setValue(QStringLiteral("system"), QSysInfo::prettyProductName());
    store->setValue(QStringLiteral("cpu"), QSysInfo::currentCpuArchitecture());
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AwsAppLogger::sync);

    const QString usageLog = QLatin1String(CloudSettings::usageLog);
    uploader = new AWSUploader(CloudSettings::distribution(usageLog), CloudSettings::signature(usageLog),
                               CloudSettings::defaultExpiry(), QString(), this);
    connect(uploader, &AWSUploader::fileUploadSuccess, this, &AwsAppLogger::logUploadSuccess);
    connect(uploader, &AWSUploader::uploadError, this, &AwsAppLogger::logUploadError);
    handler =
        new AwsLogHandler(QStandardPaths::writableLocation(QStandardPaths::DataLocation), QStringLiteral("logs"), this);

    if (!store->contains(QStringLiteral("uuid"))) {
        // This platform has no hardware-profile identifier: a random one, kept for good from now on.
        store->setValue(QStringLiteral("uuid"), QUuid::createUuid().toString().toUpper());
    }
    store->setValue(QStringLiteral("applicationStartTimes"),
                    store->value(QStringLiteral("applicationStartTimes"), 0).toInt() + 1);
    store->sync();
    syncToCloud();
}

AwsAppLogger::~AwsAppLogger()
{
    store->endGroup();
    store->sync();
}

QString AwsAppLogger::counterKey(const QString& key) const
{
    return key == kRunningTime ? key : kDataGroup + QLatin1Char('/') + key;
}

int AwsAppLogger::appendLogData(QString key, int amount)
{
    const QString stored = counterKey(key);
    const int total = store->value(stored, 0).toInt() + amount;
    store->setValue(stored, total);
    store->sync();
    return total;
}

qlonglong AwsAppLogger::appendLogData(QString key, qlonglong amount)
{
    const QString stored = counterKey(key);
    const qlonglong total = store->value(stored, 0).toLongLong() + amount;
    store->setValue(stored, total);
    store->sync();
    return total;
}

QByteArray AwsAppLogger::usageSummary() const
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartElement(QStringLiteral("application-data"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    for (const QString& key : store->childKeys())
        writer.writeTextElement(key, store->value(key).toString());
    for (const QString& group : store->childGroups()) {
        writer.writeStartElement(group);
        store->beginGroup(group);
        for (const QString& key : store->childKeys())
            writer.writeTextElement(key, store->value(key).toString());
        store->endGroup();
        writer.writeEndElement();
    }
    writer.writeEndElement();
    // Without a declaration the writer still opens with the line break it would have put after one.
    if (xml.startsWith('\n'))
        xml.remove(0, 1);
    return xml;
}

QString AwsAppLogger::cloudFolder() const
{
    return QCoreApplication::applicationName() + QLatin1Char('/') + QCoreApplication::applicationVersion() +
           QLatin1Char('/') + store->value(QStringLiteral("uuid")).toString();
}

void AwsAppLogger::queueUpload(const QString& path, const QByteArray& payload)
{
    QMetaObject::invokeMethod(uploader, "upload", Qt::QueuedConnection, Q_ARG(QString, path),
                              Q_ARG(QByteArray, payload));
}

void AwsAppLogger::syncToCloud()
{
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    itemInFlight.clear();
    queueUpload(cloudFolder() + QLatin1Char('/') + now, usageSummary());
}

void AwsAppLogger::logUploadSuccess(QUrl url)
{
    const QString name = url.fileName(QUrl::FullyDecoded);
    if (!itemInFlight.isEmpty() && name == itemInFlight) {
        if (!handler->removeLogItem(name))
            arrived.insert(name);
    }
    itemInFlight.clear();
    uploadNextLogItem();
}

void AwsAppLogger::logUploadError(QNetworkReply::NetworkError error)
{
    Q_UNUSED(error)
    // The chain ends for this run; the items wait on disk for the next start.
    itemInFlight.clear();
}

void AwsAppLogger::uploadNextLogItem()
{
    for (AwsSimpleLogItem* item : handler->logItems()) {
        if (arrived.contains(item->fileName()))
            continue;
        itemInFlight = item->fileName();
        queueUpload(cloudFolder() + QStringLiteral("/logs/") + item->fileName(), handler->readLogItem(item));
        return;
    }
}

void AwsAppLogger::sync()
{
    store->sync();
}
