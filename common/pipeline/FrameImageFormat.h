#pragma once

#include <CL/cl.h>

class Dimensions;

// The OpenCL image format of an image frame: channel order by channel count, data type by
// sample type, container bits and the unnormalized flag. False when the dimensions name no
// format (channel counts other than 1, 2 and 4 outside the 10-bit packed case, other widths).
bool frameImageFormat(const Dimensions& dimensions, cl_image_format& format);
