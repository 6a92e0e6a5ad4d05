/*
 * Counts the finished and copied parts of a decode job under its mutex, and keeps a process-wide
 * count of live jobs in an atomic.
 */
#include "CmptoDecodeJob.h"

#include "J2KTicketSection.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <QMutexLocker>

std::atomic<int> CmptoDecodeJob::alive{0};

CmptoDecodeJob::CmptoDecodeJob(const Ticket& ticket, std::shared_ptr<WritableFrame> frame)
    : frame(std::move(frame))
{
    // The parameter of the same name is already moved from, so only this-> reaches the stored
    // frame.
    if (this->frame) {
        this->frame->ticket() = ticket;
    }
    ++alive;
}

CmptoDecodeJob::~CmptoDecodeJob()
{
    --alive;
}

bool CmptoDecodeJob::partDone()
{
    QMutexLocker lock(&mutex);
    ++finishedParts;
    // With partCount 3 the calls give false, false, true.
    return finishedParts == partCount;
}

void CmptoDecodeJob::partCopied()
{
    QMutexLocker lock(&mutex);
    ++copiedParts;
}

int CmptoDecodeJob::copiedCount()
{
    QMutexLocker lock(&mutex);
    return copiedParts;
}

void CmptoDecodeJob::fail(int code, const std::string& message)
{
    if (!frame) {
        return;
    }
    QMutexLocker lock(&mutex);
    frame->ticket().fail(code, message);
}

int CmptoDecodeJob::liveCount()
{
    return alive.load();
}
