#pragma once

#include "IGainEstimationControl.h"

// Mode of the gain estimation, and the gain the estimating processor writes back after every block;
// both on the processing thread.
class GainEstimationControl : public vrprocessor::IGainEstimationControl
{
public:
    void setMode(int mode) override;
    void mode(int* out) override;
    void gain(double* out) override;
    virtual void setGain(double gain);

private:
    int currentMode = 0;
    double currentGain = 0.0;
};
