#pragma once

#include <memory>
#include <string>

namespace IxaIsp {

class Ticket;

// Where a caller enters tickets into a pipe; they move on at the next run.
class Source
{
public:
    virtual ~Source();
    virtual std::string getName() const = 0;
    virtual void push(const std::shared_ptr<Ticket>& ticket) = 0;
};

} // namespace IxaIsp
