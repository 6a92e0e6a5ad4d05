#pragma once

#include "TicketSectionBase.h"

#include <QString>
#include <memory>
#include <string>

// The colour set-up the live decoder asks for on one camera ticket: a colour temperature that
// overrides the camera's own (-1 = none; 0 counts as set), a custom illuminant, the highlight
// recovery. Filled before the ticket goes on, read-only afterwards and shared between copies.
class ColorMatrixTicketSection : public TicketSectionBase
{
public:
    ColorMatrixTicketSection() = default;
    ColorMatrixTicketSection(const ColorMatrixTicketSection& other) = default;

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "ColorMatrixTicketSection"; }

    int colorTemperature = -1;
    // Empty when there is none.
    QString customIlluminantPath;
    float recoveryValue = 0.0f;
};
