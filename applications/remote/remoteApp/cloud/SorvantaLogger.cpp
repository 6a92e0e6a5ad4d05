/*
 * Starts the run clock with the logger and books the elapsed seconds once, at aboutToQuit or in
 * the destructor.
 */
#include "SorvantaLogger.h"

#include "AwsAppLogger.h"

#include <QCoreApplication>

SorvantaLogger::SorvantaLogger()
    : logger(new AwsAppLogger(nullptr))
{
    runTimer.start();
    // The shell ends the process with exit() after the event loop: the teardown may never come.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, logger, [this] { endRun(); });
}

SorvantaLogger::~SorvantaLogger()
{
    endRun();
    delete logger;
}

void SorvantaLogger::endRun()
{
    if (runEnded || !logger)
        return;
    // Set before the append, so the destructor adds nothing after a quit; 2999 ms count as 2
    // seconds.
    runEnded = true;
    logger->appendLogData(QStringLiteral("runningTime"), qlonglong(runTimer.elapsed() / 1000));
}

int SorvantaLogger::appendLogData(QString key, int amount)
{
    // Null when there is no application object or it lacks this interface.
    auto* mixIn = qobject_cast<SorvantaLogger*>(QCoreApplication::instance());
    if (!mixIn || !mixIn->logger)
        return -1;
    return mixIn->logger->appendLogData(key, amount);
}
