/*
 * Answers master gain and mute from its own fields and forwards per-channel requests to the
 * attached observer. The per-channel arrays mirror the last value exchanged with the observer, and
 * their size sets the valid index range. Master values are only stored here and are not passed on
 * to the observer.
 */
#include "InputControl.h"

#include <algorithm>

// A negative count is clamped to 0, which leaves no valid index, so each per-channel call returns
// 1.
InputControl::InputControl(int channels)
    : channelGains(static_cast<size_t>(std::max(channels, 0)), 1.0)
    , channelMutes(static_cast<size_t>(std::max(channels, 0)), false)
{
}

int InputControl::gain(double* out)
{
    *out = masterGain;
    return 0;
}

int InputControl::setGain(double gain)
{
    masterGain = gain;
    return 0;
}

int InputControl::channelGain(int index, double* out)
{
    if (!reaches(index)) {
        return 1;
    }
    double answer = 0.0;
    // The observer's value wins over the stored one, which is refreshed from it; if the observer
    // writes nothing, the result is 0.0.
    observer->channelGain(index, &answer);
    channelGains[static_cast<size_t>(index)] = answer;
    *out = answer;
    return 0;
}

int InputControl::setChannelGain(int index, double gain)
{
    if (!reaches(index)) {
        return 1;
    }
    observer->setChannelGain(index, gain);
    channelGains[static_cast<size_t>(index)] = gain;
    return 0;
}

int InputControl::mute(bool* out)
{
    *out = masterMute;
    return 0;
}

int InputControl::setMute(bool mute)
{
    masterMute = mute;
    return 0;
}

int InputControl::channelMute(int index, bool* out)
{
    if (!reaches(index)) {
        return 1;
    }
    bool answer = false;
    observer->channelMute(index, &answer);
    channelMutes[static_cast<size_t>(index)] = answer;
    *out = channelMutes[static_cast<size_t>(index)];
    return 0;
}

int InputControl::setChannelMute(int index, bool mute)
{
    if (!reaches(index)) {
        return 1;
    }
    observer->setChannelMute(index, mute);
    channelMutes[static_cast<size_t>(index)] = mute;
    return 0;
}

void InputControl::setObserver(IInputControlObserver* newObserver)
{
    observer = newObserver;
}

void InputControl::removeObserver(IInputControlObserver* oldObserver)
{
    // A former observer that detaches late, after another has taken over, must not disconnect its
    // successor.
    if (observer == oldObserver) {
        observer = nullptr;
    }
}
