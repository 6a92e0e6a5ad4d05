#pragma once

#include "InputKind.h"
#include "IspTicketSections.h"
#include "Ticket.h"

#include <memory>

// The section a noise filter or the sharpening takes: the live kinds (2, 5, 6) are filtered on the
// defaults when the ticket has none, every other kind only when it carries the section.
template <class S>
std::shared_ptr<const S> filterSection(const Ticket* ticket)
{
    if (ticket == nullptr) {
        return nullptr;
    }
    const InputKind kind = ticket->inputKind;
    const bool live = kind == InputKind::Mov || kind == InputKind::MovPreview || kind == InputKind::MovQuarterPreview;
    return live ? sectionOrDefault<S>(*ticket) : optionalSection<S>(*ticket);
}
