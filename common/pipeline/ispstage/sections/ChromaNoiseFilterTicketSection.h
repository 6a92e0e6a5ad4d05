#pragma once

#include "TicketSectionBase.h"

#include <memory>
#include <string>

// How strongly the chroma noise filter smooths this frame. Attached by a ticket producer that steers the processing of
// one frame; the adapters read it and clamp what they need, so the values are taken as they come. Shared read-only
// between copies of a ticket.
class ChromaNoiseFilterTicketSection : public TicketSectionBase
{
public:
    ChromaNoiseFilterTicketSection() = default;
    ChromaNoiseFilterTicketSection(const ChromaNoiseFilterTicketSection& other) = default;

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "ChromaNoiseFilterTicketSection"; }

    // filter strength in percent; the adapter clamps it to 0..100 and switches the filter off at or below 0.01
    float strength = 40.0f;
    // filter half-size; the adapter takes the smallest window of 3, 5, 7, 9 that covers 2 x radius + 1
    int radius = 1;
};
