/*
 * Keeps a list of items in step with the files of one folder. The directory scan in refresh is
 * what puts items on the list: createLogItem writes its file through a short-lived item and then
 * lets refresh pick it up. Removal goes by file name and drops an item only after its file was
 * deleted.
 */
#include "AwsLogHandler.h"

#include "AwsSimpleLogItem.h"
#include "CloudLogging.h"
#include "PlainFileName.h"

#include <QDebug>
#include <algorithm>
#include <memory>

AwsLogHandler::AwsLogHandler(const QString& baseFolder, const QString& subFolder, QObject* parent)
    : QObject(parent)
    , baseFolder(baseFolder)
    , subFolderPart(subFolder.isEmpty() ? QString() : QLatin1Char('/') + subFolder)
{
    // Case-sensitive like the naming rule, so that every listed file is one an item can name.
    directory.setPath(folder());
    directory.setFilter(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::CaseSensitive);
    directory.setNameFilters({QStringLiteral("*") + QLatin1String(AwsSimpleLogItem::suffix)});
    directory.setSorting(QDir::Name | QDir::IgnoreCase);
    if (!directory.exists())
        QDir().mkpath(folder());
    refresh();
}

AwsLogHandler::~AwsLogHandler() = default;

QString AwsLogHandler::folder() const
{
    return QDir::toNativeSeparators(baseFolder + subFolderPart);
}

int AwsLogHandler::countItemFiles()
{
    directory.refresh();
    return directory.entryList().size();
}

bool AwsLogHandler::createLogItem(QByteArray data, QString filename)
{
    // The name is completed before it is checked, so the check sees the very name used on disk.
    const QString name = AwsSimpleLogItem::itemFileName(QDir::toNativeSeparators(filename));
    if (!PlainFileName::isPlain(name)) {
        qCDebug(lcCloud).noquote() << QStringLiteral("Log item name refused: ") + filename;
        return false;
    }
    auto item = std::make_unique<AwsSimpleLogItem>(folder(), name);
    item->setData(data);
    const bool written = item->write();
    if (written) {
        // Sent before the refresh, so a directly connected receiver does not find a new name in
        // logItems() yet.
        emit logFileCreated(item->fileName());
        refresh();
    }
    return written;
}

QByteArray AwsLogHandler::readLogItem(AwsSimpleLogItem* item)
{
    if (!item || !item->read())
        return QByteArray();
    return item->data();
}

bool AwsLogHandler::removeLogItem(QString filename)
{
    bool removed = false;
    for (int i = 0; i < items.size();) {
        AwsSimpleLogItem* item = items.at(i);
        // An item whose file cannot be deleted stays listed. The index moves on only in that case
        // or for another name, because removeAt shifts the next item into this position.
        if (item->fileName() == filename && item->remove()) {
            removed = true;
            items.removeAt(i);
            item->deleteLater(); // a sender may still hold it further up the stack
            emit logFileRemoved(filename);
            continue;
        }
        ++i;
    }
    return removed;
}

int AwsLogHandler::refresh()
{
    directory.refresh();
    for (const QString& name : directory.entryList()) {
        const bool known =
            std::any_of(items.cbegin(), items.cend(), [&](const AwsSimpleLogItem* i) { return i->fileName() == name; });
        if (!known)
            items.append(new AwsSimpleLogItem(folder(), name, this));
    }
    // Sent after every scan, even when nothing was added.
    emit cacheSizeChanged(items.size());
    return items.size();
}
