/*
 * Holds the mode and latest gain as plain values; the gain reads 0.0 until setGain is first
 * called.
 */
#include "GainEstimationControl.h"

void GainEstimationControl::setMode(int mode)
{
    currentMode = mode;
}

void GainEstimationControl::mode(int* out)
{
    *out = currentMode;
}

void GainEstimationControl::gain(double* out)
{
    *out = currentGain;
}

void GainEstimationControl::setGain(double gain)
{
    currentGain = gain;
}
