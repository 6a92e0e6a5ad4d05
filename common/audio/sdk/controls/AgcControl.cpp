/*
 * Keeps the gain mode and level exactly as given, with no range check, so the int results are
 * always 0.
 */
#include "AgcControl.h"

void AgcControl::setMode(int mode)
{
    currentMode.store(mode, std::memory_order_relaxed);
}

int AgcControl::mode(int* out)
{
    *out = currentMode.load(std::memory_order_relaxed);
    return 0;
}

int AgcControl::setLevel(double level)
{
    currentLevel = level;
    return 0;
}

int AgcControl::level(double* out)
{
    *out = currentLevel;
    return 0;
}
