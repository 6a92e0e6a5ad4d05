/*
 * Ties one block of bytes to one file and moves it between memory and disk. The constructor
 * settles the name through itemFileName and nothing changes it later, so write, read and remove
 * address the same path.
 */
#include "AwsSimpleLogItem.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

AwsSimpleLogItem::AwsSimpleLogItem(const QString& folder, const QString& fileName, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_fileName(itemFileName(fileName))
{
    QDir().mkpath(folder);
}

QString AwsSimpleLogItem::itemFileName(const QString& name)
{
    QString result = name;
    // Colons are taken out because Windows does not allow them in file names.
    if (result.isEmpty())
        result = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).remove(QLatin1Char(':'));
    if (!result.endsWith(QLatin1String(suffix)))
        result += QLatin1String(suffix);
    return result;
}

QString AwsSimpleLogItem::filePath() const
{
    return QDir::toNativeSeparators(m_folder + QLatin1Char('/') + m_fileName);
}

bool AwsSimpleLogItem::write()
{
    if (m_data.isEmpty())
        return false;
    // Written aside and renamed over the old file, so that a reader never sees half an item.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // After a short write the temporary file is discarded and the previous item file stays as it
    // was.
    if (file.write(m_data) != m_data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool AwsSimpleLogItem::read()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_data = file.readAll();
    return true;
}

bool AwsSimpleLogItem::remove()
{
    return QFile::remove(filePath());
}
