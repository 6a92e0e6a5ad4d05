/*
 * Takes one snapshot of the output, listener and gain-control settings, so that a whole block is
 * rendered with a single set of values.
 */
#include "RendererControlValues.h"

#include "controls/AgcControl.h"
#include "controls/ListenerControl.h"
#include "controls/OutputControl.h"

RendererControlValues RendererControlValues::read(OutputControl& output, ListenerControl& listener, AgcControl& agc)
{
    RendererControlValues values;
    output.gain(&values.gain);
    output.mute(&values.mute);
    listener.yaw(&values.yaw);
    listener.pitch(&values.pitch);
    listener.roll(&values.roll);
    agc.mode(&values.agcMode);
    return values;
}
