#pragma once

#include "LensModel.h"
#include "TileGroup.h"

#include <CL/cl.h>

// The source positions and group boxes of a panorama rotation (the kernel
// rotatedSphericalPositions), kept on the device while the sizes, the rotation and the work-group
// shape stay the same: a rotation is applied to every frame alike, and working the positions out
// was a third of each frame's rotation. Owned by one Kernels, used only by the thread that drives it.
class RotationPositions
{
public:
    // What the positions depend on.
    struct Key
    {
        int width = 0;
        int height = 0;
        int sourceWidth = 0;
        int sourceHeight = 0;
        RotationQuaternion rotation{};
        TileGroup group;
    };

    RotationPositions() = default;
    ~RotationPositions();
    RotationPositions(const RotationPositions&) = delete;
    RotationPositions& operator=(const RotationPositions&) = delete;

    // True when the buffers hold the positions of key.
    bool holds(const Key& key) const;
    // Buffers for key's positions, still to be worked out; the former ones go (the driver keeps
    // them while queued work reads them). Returns the allocation status; on failure none are held.
    cl_int allocate(cl_context context, const Key& key);
    // After the positions of the allocated key were enqueued.
    void markFilled() { filled = true; }
    void clear();

    cl_mem columns = nullptr;
    cl_mem rows = nullptr;
    cl_mem boxes = nullptr;

private:
    Key held;
    bool filled = false;
};
