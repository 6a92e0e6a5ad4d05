// Entry point of the ISP stage's OpenCL tests: a QCoreApplication for the Qt side, and PoCL's
// kernel cache in a folder of this run, so every run compiles afresh and leaves nothing behind.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "ispstage-pocl-XXXXXX").string();
    const char* cacheDir = mkdtemp(pattern.data());
    if (cacheDir != nullptr) {
        setenv("POCL_CACHE_DIR", cacheDir, 1);
    }
    const int result = RUN_ALL_TESTS();
    if (cacheDir != nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(cacheDir, ignored);
    }
    return result;
}
