#pragma once

#include "TicketSectionBase.h"

#include <atomic>
#include <memory>
#include <string>

class Ticket;

// Lets whoever submitted a piece of work (the tickets that share the section) call it off while
// it is on its way. Any thread may cancel; each stage looks at the flag when it takes a ticket's
// frame, on its own thread, and passes the ticket on failed instead of working on it, so that
// nothing waiting in the pipe is touched from outside. Work a stage has already begun completes.
// Clones follow the same flag: a copy of the work is called off with it.
class CancellationTicketSection : public TicketSectionBase
{
public:
    CancellationTicketSection();

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "CancellationTicketSection"; }

    void cancel();
    bool isCancelled() const;

    // Whether the ticket's work has been called off.
    static bool isCancelled(const Ticket& ticket);
    // On the thread that holds the ticket: fails it as discarded when its work has been called off
    // and it has not failed already; true when it did.
    static bool failIfCancelled(Ticket& ticket);

private:
    std::shared_ptr<std::atomic<bool>> cancelled;
};
