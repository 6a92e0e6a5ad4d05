// Entry point of the OpenCL back-end tests, which build their programs from source in a cold kernel cache.
#include "TestKernelCache.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    TestKernelCache cache("ixaisp-pocl", TestKernelCache::Kind::Cold);
    return RUN_ALL_TESTS();
}
