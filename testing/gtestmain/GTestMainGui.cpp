// Entry point for tests whose code needs a QGuiApplication (OpenGL contexts, windows).
// scripts/test.sh provides a display through Xvfb when none is present.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "OpenSslLifetime.h"

int main(int argc, char** argv)
{
    OpenSslLifetime::keepUntilProcessExit();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
