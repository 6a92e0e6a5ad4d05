/*
 * Groups tickets by frame id until a frame holds one for each registered pin, then serves that
 * frame's tickets to its reader. Pins go in first through addPin, since add refuses a pin it does
 * not know. After that findComplete reports a ready frame without changing anything, select makes
 * it current, get reads from it, and release drops it with its tickets.
 */
#include "InputContainerImpl.h"

#include "Exception.h"
#include "Ticket.h"

namespace IxaIsp {

// The class declares frames before current, so the map already exists when its end() is taken
// here.
InputContainerImpl::InputContainerImpl()
    : current(frames.end())
{
}

InputContainerImpl::~InputContainerImpl() = default;

std::shared_ptr<Ticket> InputContainerImpl::get(const std::string& pin)
{
    if (!hasCurrent) {
        throw Exceptions::InvalidState("No frame selected");
    }
    auto found = current->second.find(pin);
    if (found == current->second.end()) {
        throw Exceptions::NotFound();
    }
    return found->second;
}

void InputContainerImpl::addPin(const std::string& pin)
{
    pins.insert(pin);
}

void InputContainerImpl::add(const std::shared_ptr<Ticket>& ticket, const std::string& pin)
{
    if (pins.count(pin) == 0) {
        throw Exceptions::NotFound();
    }
    if (!ticket) {
        throw Exceptions::InvalidArg("Empty ticket on pin %s", pin.c_str());
    }
    Frame& frame = frames[ticket->getId()];
    if (frame.count(pin) != 0) {
        throw Exceptions::InternalError("Same frame id arrived multiple times");
    }
    frame.emplace(pin, ticket);
}

bool InputContainerImpl::findComplete(uint64_t& frameId)
{
    // The map runs in ascending id, so the lowest complete frame wins: with pins a and b, frame 7
    // holding only a is passed over for frame 8 holding both.
    for (const auto& frame : frames) {
        bool complete = true;
        for (const std::string& pin : pins) {
            if (frame.second.count(pin) == 0) {
                complete = false;
                break;
            }
        }
        if (complete) {
            frameId = frame.first;
            return true;
        }
    }
    return false;
}

void InputContainerImpl::select(uint64_t frameId)
{
    auto found = frames.find(frameId);
    if (found == frames.end()) {
        throw Exceptions::NotFound();
    }
    current = found;
    currentId = frameId;
    hasCurrent = true;
}

void InputContainerImpl::release()
{
    if (!hasCurrent) {
        return;
    }
    // Erasing end() is undefined, which is why the hasCurrent test must come first.
    frames.erase(current);
    current = frames.end();
    currentId = 0;
    hasCurrent = false;
}

} // namespace IxaIsp
