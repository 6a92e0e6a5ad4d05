#pragma once

#include "TicketSectionBase.h"

#include <array>
#include <memory>
#include <string>

// One set of tone-curve adjustments, per colour channel red, green, blue.
struct GammaLevels
{
    // The normalised input is raised to 1 / gamma before the transfer function.
    std::array<float, 3> gamma{{1.0f, 1.0f, 1.0f}};
    std::array<float, 3> black{{0.0f, 0.0f, 0.0f}};
    std::array<float, 3> white{{0.0f, 0.0f, 0.0f}};
};

// The tone curves of this frame: the transfer functions and ranges of the gamma and inverse
// gamma lookups, an adjustment common to all sensors and one per sensor. Attached by a ticket
// producer; taken as it comes (the gamma cache copes with any value). Shared read-only.
class GammaTicketSection : public TicketSectionBase
{
public:
    static constexpr int sensorCount = 8;

    GammaTicketSection() = default;
    GammaTicketSection(const GammaTicketSection& other) = default;

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "GammaTicketSection"; }

    // Transfer function the inverse gamma removes: 0 linear (which switches it off), 1 sRGB, 2 BT.709.
    int inverseStandard = 2;
    // Transfer function the gamma applies, same codes.
    int standard = 2;
    // Signal ranges of the two lookups: 0 full, 1 limited (video).
    int inverseRange = 0;
    int range = 0;
    GammaLevels levels;
    // Indexed by the ticket's camera index.
    std::array<GammaLevels, sensorCount> sensorLevels{};
};
