#pragma once

#include <memory>
#include <string>

// Base of the typed data blocks a ticket carries. Copies of a ticket share their sections: the
// stage that creates a section fills it before handing the ticket on, later stages only read it.
// Every concrete section also has a static staticName() equal to name(), which Ticket::has and
// Ticket::get look it up by.
class TicketSectionBase : public std::enable_shared_from_this<TicketSectionBase>
{
public:
    // A new copy of the section, owned by the caller.
    virtual std::shared_ptr<TicketSectionBase> clone() const = 0;
    virtual std::string name() const = 0;
    virtual ~TicketSectionBase();
};
