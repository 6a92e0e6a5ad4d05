#pragma once

#include "TicketSectionBase.h"

#include <memory>
#include <string>

// How the temporal noise filter averages this frame with its predecessors. Attached by a ticket producer that steers
// the processing of one frame; the adapters read it and clamp what they need, so the values are taken as they come.
// Shared read-only between copies of a ticket.
class TemporalDenoiserTicketSection : public TicketSectionBase
{
public:
    TemporalDenoiserTicketSection() = default;
    TemporalDenoiserTicketSection(const TemporalDenoiserTicketSection& other) = default;

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "TemporalDenoiserTicketSection"; }

    // filter strength; 0 or less makes the filter a one-frame pass
    float strength = 40.0f;
    // factor from strength to the filter's sigma
    float sigmaScale = 0.25f;
    // number of frames the filter averages
    int frameCount = 10;
};
