#pragma once

#include "ThreadBase.h"

#include <memory>
#include <string>

class FramePool;
class ReadableFrame;
class Ticket;
class WritableFrame;

// The middle stage of a pipe: renders the ready frames of inputPool, in the pool's order, into
// free frames of outputPool, passing each ticket on and failed tickets (and those whose work has
// been called off) through unrendered. The pools are set by the owner before start; init, loop,
// renderFrame and finish run on the renderer's thread. The pools carry their own locks.
class FramePoolRenderer : public ThreadBase
{
public:
    explicit FramePoolRenderer(const std::string& name);
    ~FramePoolRenderer() override;

    // Registers the renderer as a writer of its output pool.
    void onStart() override;

    // Prepares the renderer on its own thread; false ends the run before the loop.
    virtual bool init();
    // Handles one input frame; false ends the run.
    virtual bool loop();
    // Whether the frame of this ticket is rendered into an output frame when there is an output
    // pool; otherwise renderFrame gets none. Every frame is, unless a stage says otherwise.
    virtual bool takesOutputFrame(const Ticket& ticket) const;
    // Renders input into output (null without an output pool) and must eventually release both;
    // false ends the run.
    virtual bool renderFrame(std::shared_ptr<ReadableFrame> input, std::shared_ptr<WritableFrame> output);
    // Called once after the loop.
    virtual void finish();

    std::shared_ptr<FramePool> inputPool;
    std::shared_ptr<FramePool> outputPool;

protected:
    void run() override;
};
