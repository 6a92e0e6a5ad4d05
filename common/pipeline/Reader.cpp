/*
 * Runs the ticket loop of a pipe's first stage. run registers with the output pool, passes each
 * ticket to handleTicket until the queue ends or a result says stop, then calls finish and signs
 * off from the pool. Derived readers supply handleTicket or read, since the defaults here return
 * an error that ends the loop.
 */
#include "Reader.h"

#include "Dimensions.h"
#include "Ticket.h"

#include "ErrorMessage.h"
#include "FramePool.h"
#include "WritableFrame.h"

#include <QCoreApplication>
#include <cstdint>
#include <iostream>

Reader::Reader()
    : ThreadBase("Reader")
{
}

Reader::~Reader() = default;

void Reader::onStart()
{
    PipeHead::reset();
}

void Reader::onStop()
{
    // Qualified because plain stop names ThreadBase's here, through the using declaration in the
    // class.
    PipeHead::stop();
}

void Reader::clearTickets()
{
    PipeHead::clear();
}

ReadResult Reader::read(Ticket& ticket, std::shared_ptr<WritableFrame> frame)
{
    Q_UNUSED(ticket);
    frame.reset();
    return toResult(
        ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO, QCoreApplication::translate("Reader", "internal error"))
            .warning());
}

ReadResult Reader::handleTicket(Ticket& ticket)
{
    Q_UNUSED(ticket);
    return toResult(
        ErrorMessage(__FILE__, __LINE__, Q_FUNC_INFO, QCoreApplication::translate("Reader", "internal error"))
            .warning());
}

void Reader::finish() {}

bool Reader::deliverFrame(const Ticket& ticket, const std::shared_ptr<WritableFrame>& frame)
{
    // The ticket must be in place before writeDone, which lets consumers have the frame.
    frame->ticket() = ticket;
    return frame->writeDone(true);
}

Dimensions Reader::outputDimensions() const
{
    return outputPool ? outputPool->frameDimensions() : Dimensions();
}

void Reader::setTimecode(Ticket& ticket, int frameIndex, FrameRate rate)
{
    // The rate comes from the clip; without frames or seconds there is no time to compute.
    if (rate.first <= 0 || rate.second <= 0) {
        return;
    }
    const int64_t frames = rate.first;
    const int64_t seconds = rate.second;
    // Whole seconds come first, then the frames left over. At 25/1, frame 90110 gives s = 3604 and
    // 90110 - 3604 * 25 = 10, stored as 1, 0, 4, 10. The 64-bit products keep long clips from
    // overflowing.
    const int64_t s = int64_t(frameIndex) * seconds / frames;
    const int64_t frameInSecond = int64_t(frameIndex) - s * frames / seconds;
    ticket.timecode[0] = static_cast<uint8_t>(s / 3600);
    ticket.timecode[1] = static_cast<uint8_t>((s / 60) % 60);
    ticket.timecode[2] = static_cast<uint8_t>(s % 60);
    ticket.timecode[3] = static_cast<uint8_t>(frameInSecond);
}

ReadResult Reader::toResult(const QString& error)
{
    // Results made here always stop the loop, even with an empty error.
    return ReadResult{error, false};
}

void Reader::run()
{
    if (registerWithOutputPool && outputPool) {
        outputPool->addWriter(this);
    }
    Ticket ticket;
    while (nextTicket(ticket, waitForTickets == 1)) {
        if (verbosity >= 3) {
            std::cout << "Reader: " << ticket;
            if (outputPool) {
                std::cout << ", using " << outputPool->name();
            }
            std::cout << std::endl;
        }
        if (!handleTicket(ticket).proceed) {
            break;
        }
    }
    if (verbosity >= 3) {
        std::cout << "Reader: no more tickets" << std::endl;
    }
    // finish comes before writesCompleted, so the reader is still registered as a writer while it
    // runs.
    finish();
    if (registerWithOutputPool && outputPool) {
        outputPool->writesCompleted(this);
    }
}
