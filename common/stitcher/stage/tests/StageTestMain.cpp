// Entry point of the stage's tests: a QCoreApplication for the resources and the message
// channel, and a kernel cache of this run's own.
#include "PrivatePoclCache.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    PrivatePoclCache cache("stitcher-stage-pocl");
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
