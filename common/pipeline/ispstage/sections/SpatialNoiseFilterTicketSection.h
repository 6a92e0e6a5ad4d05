#pragma once

#include "TicketSectionBase.h"

#include <memory>
#include <string>

// How strongly the spatial noise filter smooths this frame. Attached by a ticket producer that steers the processing of
// one frame; the adapters read it and clamp what they need, so the values are taken as they come. Shared read-only
// between copies of a ticket.
class SpatialNoiseFilterTicketSection : public TicketSectionBase
{
public:
    SpatialNoiseFilterTicketSection() = default;
    SpatialNoiseFilterTicketSection(const SpatialNoiseFilterTicketSection& other) = default;

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "SpatialNoiseFilterTicketSection"; }

    // filter strength in percent; the adapter clamps it to 0..100 and switches the filter off at or below 0.001
    float strength = 20.0f;
};
