#pragma once

#include <memory>
#include <string>

namespace IxaIsp {

class Ticket;

// Where an algorithm puts its results, by pin.
class OutputContainer
{
public:
    virtual ~OutputContainer();
    virtual void add(const std::string& pin, const std::shared_ptr<Ticket>& ticket) = 0;
};

} // namespace IxaIsp
