/*
 * Resolves the package directory to an absolute path, opens the calibration store there and
 * publishes it for the whole process. The static accessor reads the published pointer, not a
 * member, so it works without a Runtime at hand.
 */
#include "Runtime.h"

#include "CalibrationDatabase.h"
#include "ProcessCalibrationDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

Runtime::Runtime()
{
    QString directory = calibrationDirectory();
    if (QDir::isRelativePath(directory)) {
        directory = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(directory);
    }
    // Also drops the trailing separator that calibrationDirectory() appends.
    directory = QDir::cleanPath(directory);
    database = std::make_shared<CalibrationDatabase>(directory.toLocal8Bit().toStdString());
    ProcessCalibrationDatabase::publish(database);
}

Runtime::~Runtime()
{
    // Unpublish first, while the pointer still identifies this store.
    ProcessCalibrationDatabase::unpublish(database.get());
    database.reset();
}

QString Runtime::calibrationDirectory()
{
    const QString location = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Without a data location the packages sit beside the program, never at the file system root.
    if (location.isEmpty()) {
        return QString();
    }
    return QDir::toNativeSeparators(location + QStringLiteral("/"));
}

CalibrationDatabase* Runtime::calibrationDatabase()
{
    return ProcessCalibrationDatabase::get();
}
