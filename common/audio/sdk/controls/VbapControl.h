#pragma once

#include "IVbapControl.h"

// Smoothing of the VBAP gains; a plain store read once per block on the processing thread.
class VbapControl : public vrprocessor::IVbapControl
{
public:
    // Refuses anything outside [0, 1] (NaN too) with 1 and keeps the value it had.
    int setSmoothing(double smoothing) override;
    int smoothing(double* out) override;

private:
    double value = 0.0;
};
