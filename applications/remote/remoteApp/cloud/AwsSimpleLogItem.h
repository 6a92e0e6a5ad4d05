#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// One block of bytes waiting on disk to be sent: the file <folder>/<file name> holds exactly the item's bytes,
// no header and no framing. The name always ends in ".ixalog"; an empty name becomes the current UTC time
// without colons. Used on the thread of the handler that owns it.
class AwsSimpleLogItem : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* suffix = ".ixalog";

    // Creates the folder, with its parents, when it is missing.
    AwsSimpleLogItem(const QString& folder, const QString& fileName, QObject* parent = nullptr);

    // The naming rule: empty -> the UTC time as "yyyy-MM-ddTHHmmssZ"; ".ixalog" appended unless the name
    // already ends with it (case-sensitive).
    static QString itemFileName(const QString& name);

    QString fileName() const { return m_fileName; }
    QString filePath() const;

    void setData(const QByteArray& data) { m_data = data; }
    QByteArray data() const { return m_data; }

    // Writes the bytes in memory, replacing the file; false (nothing written) for empty data or an unwritable
    // file.
    bool write();
    // Loads the whole file; false, data unchanged, when it cannot be read.
    bool read();
    bool remove();

private:
    QString m_folder;
    QString m_fileName;
    QByteArray m_data;
};
