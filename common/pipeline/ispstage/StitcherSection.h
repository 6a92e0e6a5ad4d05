#pragma once

class Ticket;

// The stitcher's ticket section belongs to a layer above the ISP stages, so they know it by its
// name only. A frame carrying it is a stitched frame: never history, always given an output frame.
extern const char* const StitcherSectionName;

bool carriesStitcherSection(const Ticket& ticket);
