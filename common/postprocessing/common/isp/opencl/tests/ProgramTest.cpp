/*
 * Checks how a context collects sources, builds them into one program, serves kernels from it and
 * writes it out as a header, source text or binary. The Program fixture gives each test its own
 * opened handle and temporary folder, so sources added by one test never reach another. Most tests
 * add sources, call compile or getKernel, and compare files, return values or object handles.
 * Where a failure is expected to print to stderr, the stream is captured around the call, either
 * to keep the output readable or to check the text. The last test needs no device and checks the
 * error-name lookup alone.
 */
#include "Context_OpenCl.h"
#include "Exception.h"
#include "OpenClErrorName.h"
#include "OpenClTestHandle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

using namespace IxaIsp;
using IxaIspTest::OpenClTestHandle;

namespace {

// Two kernels in a single source, so that one build has to serve both names.
const char* const twoKernels = "kernel void first(global int* out) { out[0] = 1; }\n"
                               "kernel void second(global int* out) { out[0] = 2; }\n";

std::string readFile(const std::filesystem::path& path)
{
    // Binary mode and the unformatted iterators keep every byte, including line feeds and the zero
    // byte a precompiled source can carry. A file that cannot be opened gives an empty string,
    // which then fails the comparison in the calling test.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A handle whose context is open, with a folder for compiler output that goes with it.
class Program : public testing::Test
{
protected:
    // A skip or a failed assertion here returns before the test body runs, so the tests may rely
    // on an open context and an existing folder.
    void SetUp() override
    {
        if (!IxaIspTest::hasOpenClPlatform()) {
            GTEST_SKIP() << "No OpenCL platform on this machine";
        }
        t.open();
        std::string pattern = (std::filesystem::temp_directory_path() / "ixaisp-compile-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the string's writable
        // buffer, and pattern holds the real folder name only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when no folder was made and the path
        // is still empty.
        if (!folder.empty()) {
            std::filesystem::remove_all(folder);
        }
    }

    // Constructed for each test before SetUp, so the handle exists even on a machine where the
    // test is then skipped.
    OpenClTestHandle t;
    std::filesystem::path folder;
};

// The expected array is the source bytes, a line feed (0x0a) after the source and a closing zero:
// "abc" becomes 0x61,0x62,0x63,0x0a,0x00.
TEST_F(Program, HeaderHoldsTheSourcesAsAZeroTerminatedArray)
{
    t.context->addSource("demo", "abc");
    const auto path = folder / "demo.h";
    const std::string expected = "#pragma once\n\nstatic const char demo[] = {\n0x61,0x62,0x63,0x0a,0x00};\n";
    // "abc" is no OpenCL: the build after writing fails, but only once the header is written.
    testing::internal::CaptureStderr();
    // The third argument names the array. Here it equals the source name; the second half of the
    // test uses different names to tell them apart.
    EXPECT_THROW(t.context->compile(Compiler::Header, path.string(), "demo"), cl::Error);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile(path), expected);

    // This handle is never opened by the test, so compile has to cope with a context on which init
    // was not called beforehand.
    OpenClTestHandle valid;
    valid.context->addSource("comment", "//");
    // The source is called "comment" but the array must be called c, after the argument. The two
    // slashes are an empty OpenCL comment, so this build succeeds and compile returns the size of
    // the header text, not that of the source.
    const int size = valid.context->compile(Compiler::Header, path.string(), "c");
    const std::string comment = "#pragma once\n\nstatic const char c[] = {\n0x2f,0x2f,0x0a,0x00};\n";
    EXPECT_EQ(readFile(path), comment);
    EXPECT_EQ(size, static_cast<int>(comment.size()));
}

TEST_F(Program, HeaderBreaksAfterEveryTwentiethByte)
{
    // 19 characters and the line feed added after each source: exactly one full line.
    t.context->addSource("twenty", "// 3456789012345678");
    // The 20 bytes fill one line, whose last value keeps its comma before the break, and the
    // terminator follows alone on the next line.
    const auto path = folder / "twenty.h";
    t.context->compile(Compiler::Header, path.string(), "name");
    EXPECT_EQ(readFile(path),
              "#pragma once\n\nstatic const char name[] = {\n"
              "0x2f,0x2f,0x20,0x33,0x34,0x35,0x36,0x37,0x38,0x39,0x30,0x31,0x32,0x33,0x34,0x35,0x36,0x37,"
              "0x38,0x0a,\n0x00};\n");

    // One byte more spills the terminator's line onto the line of the last byte.
    OpenClTestHandle other;
    // A fresh handle is needed because sources accumulate: adding to the first one would export
    // both sources.
    other.open();
    other.context->addSource("one", "// 34567890123456789");
    other.context->compile(Compiler::Header, path.string(), "name");
    const std::string longer = readFile(path);
    // With 20 characters the last digit, 0x39, is byte 20 and ends the full line. The line feed is
    // byte 21 and shares the second line with the terminator.
    const std::string tail = "0x39,\n0x0a,0x00};\n";
    // Guards the subtraction below, which would wrap around for a text shorter than the tail.
    ASSERT_GE(longer.size(), tail.size());
    EXPECT_EQ(longer.substr(longer.size() - tail.size()), tail);
}

TEST_F(Program, SourceOutputIsEverySourceFollowedByALineFeed)
{
    t.context->addSource("a", "kernel void a(global int* p) { p[0] = 1; }");
    t.context->addSource("b", "kernel void b(global int* p) { p[0] = 2; }");
    const auto path = folder / "all.cl";
    // The array name may be empty here because source output has no array to name; header output
    // refuses that.
    const int size = t.context->compile(Compiler::Source, path.string(), "");
    const std::string expected =
        "kernel void a(global int* p) { p[0] = 1; }\nkernel void b(global int* p) { p[0] = 2; }\n";
    EXPECT_EQ(readFile(path), expected);
    EXPECT_EQ(size, static_cast<int>(expected.size()));
    // Writing the sources out also builds them.
    EXPECT_NE(t.context->getClProgram()(), nullptr);
}

// The returned size, the size the program reports and the size of the file must agree. Binary
// contents depend on the driver, so only the sizes are compared.
TEST_F(Program, BinaryOutputIsTheFirstDevicesBinary)
{
    t.context->addSource("two", twoKernels);
    const auto path = folder / "two.bin";
    const int size = t.context->compile(Compiler::Binary, path.string(), "");
    ASSERT_GT(size, 0);
    // OpenCL reports one size per device of the program, and entry 0 belongs to the device whose
    // binary is written.
    const std::vector<size_t> sizes = t.context->getClProgram().getInfo<CL_PROGRAM_BINARY_SIZES>();
    EXPECT_EQ(static_cast<size_t>(size), sizes.at(0));
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(size));
}

// A valid source is added first, so each refusal comes from the format, path or name and not from
// an empty program.
TEST_F(Program, CompileRefusesWhatItCannotWrite)
{
    t.context->addSource("a", "kernel void a(global int* p) { p[0] = 1; }");
    // An empty path is refused for any content, while an empty name is refused for the header,
    // where it would have to name the array.
    EXPECT_THROW(t.context->compile(Compiler::Source, "", "x"), Exceptions::InvalidArg);
    EXPECT_THROW(t.context->compile(Compiler::Header, (folder / "x.h").string(), ""), Exceptions::InvalidArg);
    try {
        t.context->compile(7, (folder / "x").string(), "x");
        FAIL() << "format 7 was accepted";
    } catch (const Exceptions::NotSupported& error) {
        EXPECT_STREQ(error.what(), "Unsupported compilation format");
    }
    try {
        // The folder "missing" is not created on the way, so opening the file fails and must
        // surface as an exception, not as a size.
        t.context->compile(Compiler::Source, (folder / "missing" / "x.cl").string(), "x");
        FAIL() << "a file in a missing folder was reported written";
    } catch (const Exceptions::InternalError& error) {
        EXPECT_STREQ(error.what(), "Unable to open output file");
    }
}

// The second "k" is dropped without an error and does not replace the first text. The export then
// follows the order of adding, k before m.
TEST_F(Program, SourcesAreAddedOncePerNameAndExportedInOrder)
{
    t.context->addSource("k", "// first");
    t.context->addSource("k", "// second");
    t.context->addSource("m", "// third");
    const auto path = folder / "k.cl";
    t.context->compile(Compiler::Source, path.string(), "");
    EXPECT_EQ(readFile(path), "// first\n// third\n");
}

TEST_F(Program, PrecompiledSourceIsTheOnlySource)
{
    const std::string text = "kernel void only(global int* p) { p[0] = 5; }";
    // Handed over with its terminating zero byte, which becomes part of the source.
    t.context->setPrecompiledSource(text.c_str(), text.size() + 1);
    // From here on the added source is ignored silently, whereas a second precompiled source is an
    // error.
    EXPECT_TRUE(t.context->isPrecompiled());
    t.context->addSource("later", "kernel void later(global int* p) { p[0] = 6; }");
    try {
        t.context->setPrecompiledSource(text.c_str(), text.size());
        FAIL() << "a second precompiled source was accepted";
    } catch (const Exceptions::InvalidState& error) {
        EXPECT_STREQ(error.what(), "Sources already set");
    }
    const auto path = folder / "pre.cl";
    const int size = t.context->compile(Compiler::Source, path.string(), "");
    // The text has 45 characters. The zero byte handed over with it and the line feed added on
    // export make 47.
    EXPECT_EQ(size, static_cast<int>(text.size() + 2));
    EXPECT_EQ(readFile(path), text + std::string(1, '\0') + "\n");
    EXPECT_NO_THROW(t.context->getKernel("only"));
    testing::internal::CaptureStderr();
    // The source named "later" was never taken in, so the program has no such kernel and creation
    // fails.
    EXPECT_THROW(t.context->getKernel("later"), cl::Error);
    testing::internal::GetCapturedStderr();

    OpenClTestHandle added;
    added.context->addSource("first", "// x");
    try {
        added.context->setPrecompiledSource(text.c_str(), text.size());
        FAIL() << "a precompiled source was accepted after an added one";
    } catch (const Exceptions::InvalidState& error) {
        EXPECT_STREQ(error.what(), "Sources already set");
    }
    // The refused call must leave the context in its ordinary state, not half switched to
    // precompiled.
    EXPECT_FALSE(added.context->isPrecompiled());
}

// Follows one context from no source, through the first build, to a rebuild after a change. The
// checks compare raw OpenCL handles, because equal handles mean the same object.
TEST_F(Program, KernelsShareOneBuildAndOneObjectPerName)
{
    try {
        t.context->getKernel("first");
        FAIL() << "a kernel was served without any source";
    } catch (const Exceptions::NotFound& error) {
        EXPECT_STREQ(error.what(), "Not found");
    }
    t.context->addSource("two", twoKernels);
    // Adding a source only stores it. The program stays null until a kernel is asked for.
    EXPECT_EQ(t.context->getClProgram()(), nullptr);
    cl::Kernel first = t.context->getKernel("first");
    const cl_program built = t.context->getClProgram()();
    ASSERT_NE(built, nullptr);
    cl::Kernel second = t.context->getKernel("second");
    // The second kernel comes from the program built for the first, with no new build in between.
    EXPECT_EQ(t.context->getClProgram()(), built);
    EXPECT_NE(first(), second());
    // Asking for a known name again returns the cached kernel object. Arguments set through one
    // copy are therefore set for all of them.
    EXPECT_EQ(t.context->getKernel("first")(), first());

    // A new source throws program and kernels away; the next request builds again.
    t.context->addSource("three", "kernel void third(global int* out) { out[0] = 3; }");
    EXPECT_EQ(t.context->getClProgram()(), nullptr);
    cl::Kernel firstAgain = t.context->getKernel("first");
    // The variable first still holds a reference to the old kernel, so its handle cannot be reused
    // and the comparison is meaningful.
    EXPECT_NE(firstAgain(), first());
    EXPECT_NE(t.context->getClProgram()(), nullptr);
    EXPECT_NO_THROW(t.context->getKernel("third"));
}

// undefined_name is used because a compiler has to quote it in its log, which lets the test find
// the log without depending on the driver's wording.
TEST_F(Program, BuildFailureShowsTheLogAndLeavesTheFailedProgram)
{
    t.context->addSource("broken", "kernel void broken(global int* out) { out[0] = undefined_name; }");
    testing::internal::CaptureStderr();
    EXPECT_THROW(t.context->build(), cl::Error);
    const std::string buildOutput = testing::internal::GetCapturedStderr();
    // The driver may write lines of its own before ours.
    EXPECT_NE(buildOutput.find("Kernel compilation failed at clBuildProgram\n\nBuild log: \n"), std::string::npos)
        << buildOutput;
    EXPECT_NE(buildOutput.find("undefined_name"), std::string::npos) << buildOutput;

    // The failed program stays: asking for a kernel fails at creation instead of building again.
    testing::internal::CaptureStderr();
    EXPECT_THROW(t.context->getKernel("broken"), cl::Error);
    const std::string kernelOutput = testing::internal::GetCapturedStderr();
    EXPECT_NE(kernelOutput.find("Failed to create kernel broken, error: "), std::string::npos) << kernelOutput;
    // The absence of the build message proves that the failed build was not repeated.
    EXPECT_EQ(kernelOutput.find("Kernel compilation failed"), std::string::npos);
}

TEST_F(Program, UnknownKernelNameIsReportedAndNotCached)
{
    t.context->addSource("two", twoKernels);
    testing::internal::CaptureStderr();
    // The program itself builds, so only the creation of the kernel fails and the whole output is
    // this one line.
    EXPECT_THROW(t.context->getKernel("third"), cl::Error);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "Failed to create kernel third, error: clCreateKernel\n");
    testing::internal::CaptureStderr();
    EXPECT_THROW(t.context->getKernel("third"), cl::Error);
    // Output on the second request shows that creation was tried again and that the failure was
    // not remembered.
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

// Pairs a code with its own spelling. The # operator takes the argument unexpanded, so the text is
// the constant's name and not its number.
#define IXAISP_NAMED(code)                                                                                             \
    {                                                                                                                  \
        code, #code                                                                                                    \
    }

TEST(OpenClErrorName, NamesEveryStandardCodeAndNothingElse)
{
    const std::pair<cl_int, const char*> standard[] = {
        IXAISP_NAMED(CL_SUCCESS),
        IXAISP_NAMED(CL_DEVICE_NOT_FOUND),
        IXAISP_NAMED(CL_DEVICE_NOT_AVAILABLE),
        IXAISP_NAMED(CL_COMPILER_NOT_AVAILABLE),
        IXAISP_NAMED(CL_MEM_OBJECT_ALLOCATION_FAILURE),
        IXAISP_NAMED(CL_OUT_OF_RESOURCES),
        IXAISP_NAMED(CL_OUT_OF_HOST_MEMORY),
        IXAISP_NAMED(CL_PROFILING_INFO_NOT_AVAILABLE),
        IXAISP_NAMED(CL_MEM_COPY_OVERLAP),
        IXAISP_NAMED(CL_IMAGE_FORMAT_MISMATCH),
        IXAISP_NAMED(CL_IMAGE_FORMAT_NOT_SUPPORTED),
        IXAISP_NAMED(CL_BUILD_PROGRAM_FAILURE),
        IXAISP_NAMED(CL_MAP_FAILURE),
        IXAISP_NAMED(CL_MISALIGNED_SUB_BUFFER_OFFSET),
        IXAISP_NAMED(CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST),
        IXAISP_NAMED(CL_COMPILE_PROGRAM_FAILURE),
        IXAISP_NAMED(CL_LINKER_NOT_AVAILABLE),
        IXAISP_NAMED(CL_LINK_PROGRAM_FAILURE),
        IXAISP_NAMED(CL_DEVICE_PARTITION_FAILED),
        IXAISP_NAMED(CL_KERNEL_ARG_INFO_NOT_AVAILABLE),
        IXAISP_NAMED(CL_INVALID_VALUE),
        IXAISP_NAMED(CL_INVALID_DEVICE_TYPE),
        IXAISP_NAMED(CL_INVALID_PLATFORM),
        IXAISP_NAMED(CL_INVALID_DEVICE),
        IXAISP_NAMED(CL_INVALID_CONTEXT),
        IXAISP_NAMED(CL_INVALID_QUEUE_PROPERTIES),
        IXAISP_NAMED(CL_INVALID_COMMAND_QUEUE),
        IXAISP_NAMED(CL_INVALID_HOST_PTR),
        IXAISP_NAMED(CL_INVALID_MEM_OBJECT),
        IXAISP_NAMED(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR),
        IXAISP_NAMED(CL_INVALID_IMAGE_SIZE),
        IXAISP_NAMED(CL_INVALID_SAMPLER),
        IXAISP_NAMED(CL_INVALID_BINARY),
        IXAISP_NAMED(CL_INVALID_BUILD_OPTIONS),
        IXAISP_NAMED(CL_INVALID_PROGRAM),
        IXAISP_NAMED(CL_INVALID_PROGRAM_EXECUTABLE),
        IXAISP_NAMED(CL_INVALID_KERNEL_NAME),
        IXAISP_NAMED(CL_INVALID_KERNEL_DEFINITION),
        IXAISP_NAMED(CL_INVALID_KERNEL),
        IXAISP_NAMED(CL_INVALID_ARG_INDEX),
        IXAISP_NAMED(CL_INVALID_ARG_VALUE),
        IXAISP_NAMED(CL_INVALID_ARG_SIZE),
        IXAISP_NAMED(CL_INVALID_KERNEL_ARGS),
        IXAISP_NAMED(CL_INVALID_WORK_DIMENSION),
        IXAISP_NAMED(CL_INVALID_WORK_GROUP_SIZE),
        IXAISP_NAMED(CL_INVALID_WORK_ITEM_SIZE),
        IXAISP_NAMED(CL_INVALID_GLOBAL_OFFSET),
        IXAISP_NAMED(CL_INVALID_EVENT_WAIT_LIST),
        IXAISP_NAMED(CL_INVALID_EVENT),
        IXAISP_NAMED(CL_INVALID_OPERATION),
        IXAISP_NAMED(CL_INVALID_GL_OBJECT),
        IXAISP_NAMED(CL_INVALID_BUFFER_SIZE),
        IXAISP_NAMED(CL_INVALID_MIP_LEVEL),
        IXAISP_NAMED(CL_INVALID_GLOBAL_WORK_SIZE),
        IXAISP_NAMED(CL_INVALID_PROPERTY),
        IXAISP_NAMED(CL_INVALID_IMAGE_DESCRIPTOR),
        IXAISP_NAMED(CL_INVALID_COMPILER_OPTIONS),
        IXAISP_NAMED(CL_INVALID_LINKER_OPTIONS),
        IXAISP_NAMED(CL_INVALID_DEVICE_PARTITION_COUNT),
    };
    // The listed codes run from 0 to -19 and from -30 to -68, which makes 20 + 39 = 59. The count
    // catches a line lost from the table.
    ASSERT_EQ(std::size(standard), 59u);
    std::set<cl_int> named;
    for (const auto& entry : standard) {
        EXPECT_STREQ(openClErrorName(entry.first), entry.second);
        named.insert(entry.first);
    }
    // Walks a range wider than the table, so the gap from -20 to -29, positive values and
    // extension codes near -1000 must all give the fallback text.
    for (cl_int code = -1100; code <= 100; ++code) {
        if (named.count(code) == 0) {
            EXPECT_STREQ(openClErrorName(code), "Unknown OpenCL error") << code;
        }
    }
}

} // namespace
