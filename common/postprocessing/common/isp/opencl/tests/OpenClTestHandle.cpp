/*
 * Opens test handles with the context's start-up listing kept out of the test output.
 * openSuiteHandle checks for a platform first and returns null without one, otherwise it opens a
 * handle and then adds the source, which is left unbuilt here.
 */
#include "OpenClTestHandle.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace IxaIspTest {

void OpenClTestHandle::open()
{
    testing::internal::CaptureStdout();
    try {
        context->init();
    } catch (...) {
        // Only one stdout capture may be active, so it ends on this path too.
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::unique_ptr<OpenClTestHandle> openSuiteHandle(const std::string& sourceName, const std::string& source)
{
    if (!hasOpenClPlatform()) {
        return nullptr;
    }
    auto opened = std::make_unique<OpenClTestHandle>();
    opened->open();
    opened->context->addSource(sourceName, source);
    return opened;
}

bool hasOpenClPlatform()
{
    std::vector<cl::Platform> platforms;
    try {
        cl::Platform::get(&platforms);
    } catch (const cl::Error&) {
        return false;
    }
    return !platforms.empty();
}

} // namespace IxaIspTest
