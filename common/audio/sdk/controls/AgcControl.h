#pragma once

#include "IAgcControl.h"

#include <atomic>

// Automatic gain mode and level. The mode is set from the client's control thread while the audio
// thread reads it at the start of each block, so it is one atomic integer: a block sees the old or the
// new mode. The level is stored for the client only and set on the processing thread.
class AgcControl : public vrprocessor::IAgcControl
{
public:
    void setMode(int mode) override;
    int mode(int* out) override;
    int setLevel(double level) override;
    int level(double* out) override;

private:
    std::atomic<int> currentMode{1};
    double currentLevel = 1.0;
};
