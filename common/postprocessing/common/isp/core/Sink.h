#pragma once

#include <memory>
#include <string>
#include <vector>

namespace IxaIsp {

class Ticket;

using TicketList = std::vector<std::shared_ptr<Ticket>>;

// Where a caller collects the tickets a pipe has finished.
class Sink
{
public:
    virtual ~Sink();
    virtual std::string getName() const = 0;
    virtual std::shared_ptr<TicketList> takeTickets() = 0;
    virtual void setAsync(bool async) = 0;
    virtual void waitPending() = 0;
};

} // namespace IxaIsp
