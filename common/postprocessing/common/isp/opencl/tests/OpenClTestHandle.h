#pragma once

#include "Context_OpenCl.h"
#include "Handle.h"
#include "ItemFactory_Default.h"

#include <gtest/gtest.h>

#include <memory>

namespace IxaIspTest {

// A library handle over the default factory and its "OpenCl" context, not yet initialised, so a
// test can configure it first.
struct OpenClTestHandle
{
    std::shared_ptr<IxaIsp::Handle> handle = IxaIsp::createHandle(IxaIsp::createDefaultFactory());
    std::shared_ptr<IxaIsp::Context_OpenCl> context = handle->getContext<IxaIsp::Context_OpenCl>();
};

// True when the machine has an OpenCL platform; tests that need a device skip without one.
bool hasOpenClPlatform();

} // namespace IxaIspTest

#define IXAISP_REQUIRE_OPENCL()                                                                                        \
    do {                                                                                                               \
        if (!IxaIspTest::hasOpenClPlatform()) {                                                                        \
            GTEST_SKIP() << "No OpenCL platform on this machine";                                                      \
        }                                                                                                              \
    } while (false)
