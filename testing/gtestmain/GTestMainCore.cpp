// Entry point for tests whose code needs a QCoreApplication (event loop, timers, sockets).
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "OpenSslLifetime.h"

int main(int argc, char** argv)
{
    OpenSslLifetime::keepUntilProcessExit();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
