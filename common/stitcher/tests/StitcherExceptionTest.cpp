/*
 * Checks how a failing status turns into a name, a log line and an exception. The name lookup is
 * compared with a table of codes and expected texts; the checking calls are then run under a
 * MessageCapture, so that the logged line and the thrown code are tested together. Zero and a true
 * condition must pass in silence, and a false condition takes the same route as a failed call,
 * with code 1.
 */
#include "StitcherException.h"
#include "MessageCapture.h"

#include <CL/cl.h>
#include <cstring>
#include <gtest/gtest.h>

namespace {

struct NamedCode
{
    int32_t code;
    const char* name;
};

// The plain operand expands to the header's number while the # operand stays as spelled, so
// CL_SUCCESS gives {0, "CL_SUCCESS"} and neither half can be mistyped apart from the other.
#define IXA_NAMED(macro)                                                                                               \
    NamedCode                                                                                                          \
    {                                                                                                                  \
        macro, #macro                                                                                                  \
    }

// The names come from the OpenCL headers' own macros, so a shifted row in the table shows.
const NamedCode kHeaderCodes[] = {
    IXA_NAMED(CL_SUCCESS),
    IXA_NAMED(CL_DEVICE_NOT_FOUND),
    IXA_NAMED(CL_MEM_OBJECT_ALLOCATION_FAILURE),
    IXA_NAMED(CL_OUT_OF_RESOURCES),
    IXA_NAMED(CL_OUT_OF_HOST_MEMORY),
    IXA_NAMED(CL_BUILD_PROGRAM_FAILURE),
    IXA_NAMED(CL_MISALIGNED_SUB_BUFFER_OFFSET),
    IXA_NAMED(CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST),
    IXA_NAMED(CL_COMPILE_PROGRAM_FAILURE),
    IXA_NAMED(CL_LINKER_NOT_AVAILABLE),
    IXA_NAMED(CL_LINK_PROGRAM_FAILURE),
    IXA_NAMED(CL_DEVICE_PARTITION_FAILED),
    IXA_NAMED(CL_KERNEL_ARG_INFO_NOT_AVAILABLE),
    IXA_NAMED(CL_INVALID_VALUE),
    IXA_NAMED(CL_INVALID_DEVICE_TYPE),
    IXA_NAMED(CL_INVALID_MEM_OBJECT),
    IXA_NAMED(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR),
    IXA_NAMED(CL_INVALID_KERNEL_NAME),
    IXA_NAMED(CL_INVALID_ARG_SIZE),
    IXA_NAMED(CL_INVALID_WORK_GROUP_SIZE),
    IXA_NAMED(CL_INVALID_OPERATION),
    IXA_NAMED(CL_INVALID_GLOBAL_WORK_SIZE),
    IXA_NAMED(CL_INVALID_PROPERTY),
    IXA_NAMED(CL_INVALID_IMAGE_DESCRIPTOR),
    IXA_NAMED(CL_INVALID_COMPILER_OPTIONS),
    IXA_NAMED(CL_INVALID_LINKER_OPTIONS),
    IXA_NAMED(CL_INVALID_DEVICE_PARTITION_COUNT),
    {-1001, "CL_PLATFORM_NOT_FOUND_KHR"},
    {-69, "Unknown OpenCL error"},
    {-1000, "Unknown OpenCL error"},
    {1, "Unknown OpenCL error"},
    {3, "Unknown OpenCL error"},
    {-20, ""},
    {-25, ""},
    {-29, ""},
};

} // namespace

TEST(StitcherErrors, NamesEveryStatusAsTheOpenClHeadersDo)
{
    for (const NamedCode& row : kHeaderCodes) {
        // Compares the characters, not the pointers. The code is added to the message because
        // several rows expect the same text.
        EXPECT_STREQ(openCLErrorName(row.code), row.name) << "code " << row.code;
    }
}

TEST(StitcherErrors, ZeroIsSilentAndAnyOtherCodeLogsOneCriticalLineAndThrows)
{
    struct Case
    {
        int32_t code;
        const char* where;
        const char* what;
        const char* line;
    };
    const Case cases[] = {
        {-5, "clFinish", "", "FATAL ERROR:  -5  ( CL_OUT_OF_RESOURCES )  \"clFinish\" \"\""},
        {-1001, "clGetPlatformIDs", "x",
         "FATAL ERROR:  -1001  ( CL_PLATFORM_NOT_FOUND_KHR )  \"clGetPlatformIDs\" \"x\""},
        {-25, "w", "", "FATAL ERROR:  -25  (  )  \"w\" \"\""},
        // The OR of -30 and -38 of one launch names a status neither call returned.
        {-30 | -38, "Kernels::laplacian", "",
         "FATAL ERROR:  -6  ( CL_OUT_OF_HOST_MEMORY )  \"Kernels::laplacian\" \"\""},
    };
    for (const Case& c : cases) {
        // Made afresh for each case and outside the try block, so it holds this case's messages
        // and can still be read after the catch.
        MessageCapture capture;
        try {
            checkStitcherError(c.code, c.where, c.what);
            // Reached when the call returns instead of throwing, which would otherwise skip the
            // checks in the handler unnoticed.
            ADD_FAILURE() << "no exception for " << c.code;
        } catch (const StitcherException& e) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_STREQ(e.what(), "Stitcher exception happened");
        }
        // The whole list is compared, so a second critical line fails just as a missing one does.
        EXPECT_EQ(capture.lines(QtCriticalMsg), QStringList{QString::fromUtf8(c.line)});
    }

    MessageCapture quiet;
    EXPECT_NO_THROW(checkStitcherError(0, "clFinish", ""));
    EXPECT_TRUE(quiet.lines().isEmpty());
}

TEST(StitcherErrors, AFailedConditionIsCodeOneWithItsTextAsWhere)
{
    MessageCapture capture;
    // Runs under the same capture as the failing call below, so the one-line list at the end also
    // shows that a true condition logs nothing.
    EXPECT_NO_THROW(checkStitcherCondition(true, "never"));
    try {
        checkStitcherCondition(false, "-maxgpus has illegal argument");
        ADD_FAILURE() << "no exception";
    } catch (const StitcherException& e) {
        EXPECT_EQ(e.code, 1);
    }
    // The condition's text stands in the first quoted field, and the second stays empty. Code 1 is
    // no OpenCL status, hence the unknown name.
    EXPECT_EQ(capture.lines(),
              QStringList{"FATAL ERROR:  1  ( Unknown OpenCL error )  \"-maxgpus has illegal argument\" \"\""});
}

TEST(StitcherErrors, ACopyKeepsTheCode)
{
    const StitcherException original(-54);
    const StitcherException copy = original;
    EXPECT_EQ(copy.code, -54);
    EXPECT_STREQ(copy.what(), original.what());
}
