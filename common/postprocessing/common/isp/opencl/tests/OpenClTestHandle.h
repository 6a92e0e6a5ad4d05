#pragma once

#include "Context_OpenCl.h"
#include "Handle.h"
#include "ItemFactory_Default.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace IxaIspTest {

// A library handle over the default factory and its "OpenCl" context, not yet initialised, so a
// test can configure it first.
struct OpenClTestHandle
{
    std::shared_ptr<IxaIsp::Handle> handle = IxaIsp::createHandle(IxaIsp::createDefaultFactory());
    std::shared_ptr<IxaIsp::Context_OpenCl> context = handle->getContext<IxaIsp::Context_OpenCl>();

    // Initialises the context without its platform and device listing in the test output.
    void open();
};

// The whole text of a file, empty when it cannot be read; tests read kernel sources with it.
std::string fileText(const std::string& path);

// A handle opened once for a whole suite, its program given one source, so it builds once per run;
// null without an OpenCL platform.
std::unique_ptr<OpenClTestHandle> openSuiteHandle(const std::string& sourceName, const std::string& source);

// True when the machine has an OpenCL platform; tests that need a device skip without one.
bool hasOpenClPlatform();

} // namespace IxaIspTest

#define IXAISP_REQUIRE_OPENCL()                                                                                        \
    do {                                                                                                               \
        if (!IxaIspTest::hasOpenClPlatform()) {                                                                        \
            GTEST_SKIP() << "No OpenCL platform on this machine";                                                      \
        }                                                                                                              \
    } while (false)
