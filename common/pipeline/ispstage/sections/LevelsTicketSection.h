#pragma once

#include "TicketSectionBase.h"

#include <memory>
#include <string>

// Raw levels of this frame. Attached by a ticket producer that steers the processing of one frame; the
// adapters read it and clamp what they need, so the values are taken as they come. Shared
// read-only between copies of a ticket.
class LevelsTicketSection : public TicketSectionBase
{
public:
    LevelsTicketSection() = default;
    LevelsTicketSection(const LevelsTicketSection& other) = default;

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "LevelsTicketSection"; }

    // carried with the section, read by no adapter
    float reservedLow = 0.0f;
    // truncated to an integer, selects the calibration's spatial black-level map
    float spatialBlackLevelSelector = 2.0f;
    // carried with the section, read by no adapter
    float reservedHigh = 1023.0f;
    // code values taken off the white level in coding mode 4
    int whiteMargin = 100;
};
