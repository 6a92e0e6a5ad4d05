#pragma once

#include <memory>
#include <string>

namespace IxaIsp {

class Ticket;

// The inputs of the selected frame, by pin.
class InputContainer
{
public:
    virtual ~InputContainer();
    virtual std::shared_ptr<Ticket> get(const std::string& pin) = 0;
};

} // namespace IxaIsp
