#pragma once

#include "Dimensions.h"
#include "PipeHead.h"
#include "ReadResult.h"
#include "ThreadBase.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <utility>

class FramePool;
class WritableFrame;

// The stage at the head of a pipe: tickets are pushed to the reader itself (it is the pipe's
// PipeHead, whose own lock guards the queue) and its loop turns each into a frame of outputPool.
// The members are set by the owner before start; the loop and read run on the reader's thread.
class Reader : public ThreadBase, public PipeHead
{
public:
    // A frame rate: frames per seconds.
    using FrameRate = std::pair<int32_t, int32_t>;

    Reader();
    ~Reader() override;

    // The stage's stop, which the owner calls; the head's own stop is reached through onStop.
    using ThreadBase::stop;

    // Numbering begins anew with each start; stop wakes a loop waiting for tickets.
    void onStart() override;
    void onStop() override;

    // Drops every queued ticket without failing it and stops the head.
    virtual void clearTickets();
    // Fills the free frame for the ticket; the default is an internal error.
    virtual ReadResult read(Ticket& ticket, std::shared_ptr<WritableFrame> frame);
    // What the loop does with one ticket; the default is an internal error.
    virtual ReadResult handleTicket(Ticket& ticket);
    // Called once after the loop.
    virtual void finish();

    // The ticket goes into the frame and the frame on to its consumers.
    static bool deliverFrame(const Ticket& ticket, const std::shared_ptr<WritableFrame>& frame);
    Dimensions outputDimensions() const;
    // Stores hours, minutes, seconds and frame of frameIndex at rate in the ticket's timecode;
    // a rate without frames or seconds leaves the timecode as it is.
    static void setTimecode(Ticket& ticket, int frameIndex, FrameRate rate);
    static ReadResult toResult(const QString& error);

    // 1: the loop waits for tickets; otherwise it ends when the queue is empty.
    int waitForTickets = 0;
    std::shared_ptr<FramePool> outputPool;
    // The clip selector clears it: it registers with each of its pools itself.
    bool registerWithOutputPool = true;

protected:
    void run() override;
};
