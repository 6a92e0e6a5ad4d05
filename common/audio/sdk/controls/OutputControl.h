#pragma once

#include "IChannelControl.h"

#include <vector>

// Gain and mute of a processor's output, master and per channel; read by the processor at the start of
// each block. Not synchronised: the client sets it on the processing thread between blocks.
class OutputControl : public vrprocessor::IOutputChannelControl
{
public:
    explicit OutputControl(int channels);

    int gain(double* out) override;
    int setGain(double gain) override;
    // An index outside the channels returns 1 and writes nothing.
    int channelGain(int index, double* out) override;
    int setChannelGain(int index, double gain) override;
    int mute(bool* out) override;
    int setMute(bool mute) override;
    int channelMute(int index, bool* out) override;
    int setChannelMute(int index, bool mute) override;

private:
    bool holds(int index) const { return index >= 0 && index < static_cast<int>(channelGains.size()); }

    std::vector<double> channelGains;
    std::vector<bool> channelMutes;
    double masterGain = 1.0;
    bool masterMute = false;
};
