#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// One camera system report as it waits in the report cache: the camera's log exactly as the camera served it
// and the description file beside it, in a folder of its own named after the camera serial and the log's
// date. Serial and date are read from the log's file name. Plain data of FirmwareReportUploader.
struct FirmwareReport
{
    QString logName;
    QByteArray logBytes;
    bool logUploaded = false;
    QString descriptionName;
    QByteArray descriptionBytes;
    bool descriptionUploaded = false;
    QString folder;
    QString serial;
    QDateTime time; // local; invalid when the name holds no date

    // Whether a cache scan reads a file of that name as a report's camera log (its name ends in ".enc"; the
    // description file's in ".log").
    static bool isCameraLogName(const QString& name);
    // Takes serial and time from the log's file name ("PC" and eight digits; "yyyyMMdd-HHmmss").
    void readNameFields();
    // "<serial>_<time without colons>": the report's cache folder.
    QString folderName() const;
    // "<serial>/<time>/<file name>": where a file of the report goes in the cloud.
    QString cloudPath(const QString& fileName) const;

private:
    QString timeText() const;
};
