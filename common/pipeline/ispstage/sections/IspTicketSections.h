#pragma once

#include "Ticket.h"

#include <memory>

// The two ways the adapters take a ticket section. Nothing in the program attaches the ISP
// sections, so the defaulting form is what lets a frame be processed on the defaults.

// The ticket's section S, or a new default section that is not attached to the ticket.
template <class S>
std::shared_ptr<const S> sectionOrDefault(const Ticket& ticket)
{
    if (std::shared_ptr<S> section = ticket.get<S>()) {
        return section;
    }
    return std::make_shared<const S>();
}

// The ticket's section S, or empty.
template <class S>
std::shared_ptr<const S> optionalSection(const Ticket& ticket)
{
    return ticket.get<S>();
}
