#pragma once

#include "TicketSectionBase.h"

#include <memory>
#include <string>

// How the lens-shading gain map of this frame is made and placed. Attached by a ticket producer that steers the
// processing of one frame; the adapters read it and clamp what they need, so the values are taken as they come. Shared
// read-only between copies of a ticket.
class GainMapTicketSection : public TicketSectionBase
{
public:
    GainMapTicketSection() = default;
    GainMapTicketSection(const GainMapTicketSection& other) = default;

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "GainMapTicketSection"; }

    // percent of the spectral colour-shading map in the gain map (below 10 radial only, above 90 colour shading only)
    float colorShadingShare = 100.0f;
    // percent by which the map is shifted towards the sensor's optical centre
    float centerShiftStrength = 100.0f;
    // extra gain ramp across the columns: 1 + value at the first, 1 - value at the last, never below 1
    float horizontalRamp = 0.0f;
    // the same across the rows
    float verticalRamp = 0.0f;
    // extra horizontal shift of the map, in map-normalised units
    float offsetX = 0.0f;
    // extra vertical shift of the map
    float offsetY = 0.0f;
};
