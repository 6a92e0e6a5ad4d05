#pragma once

#include "TicketSectionBase.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <memory>

// One camera's code-stream parts (colour planes), ready for the JPEG 2000 decoder. Filled by the
// stage that decodes the frame before the ticket goes on; copies share the part buffers and
// later stages only read them.
class J2KTicketSection : public TicketSectionBase
{
public:
    explicit J2KTicketSection(int32_t partCount = 4);

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "J2KTicketSection"; }

    // A buffer may be longer than its part: consumers use partSizes.
    std::array<std::shared_ptr<QByteArray>, 4> parts;
    std::array<int64_t, 4> partSizes{{0, 0, 0, 0}};
    int32_t partCount = 4;
};
