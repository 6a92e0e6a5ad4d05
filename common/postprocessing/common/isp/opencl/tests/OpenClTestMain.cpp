// Entry point of the OpenCL back-end tests, with a kernel cache of this run's own.
#include "PrivatePoclCache.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    PrivatePoclCache cache("ixaisp-pocl");
    return RUN_ALL_TESTS();
}
