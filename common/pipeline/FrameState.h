#pragma once

#include <cstdint>

// Where a frame is in its pool's cycle.
enum FrameState : int32_t
{
    Free = 0,
    Writing = 1,
    Ready = 2,
    Retained = 3,
};
