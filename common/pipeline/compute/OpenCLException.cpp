/*
 * Turns OpenCL status codes into names, messages and exceptions. checkOpenCLError throws on a
 * failure status, and the constructor builds its text through message and openCLErrorName, which
 * falls back to the bare number when openCLStatusName gives null.
 */
#include "OpenCLException.h"

#include "OpenClStatusNames.h"

namespace {

std::string message(int code, const std::string& call)
{
    // Status -5 from clFinish reads "OpenCL call failed: clFinish with code: CL_OUT_OF_RESOURCES
    // (-5)".
    return "OpenCL call failed: " + call + " with code: " + openCLErrorName(code) + " (" + std::to_string(code) + ")";
}

} // namespace

OpenCLException::OpenCLException(int code, const std::string& call)
    : std::runtime_error(message(code, call))
    , code(code)
{
}

void checkOpenCLError(cl_int status, const std::string& call)
{
    if (status != CL_SUCCESS) {
        throw OpenCLException(status, call);
    }
}

std::string openCLErrorName(cl_int status)
{
    const char* name = openCLStatusName(status);
    return name != nullptr ? std::string(name) : "Unrecognized OpenCL error code: " + std::to_string(status);
}

const char* openCLStatusName(cl_int status)
{
    // Success is no error to name here.
    return status != CL_SUCCESS ? openClStandardStatusName(status) : nullptr;
}
