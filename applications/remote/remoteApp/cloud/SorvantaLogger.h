#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class AwsAppLogger;

// The usage-log mix-in of the application object: owns the one usage logger, measures the run and gives the
// rest of the program one static entry point for adding to a usage counter. Found on the application object
// by name (Q_INTERFACES in the deriving class), so that code holding only QCoreApplication reaches it.
// GUI thread.
class SorvantaLogger
{
public:
    SorvantaLogger();
    virtual ~SorvantaLogger();
    SorvantaLogger(const SorvantaLogger&) = delete;
    SorvantaLogger& operator=(const SorvantaLogger&) = delete;

    // Adds amount to the named counter of the application's usage logger and returns the new total; -1 when
    // the application object carries no usage logger.
    static int appendLogData(QString key, int amount);

    AwsAppLogger* usageLogger() const { return logger; }

private:
    // Adds the run's whole seconds to "runningTime", once: at the quit or at the teardown, whichever is first.
    void endRun();

    AwsAppLogger* logger = nullptr; // owned
    QElapsedTimer runTimer;
    bool runEnded = false;
};

Q_DECLARE_INTERFACE(SorvantaLogger, "SorvantaLogger")
