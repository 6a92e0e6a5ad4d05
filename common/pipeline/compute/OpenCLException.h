#pragma once

#include <CL/cl.h>
#include <cstdint>
#include <stdexcept>
#include <string>

// A failed OpenCL call that the application layers cannot handle where it happened: carries the
// call's status and a message naming the call and the status.
class OpenCLException : public std::runtime_error
{
public:
    OpenCLException(int code, const std::string& call);
    int32_t errorCode() const { return code; }

private:
    int32_t code;
};

// Throws OpenCLException(status, call) unless status is CL_SUCCESS.
void checkOpenCLError(cl_int status, const std::string& call);

// The symbolic name of an OpenCL 1.2 status, or "Unrecognized OpenCL error code: <value>".
std::string openCLErrorName(cl_int status);
// The symbolic name of an OpenCL 1.2 error status (-1 to -68), or null for any other value.
const char* openCLStatusName(cl_int status);
