// Entry point of the ISP stage's OpenCL tests: a QCoreApplication for the Qt side, and a kernel
// cache shared by the test run (see TestKernelCache).
#include "TestKernelCache.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    TestKernelCache cache("ispstage-pocl");
    return RUN_ALL_TESTS();
}
