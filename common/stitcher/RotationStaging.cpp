/*
 * Keeps one device buffer sized for a half-float RGBA image; prepare reuses it while the byte size
 * is unchanged and otherwise replaces it.
 */
#include "RotationStaging.h"

RotationStaging::~RotationStaging()
{
    clear();
}

bool RotationStaging::takes(cl_device_id device, cl_mem source)
{
    cl_device_type type = 0;
    cl_image_format format{};
    return clGetDeviceInfo(device, CL_DEVICE_TYPE, sizeof(type), &type, nullptr) == CL_SUCCESS &&
           (type & CL_DEVICE_TYPE_CPU) != 0 &&
           clGetImageInfo(source, CL_IMAGE_FORMAT, sizeof(format), &format, nullptr) == CL_SUCCESS &&
           format.image_channel_order == CL_RGBA && format.image_channel_data_type == CL_HALF_FLOAT;
}

bool RotationStaging::prepare(cl_context context, int width, int height)
{
    if (width <= 0 || height <= 0) {
        clear();
        return false;
    }
    // Four halves a pixel.
    const size_t wanted = static_cast<size_t>(width) * static_cast<size_t>(height) * 4 * sizeof(cl_half);
    // Only the byte count is compared, so a 200 x 100 source reuses the buffer of a 100 x 200 one:
    // both need 160000 bytes.
    if (buffer != nullptr && bytes == wanted) {
        return true;
    }
    clear();
    cl_int status = CL_SUCCESS;
    buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, wanted, nullptr, &status);
    if (status != CL_SUCCESS || buffer == nullptr) {
        clear();
        return false;
    }
    bytes = wanted;
    return true;
}

void RotationStaging::clear()
{
    if (buffer != nullptr) {
        clReleaseMemObject(buffer);
        buffer = nullptr;
    }
    // bytes goes back to zero with the buffer, so that the two agree about what is held.
    bytes = 0;
}
