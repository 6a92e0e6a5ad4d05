// Entry point of the views' window tests: a GUI application with the threaded render loop, as the
// program runs, and the views' QML types registered.
#include "CameraViewTypes.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QSG_RENDER_LOOP", "threaded");
    QGuiApplication app(argc, argv);
    registerCameraViewTypes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
