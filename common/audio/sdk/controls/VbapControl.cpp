/*
 * Range-checked store for one smoothing value, 0 until an accepted one is set.
 */
#include "VbapControl.h"

int VbapControl::setSmoothing(double smoothing)
{
    // NaN fails both comparisons, so the negation refuses it.
    if (!(smoothing >= 0.0 && smoothing <= 1.0)) {
        return 1;
    }
    value = smoothing;
    return 0;
}

int VbapControl::smoothing(double* out)
{
    *out = value;
    return 0;
}
