#pragma once

#include "IChannelControl.h"
#include "IInputControlObserver.h"

#include <vector>

// Gain and mute of a processor's inputs. The master values are its own; per-channel requests go to the
// observer (the processor that owns the channels' DSP state) at once, and are refused with 1 while
// there is none. Not synchronised: used on the processing thread between blocks.
class InputControl : public vrprocessor::IInputChannelControl, public IInputControlObservable
{
public:
    explicit InputControl(int channels);

    int gain(double* out) override;
    int setGain(double gain) override;
    // Without an observer, or for an index outside the channels: 1, nothing written or asked.
    int channelGain(int index, double* out) override;
    int setChannelGain(int index, double gain) override;
    int mute(bool* out) override;
    int setMute(bool mute) override;
    int channelMute(int index, bool* out) override;
    int setChannelMute(int index, bool mute) override;

    void setObserver(IInputControlObserver* observer) override;
    void removeObserver(IInputControlObserver* observer) override;

private:
    bool reaches(int index) const { return observer && index >= 0 && index < static_cast<int>(channelGains.size()); }

    std::vector<double> channelGains;
    std::vector<bool> channelMutes;
    double masterGain = 1.0;
    bool masterMute = false;
    IInputControlObserver* observer = nullptr;
};
