#pragma once

#include "SorvantaLogger.h"

#include <QCoreApplication>

// The application object of tests that need the usage logger where the program has it: on the application
// object, found by name. Test thread.
class LoggingTestApplication : public QCoreApplication, public SorvantaLogger
{
    Q_OBJECT
    Q_INTERFACES(SorvantaLogger)

public:
    LoggingTestApplication(int& argc, char** argv)
        : QCoreApplication(argc, argv)
    {
    }
};
