#pragma once

class AgcControl;
class ListenerControl;
class OutputControl;

// What a listener-turned renderer reads from its controls once at the start of every block: the output
// gain and mute, the listener's yaw, pitch and roll in degrees, and the automatic gain control's mode as
// the client set it. Read on the thread that calls process; the mode is the one value set from another
// thread (the control keeps it atomic).
struct RendererControlValues
{
    double gain = 1.0;
    bool mute = false;
    double yaw = 0.0;
    double pitch = 0.0;
    double roll = 0.0;
    int agcMode = 0;

    static RendererControlValues read(OutputControl& output, ListenerControl& listener, AgcControl& agc);
};
