// Entry point of the algorithms' tests on the device. Unlike the back end's own tests, which must
// see their programs compiled from source, these only run kernels: each process loads the programs
// the test run has compiled already from the run's shared kernel cache, rather than compiling them
// again (most of a second a test, and half a minute for the whole built-in program).
#include "TestKernelCache.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    TestKernelCache cache("ixaisp-algorithms-pocl");
    return RUN_ALL_TESTS();
}
