#pragma once

#include "ClContextRecord.h"
#include "OpenCLContext.h"

#include <exception>
#include <gtest/gtest.h>

// The shared context record, or null on a machine without OpenCL; tests that need it skip there.
inline ClContextRecord* sharedRecord()
{
    try {
        return OpenCLContext::instance()->context();
    } catch (const std::exception&) {
        return nullptr;
    }
}

#define REQUIRE_OPENCL()                                                                                               \
    ClContextRecord* record = sharedRecord();                                                                          \
    if (!record) {                                                                                                     \
        GTEST_SKIP() << "no OpenCL device on this machine";                                                            \
    }
