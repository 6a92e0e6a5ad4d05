/*
 * Gives the spectral tests a fully loaded database, a way to write small input files, and a record
 * of Qt messages to count. MessageCatcher replaces the process-wide message handler and collects
 * into one static list, so catchers must not overlap, and a count covers what was logged since the
 * catcher was created.
 */
#pragma once

#include "SpectrumDatabase.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <string>

// Fills a database from the built-in resources in the order the spectral calibration does.
inline void loadBuiltInSpectra(SpectrumDatabase& database, const std::string& directory = ":/spectra/")
{
    // Paths beginning with :/ can be opened once the resources are registered, so this comes
    // first.
    registerSpectralResources();
    database.loadSpectra(directory + "colorCheckerTargetReflectanceSpectra.csv", Reflectance);
    database.loadSpectra(directory + "illuminantSpectra.csv", Illuminant);
    database.loadSpectra(directory + "standardObserverSpectralSensitivity.csv", Observer);
    database.loadSensorSensitivity(0, directory + "goldenSensorSpectralSensitivity.csv");
    database.loadMeasurementCentres(directory + "LSCMeasurementCenters.csv", directory);
}

inline bool writeTextFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // A write cut short counts as a failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Collects the messages written while it lives, from any thread.
class MessageCatcher
{
public:
    MessageCatcher() { previous = qInstallMessageHandler(&MessageCatcher::handle); }
    ~MessageCatcher()
    {
        // The old handler returns before the list is cleared, so the next catcher starts empty.
        qInstallMessageHandler(previous);
        QMutexLocker locker(&guard());
        caught().clear();
    }

    int count(const QString& text) const
    {
        QMutexLocker locker(&guard());
        int n = 0;
        for (const QString& message : caught()) {
            n += message.contains(text) ? 1 : 0;
        }
        return n;
    }

private:
    // Qt takes a plain function pointer, so this is static and reaches the list through static
    // functions.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        QMutexLocker locker(&guard());
        caught().append(message);
    }
    static QMutex& guard()
    {
        static QMutex mutex;
        return mutex;
    }
    static QStringList& caught()
    {
        static QStringList messages;
        return messages;
    }

    QtMessageHandler previous = nullptr;
};
