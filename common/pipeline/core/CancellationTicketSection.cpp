/*
 * Keeps the cancel flag in a shared atomic, which cancel() sets from any thread and
 * failIfCancelled() turns into a failed ticket.
 */
#include "CancellationTicketSection.h"

#include "Ticket.h"

CancellationTicketSection::CancellationTicketSection()
    : cancelled(std::make_shared<std::atomic<bool>>(false))
{
}

std::shared_ptr<TicketSectionBase> CancellationTicketSection::clone() const
{
    // Copies the pointer and not the flag, so original and clone stay cancelled together.
    return std::make_shared<CancellationTicketSection>(*this);
}

void CancellationTicketSection::cancel()
{
    cancelled->store(true);
}

bool CancellationTicketSection::isCancelled() const
{
    return cancelled->load();
}

bool CancellationTicketSection::isCancelled(const Ticket& ticket)
{
    const auto section = ticket.get<CancellationTicketSection>();
    return section && section->isCancelled();
}

bool CancellationTicketSection::failIfCancelled(Ticket& ticket)
{
    // An earlier error text is kept, and the result is false even if the work was cancelled.
    if (!ticket.errorText.empty() || !isCancelled(ticket)) {
        return false;
    }
    ticket.fail(Ticket::Discarded, "cancelled");
    return true;
}
