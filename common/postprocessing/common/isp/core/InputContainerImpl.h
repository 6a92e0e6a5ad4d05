#pragma once

#include "InputContainer.h"

#include <cstdint>
#include <map>
#include <set>

namespace IxaIsp {

// Gathers the tickets of one stage's input pins by frame id. No lock: used inside the pipe's run.
class InputContainerImpl : public InputContainer
{
public:
    InputContainerImpl();
    ~InputContainerImpl() override;

    std::shared_ptr<Ticket> get(const std::string& pin) override;
    virtual void addPin(const std::string& pin);
    virtual void add(const std::shared_ptr<Ticket>& ticket, const std::string& pin);
    virtual bool findComplete(uint64_t& frameId);
    virtual void select(uint64_t frameId);
    virtual void release();

private:
    using Frame = std::map<std::string, std::shared_ptr<Ticket>>;
    using Frames = std::map<uint64_t, Frame>;

    Frames frames;
    Frames::iterator current;
    bool hasCurrent = false;
    uint64_t currentId = 0;
    std::set<std::string> pins;
};

} // namespace IxaIsp
