/*
 * Keeps three device buffers of rotation results, so that a caller can skip working them out again
 * while nothing they depend on has changed. The caller asks holds first; on false it calls
 * allocate, enqueues the work that fills the buffers, then calls markFilled. Until that last call
 * holds stays false, so fresh buffers are not taken for finished ones.
 */
#include "RotationPositions.h"

#include <cstring>
#include <initializer_list>

namespace {

bool sameGroup(const TileGroup& a, const TileGroup& b)
{
    return a.global[0] == b.global[0] && a.global[1] == b.global[1] && a.local[0] == b.local[0] &&
           a.local[1] == b.local[1] && a.explicitLocal == b.explicitLocal;
}

} // namespace

RotationPositions::~RotationPositions()
{
    clear();
}

bool RotationPositions::holds(const Key& key) const
{
    // The rotation compares by its bits: positions of any other value may differ.
    return filled && key.width == held.width && key.height == held.height && key.sourceWidth == held.sourceWidth &&
           key.sourceHeight == held.sourceHeight &&
           std::memcmp(&key.rotation, &held.rotation, sizeof(RotationQuaternion)) == 0 &&
           sameGroup(key.group, held.group);
}

cl_int RotationPositions::allocate(cl_context context, const Key& key)
{
    clear();
    const size_t pixels = static_cast<size_t>(key.width) * static_cast<size_t>(key.height);
    // One box a work-group: a global size of 64 x 32 in groups of 16 x 8 gives 4 * 4 = 16. The
    // local sizes must not be zero.
    const size_t groups = (key.group.global[0] / key.group.local[0]) * (key.group.global[1] / key.group.local[1]);
    cl_int status = pixels == 0 || groups == 0 ? CL_INVALID_BUFFER_SIZE : CL_SUCCESS;
    cl_int made = CL_SUCCESS;
    if (status == CL_SUCCESS) {
        columns = clCreateBuffer(context, CL_MEM_READ_WRITE, pixels * sizeof(cl_float), nullptr, &made);
        status |= made;
        rows = clCreateBuffer(context, CL_MEM_READ_WRITE, pixels * sizeof(cl_float), nullptr, &made);
        status |= made;
        boxes = clCreateBuffer(context, CL_MEM_READ_WRITE, groups * sizeof(cl_int4), nullptr, &made);
        status |= made;
    }
    if (status != CL_SUCCESS) {
        clear();
        return status;
    }
    held = key;
    return CL_SUCCESS;
}

void RotationPositions::clear()
{
    for (cl_mem* memory : {&columns, &rows, &boxes}) {
        if (*memory != nullptr) {
            clReleaseMemObject(*memory);
            *memory = nullptr;
        }
    }
    // Without this, holds could answer true after a release, since held keeps the old key.
    filled = false;
}
