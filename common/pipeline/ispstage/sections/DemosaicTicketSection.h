#pragma once

#include "TicketSectionBase.h"

#include <memory>
#include <string>

// The demosaic's low-pass strengths for this frame. Attached by a ticket producer that steers the processing of one
// frame; the adapters read it and clamp what they need, so the values are taken as they come. Shared read-only between
// copies of a ticket.
class DemosaicTicketSection : public TicketSectionBase
{
public:
    DemosaicTicketSection() = default;
    DemosaicTicketSection(const DemosaicTicketSection& other) = default;

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "DemosaicTicketSection"; }

    // chroma low-pass strength; the algorithm gets it divided by 200
    float chromaLowPassStrength = 100.0f;
    // luma low-pass strength in percent
    float lumaLowPassStrength = 80.0f;
};
