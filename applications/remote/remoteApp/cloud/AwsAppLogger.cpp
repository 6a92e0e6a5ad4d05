#include "AwsAppLogger.h"

#include "AWSUploader.h"
#include "AwsLogHandler.h"
#include "AwsSimpleLogItem.h"
#include "CloudLogging.h"
#include "CloudSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <iterator>

namespace {
const QString kGroup = QStringLiteral("app_log");
const QString kDataGroup = QStringLiteral("app_data");
const QString kRunningTime = QStringLiteral("runningTime");

// The characters of the basic plane that may start an XML name, as ranges; digits, '-', '.' and the
// combining ranges below may follow. Without ':', which a reader takes for an undeclared prefix.
struct CharRange
{
    ushort first;
    ushort last;
};
constexpr CharRange kNameStart[] = {{'A', 'Z'},       {'_', '_'},       {'a', 'z'},       {0xC0, 0xD6},
                                    {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},   {0x37F, 0x1FFF},
                                    {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF}, {0x3001, 0xD7FF},
                                    {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}};
constexpr CharRange kNameRest[] = {{'-', '.'}, {'0', '9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040}};

bool inRanges(ushort c, const CharRange* begin, const CharRange* end)
{
    return std::any_of(begin, end, [c](const CharRange& r) { return c >= r.first && c <= r.last; });
}

// Whether Qt's own reader takes the name: it follows the older, narrower name rule of XML, so some
// characters the ranges above allow (U+FFFC, say, which a stored key's stray '%' can decode to) are
// refused by it, and a summary must read back with either rule.
bool qtReaderTakesName(const QString& name)
{
    QXmlStreamReader reader(QLatin1Char('<') + name + QStringLiteral("/>"));
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

// A store key or group that names an element; the store's file may have been damaged or edited, and a
// summary with one element of another name would not be XML at all.
bool isXmlName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const ushort c = name.at(i).unicode();
        const bool start = inRanges(c, std::begin(kNameStart), std::end(kNameStart));
        if (!start && (i == 0 || !inRanges(c, std::begin(kNameRest), std::end(kNameRest))))
            return false;
    }
    return qtReaderTakesName(name);
}

// A stored value as element text: without the characters XML cannot carry (controls other than tab and
// line ends, unpaired surrogates, U+FFFE and U+FFFF), which the writer would pass on as they are.
QString xmlText(const QString& value)
{
    QString text;
    text.reserve(value.size());
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            text += c;
            text += value.at(++i);
        } else if ((c.unicode() >= 0x20 && !c.isSurrogate() && c.unicode() < 0xFFFE) || c == QLatin1Char('\t') ||
                   c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            text += c;
        }
    }
    return text;
}

// Writes the group's keys that name elements; a key that cannot is left out of the summary.
void writeKeys(QXmlStreamWriter& writer, const QSettings& store)
{
    for (const QString& key : store.childKeys()) {
        if (isXmlName(key))
            writer.writeTextElement(key, xmlText(store.value(key).toString()));
        else
            qCDebug(lcCloud).noquote() << "Usage summary leaves out the stored key" << key.toUtf8().toPercentEncoding();
    }
}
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
    writeKeys(writer, *store);
    for (const QString& group : store->childGroups()) {
        if (!isXmlName(group))
            continue;
        writer.writeStartElement(group);
        store->beginGroup(group);
        writeKeys(writer, *store);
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
