#pragma once

#include <cstdint>

namespace IxaIsp {

// The standard macro name of an OpenCL 1.2 status code ("CL_OUT_OF_RESOURCES"); "Unknown OpenCL
// error" for every other code, vendor codes and positive values included.
const char* openClErrorName(int32_t code);

} // namespace IxaIsp
