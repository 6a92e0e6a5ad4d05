#pragma once

#include "core/DirectionTable.h"

#include <cstdint>
#include <memory>
#include <vector>

// Turns a first-order sound field (ACN W, Y, Z, X) against the listener's yaw, pitch and roll, the way
// direction_table_rotate turns source directions. W passes unchanged; the 3 x 3 matrix of the
// first-order channels fades linearly from the previous orientation to the new one over each block
// (from the identity on the first block). Owned by one processor, audio thread only.
struct sh_rotator
{
    int32_t channels; // 1 or 4
    int32_t blockSize;
    std::vector<std::vector<float>> output; // per channel, blockSize samples: the rotated field
    std::vector<std::vector<float>> work;   // per channel, blockSize samples
    std::vector<float> current;             // channels x channels, row-major, identity at creation
    std::vector<float> target;              // channels x channels, row-major
    std::vector<float> fadeIn;
    std::vector<float> fadeOut;
    DirectionTablePtr basis; // the Y, Z and X axes
};

// Leaves out null for an order other than 0 or 1 or a block size below 1.
void sh_rotator_create(sh_rotator** out, int order, int blockSize);
// One block of inputs[channels]; the result is in rotator->output.
void sh_rotator_process(sh_rotator* rotator, const float* const* inputs, float yawDeg, float pitchDeg, float rollDeg);
void sh_rotator_free(sh_rotator* rotator);

struct ShRotatorDeleter
{
    void operator()(sh_rotator* rotator) const { sh_rotator_free(rotator); }
};
using ShRotatorPtr = std::unique_ptr<sh_rotator, ShRotatorDeleter>;
