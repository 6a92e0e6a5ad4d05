// Entry point of the stage's tests: a QCoreApplication for the resources and the message
// channel, the test run's shared kernel cache, and a trace file of this run's own, so that the
// tests can read the ranges the stage records.
#include "TestKernelCache.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    TestKernelCache cache("stitcher-stage-pocl");
    // Set before anything traces: the trace holder reads the variable once, on first use.
    QTemporaryDir traceFolder;
    if (traceFolder.isValid()) {
        setenv("TARNIK_TRACING", traceFolder.filePath(QStringLiteral("stage-trace.json")).toLocal8Bit().constData(), 1);
    }
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
