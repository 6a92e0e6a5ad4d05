/*
 * Looks up a status code's name and substitutes a fixed text for null.
 */
#include "OpenClErrorName.h"

#include "OpenClStatusNames.h"

namespace IxaIsp {

const char* openClErrorName(int32_t code)
{
    const char* name = openClStandardStatusName(code);
    return name != nullptr ? name : "Unknown OpenCL error";
}

} // namespace IxaIsp
