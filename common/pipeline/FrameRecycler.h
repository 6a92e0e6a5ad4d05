#pragma once

#include <memory>

class Frame;

// What a frame calls on the pool that lent it out, when its producer or its consumer is done.
// The pool implements it under its own lock; the frame holds no lock while calling.
class FrameRecycler
{
public:
    virtual void frameReady(std::shared_ptr<Frame> frame) = 0;
    virtual void frameDone(std::shared_ptr<Frame> frame) = 0;

protected:
    ~FrameRecycler() = default;
};
