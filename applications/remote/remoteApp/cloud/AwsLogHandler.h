#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QObject>
#include <QString>

class AwsSimpleLogItem;

// A folder of log items and the order in which they are to be sent: first the item files found when the
// handler started, in name order ignoring case, then every later one in the order it was first seen.
// The handler owns its items; a refresh only adds, an item leaves the list only when removed by name.
// It never talks to the network: its senders take the first item, send it and remove it once it arrived.
// Used on the thread that owns it (the GUI thread); nothing is locked.
class AwsLogHandler : public QObject
{
    Q_OBJECT
public:
    AwsLogHandler(const QString& baseFolder, const QString& subFolder, QObject* parent = nullptr);
    ~AwsLogHandler() override;

    QString folder() const;
    // The list itself, first item first.
    const QList<AwsSimpleLogItem*>& logItems() const { return items; }
    // Item files now in the folder (the directory read again).
    int countItemFiles();

public slots:
    // Writes a new item named after filename (the naming rule of AwsSimpleLogItem); a name that would leave
    // the folder is refused. True when the item was written.
    virtual bool createLogItem(QByteArray data, QString filename = QString());
    // The item's bytes, empty when its file cannot be read.
    QByteArray readLogItem(AwsSimpleLogItem* item);
    // Deletes the file of every item of exactly that name and drops the item; true when a file was deleted.
    bool removeLogItem(QString filename);

signals:
    void cacheSizeChanged(int cacheSize);
    void logFileCreated(QString filename);
    void logFileRemoved(QString filename);

protected:
    int refresh();

private:
    QString baseFolder;
    QString subFolderPart;
    QDir directory;
    QList<AwsSimpleLogItem*> items; // owned as children
};
