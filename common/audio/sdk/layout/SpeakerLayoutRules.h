#pragma once

class BaseProcessor;
class SpeakerLayout;
struct ProcessingConfig;

// The layout a loudspeaker processor is configured with, checked: 0 valid; 1 the layout's size is not
// `outputs`, or there is no layout and `outputs` has no preset; 9 more than maxLfe low-frequency
// channels; 2 to 8 the geometry faults of the loudspeakers (low-frequency channels left out): 2 fewer
// than two, 3 27 or more, 4 horizontal coverage, 5 an elevation in (0, 20) degrees, 6 one in (-20, 0),
// 7 a pair off the horizon or in the wrong order, 8 two closer than about 10 degrees.
int validateSpeakerLayout(const ProcessingConfig& config, int maxLfe);

// The loudspeakers the processor renders: the preset for `outputs` without a layout, else the layout's
// channels without the low-frequency ones, in order. The processor's lfeChannel becomes the index of
// the last low-frequency channel, -1 without one.
void prepareSpeakerLayout(BaseProcessor& processor, SpeakerLayout& out, const ProcessingConfig& config);

// Only the low-frequency channel of the layout into the processor's lfeChannel; returns it.
int findLfeChannel(BaseProcessor& processor, const ProcessingConfig& config);
