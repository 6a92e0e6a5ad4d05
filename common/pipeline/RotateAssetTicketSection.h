#pragma once

#include "TicketSectionBase.h"

// Marks a clip that was recorded with the camera upside down: its two eye streams are to be
// exchanged. Filled before the ticket goes on; later stages only read it.
class RotateAssetTicketSection : public TicketSectionBase
{
public:
    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "RotateAssetTicketSection"; }

    bool flip = false;
};
