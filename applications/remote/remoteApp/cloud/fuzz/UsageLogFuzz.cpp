// Any bytes as what the usage log left on disk: the usage counters' store and the items waiting to be
// sent. The input is parts apart by zero bytes: the store's file, then pairs of an item's name and its
// bytes. A usage logger starts over them as at the program's start (its uploads are queued and never
// run here); its summary must be well-formed XML, and every item must read back as the bytes on disk.
#include "AwsAppLogger.h"
#include "AwsLogHandler.h"
#include "AwsSimpleLogItem.h"
#include "FuzzQtSupport.h"
#include "LeakCheckAtExit.h"
#include "PlainFileName.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir& home()
{
    static QTemporaryDir folder(fuzzScratchFolderTemplate());
    static bool set = [] {
        qputenv("XDG_CONFIG_HOME", (folder.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (folder.path() + QStringLiteral("/data")).toUtf8());
        return true;
    }();
    (void)set;
    startFuzzApplication("usage_log_fuzz");
    return folder;
}

bool wellFormed(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
    }
    return !reader.hasError();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    leakCheckAtExitOnly(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    home();
    QCoreApplication::setOrganizationDomain(QStringLiteral("ixa.test"));
    QCoreApplication::setApplicationName(QStringLiteral("Ixa-Remote"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0.0"));
    // QSettings keeps the files it read and reads one again only when its size or time changed.
    static QDateTime stamp = QDateTime::currentDateTimeUtc();
    stamp = stamp.addSecs(1);

    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), int(size)).split('\0');
    const QString storePath =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationDomain(),
                  QCoreApplication::applicationName() + QStringLiteral("_log"))
            .fileName();
    QDir().mkpath(QFileInfo(storePath).path());
    const QString logs = QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/logs");
    QDir().mkpath(logs);
    {
        QFile store(storePath);
        store.open(QIODevice::WriteOnly);
        store.write(parts.first());
        store.setFileTime(stamp, QFileDevice::FileModificationTime);
    }
    QMap<QString, QByteArray> items;
    for (int i = 1; i + 1 < parts.size(); i += 2) {
        const QString name = QString::fromUtf8(parts.at(i)) + QLatin1String(AwsSimpleLogItem::suffix);
        if (!PlainFileName::isPlain(name)) {
            continue;
        }
        QFile item(logs + QLatin1Char('/') + name);
        if (item.open(QIODevice::WriteOnly) && item.write(parts.at(i + 1)) == parts.at(i + 1).size()) {
            items.insert(name, parts.at(i + 1));
        }
    }

    {
        AwsAppLogger logger;
        if (!wellFormed(logger.usageSummary())) {
            std::abort();
        }
        AwsLogHandler* handler = logger.logHandler();
        for (AwsSimpleLogItem* item : handler->logItems()) {
            if (!items.contains(item->fileName()) || handler->readLogItem(item) != items.value(item->fileName())) {
                std::abort();
            }
        }
    }

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir(logs).removeRecursively();
    QFile::remove(storePath);
    return 0;
}
