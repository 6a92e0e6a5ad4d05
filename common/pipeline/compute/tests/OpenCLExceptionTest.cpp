/*
 * Pins down how OpenCL status codes become names, how a failed call becomes an exception carrying
 * both, and that a missing driver can be caught as std::runtime_error. Names and messages are
 * compared literally, so rewording one means changing its test too.
 */
#include "OpenCLException.h"
#include "DriverMissingException.h"

#include <gtest/gtest.h>
#include <set>

TEST(OpenCLErrors, NamesEveryOpenCL12StatusAndOnlyThose)
{
    const std::vector<std::pair<cl_int, std::string>> known = {
        {-1, "CL_DEVICE_NOT_FOUND"},
        {-4, "CL_MEM_OBJECT_ALLOCATION_FAILURE"},
        {-11, "CL_BUILD_PROGRAM_FAILURE"},
        {-14, "CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST"},
        {-19, "CL_KERNEL_ARG_INFO_NOT_AVAILABLE"},
        {-30, "CL_INVALID_VALUE"},
        {-33, "CL_INVALID_DEVICE"},
        {-43, "CL_INVALID_BUILD_OPTIONS"},
        {-59, "CL_INVALID_OPERATION"},
        {-68, "CL_INVALID_DEVICE_PARTITION_COUNT"},
    };
    for (const auto& [code, name] : known) {
        EXPECT_EQ(openCLErrorName(code), name) << code;
    }
    // These codes lie outside the two named ranges: -20 and -29 are the ends of the gap between
    // them, and -69 is just past the last. Zero means success and has no name either.
    for (cl_int code : {0, 1, -20, -29, -69, -1001, -9999}) {
        EXPECT_EQ(openCLErrorName(code), "Unrecognized OpenCL error code: " + std::to_string(code));
    }
    // Every status of both ranges has its own name.
    std::set<std::string> names;
    for (cl_int code = -1; code >= -68; --code) {
        const std::string name = openCLErrorName(code);
        const bool inRange = code >= -19 || code <= -30;
        EXPECT_EQ(name.rfind("CL_", 0) == 0, inRange) << code;
        if (inRange) {
            names.insert(name);
        }
    }
    // Codes -1 to -19 give 19 names and -30 to -68 give 39; a name used twice would make the set
    // smaller.
    EXPECT_EQ(names.size(), 19u + 39u);
}

TEST(OpenCLErrors, CheckThrowsTheStatusWithAMessageNamingCallAndStatus)
{
    EXPECT_NO_THROW(checkOpenCLError(CL_SUCCESS, "clCreateContext"));
    try {
        checkOpenCLError(-33, "clCreateContext");
        // Without this line a check that returned normally would pass unnoticed.
        FAIL() << "no exception";
    } catch (const OpenCLException& e) {
        EXPECT_EQ(e.errorCode(), -33);
        EXPECT_STREQ(e.what(), "OpenCL call failed: clCreateContext with code: CL_INVALID_DEVICE (-33)");
    }
    const OpenCLException unknown(-1001, "clGetPlatformIDs");
    // The status and the text must both survive a copy.
    const OpenCLException copy = unknown;
    EXPECT_EQ(copy.errorCode(), -1001);
    EXPECT_STREQ(copy.what(),
                 "OpenCL call failed: clGetPlatformIDs with code: Unrecognized OpenCL error code: -1001 (-1001)");
}

TEST(OpenCLErrors, DriverMissingCarriesTheThrowersMessage)
{
    try {
        throw DriverMissingException("No driver found");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No driver found");
    }
}
