// The kernel cache of test processes: which folder PoCL compiles into, and that a program is compiled
// once per run by real test processes sharing the run's folder while cold-cache processes keep theirs.
#include "TestKernelCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test and puts the old value back after it.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const std::string& value)
        : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            hadOld_ = true;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (hadOld_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "kernel-cache-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Every compiled program and kernel binary in a PoCL cache folder with the time it was written.
// PoCL's own empty temporary files are left out.
std::map<std::string, fs::file_time_type> compiledEntries(const fs::path& folder)
{
    std::map<std::string, fs::file_time_type> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (it->is_regular_file() && (path.extension() == ".so" || path.filename() == "program.bc")) {
            entries[fs::relative(path, folder).string()] = fs::last_write_time(path);
        }
    }
    return entries;
}

// Runs a test executable with one filter; true when it exited with 0.
bool runTestProcess(const std::string& executable, const std::string& filter)
{
    const std::string command = "'" + executable + "' --gtest_filter='" + filter + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const char* const sharedProcessFilter = "KernelRun.CopiesKeepALinearRampWithFactorAndOffsets";
const char* const coldProcessFilter = "Program.KernelsShareOneBuildAndOneObjectPerName";

} // namespace

TEST(TestKernelCache, SharedTakesTheRunsFolderAndColdOneOfItsOwn)
{
    TempFolder run;
    ASSERT_FALSE(run.path().empty());
    const fs::path shared = run.path() / "made-when-asked";
    ScopedEnvironment runCache("IXA_KERNEL_CACHE", shared.string());
    ScopedEnvironment pocl("POCL_CACHE_DIR", "unchanged");

    TestKernelCache sharedCache("shared-test");
    EXPECT_EQ(sharedCache.folder(), shared.string());
    EXPECT_TRUE(fs::is_directory(shared));
    EXPECT_EQ(std::getenv("POCL_CACHE_DIR"), shared.string());

    TestKernelCache coldCache("cold-test", TestKernelCache::Kind::Cold);
    EXPECT_NE(coldCache.folder(), shared.string());
    EXPECT_TRUE(fs::is_directory(coldCache.folder()));
    EXPECT_TRUE(fs::is_empty(coldCache.folder()));
    EXPECT_EQ(std::getenv("POCL_CACHE_DIR"), coldCache.folder());
}

TEST(TestKernelCache, WithoutARunFolderSharedIsAFreshFolderToo)
{
    ScopedEnvironment runCache("IXA_KERNEL_CACHE", "");
    TestKernelCache first("fresh-test");
    TestKernelCache second("fresh-test");
    ASSERT_FALSE(first.folder().empty());
    EXPECT_NE(first.folder(), second.folder());
    EXPECT_TRUE(fs::is_empty(first.folder()));
}

TEST(TestKernelCache, TwoTestProcessesOfTheRunCompileTheProgramOnce)
{
    TempFolder run;
    ASSERT_FALSE(run.path().empty());
    ScopedEnvironment runCache("IXA_KERNEL_CACHE", run.path().string());

    ASSERT_TRUE(runTestProcess(SHARED_CACHE_TEST_PROCESS, sharedProcessFilter));
    const auto afterFirst = compiledEntries(run.path());
    if (afterFirst.empty()) {
        GTEST_SKIP() << "The OpenCL device here keeps no kernel cache folder (not PoCL?)";
    }
    // The stitcher's kernels set builds two programs: its own and the pair flow's solver.
    EXPECT_EQ(std::count_if(afterFirst.begin(), afterFirst.end(),
                            [](const auto& entry) { return entry.first.find("program.bc") != std::string::npos; }),
              2);

    ASSERT_TRUE(runTestProcess(SHARED_CACHE_TEST_PROCESS, sharedProcessFilter));
    EXPECT_EQ(compiledEntries(run.path()), afterFirst) << "the second process compiled again";
}

TEST(TestKernelCache, ColdTestProcessesLeaveTheRunsFolderAlone)
{
    TempFolder run;
    ASSERT_FALSE(run.path().empty());
    ScopedEnvironment runCache("IXA_KERNEL_CACHE", run.path().string());

    ASSERT_TRUE(runTestProcess(COLD_CACHE_TEST_PROCESS, coldProcessFilter));
    ASSERT_TRUE(runTestProcess(COLD_CACHE_TEST_PROCESS, coldProcessFilter));
    EXPECT_TRUE(compiledEntries(run.path()).empty());
}
