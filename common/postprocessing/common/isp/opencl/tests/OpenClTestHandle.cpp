#include "OpenClTestHandle.h"

#include <vector>

namespace IxaIspTest {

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
