// Entry point of the stitcher's OpenCL tests: a QCoreApplication for the resources and the
// message channel, and the test run's shared kernel cache.
#include "KernelTestSupport.h"
#include "TestKernelCache.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

class FinishQueuedWork : public testing::EmptyTestEventListener
{
    void OnTestEnd(const testing::TestInfo&) override { SharedKernels::finishIfMade(); }
};

} // namespace

int main(int argc, char** argv)
{
    TestKernelCache cache("stitcher-pocl");
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FinishQueuedWork);
    return RUN_ALL_TESTS();
}
