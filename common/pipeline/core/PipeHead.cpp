/*
 * Moves tickets through two stages: whole batches wait in batchQueue, and when the taker finds no
 * released ticket, the oldest batch is numbered and spilled into readyQueue, from which single
 * tickets leave. Numbers are given at release, so a batch dropped while queued leaves no gap in
 * the sequence. A push applies its policy first and the generation check second, and either step
 * can fail and drop queued batches. The queued counters cover batchQueue alone, so code that takes
 * a batch out must uncount it or zero them.
 */
#include "PipeHead.h"

#include <QMutexLocker>

namespace {

const char kDiscarded[] = "discarded in PipeHead";
const char kOldGeneration[] = "discarded in PipeHead because of old pts generation";

void failAll(std::vector<Ticket>& batch, const char* message)
{
    for (Ticket& ticket : batch) {
        ticket.fail(Ticket::Discarded, message);
    }
}

} // namespace

PipeHead::~PipeHead() = default;

void PipeHead::pushTickets(std::vector<Ticket> batch, int policy, bool direct)
{
    if (batch.empty()) {
        return;
    }
    QMutexLocker locker(&mutex);
    // Runs before the generation check, so even a batch that is then refused as too old empties
    // the queue.
    if (policy == ReplaceQueued || policy == ReplaceAll) {
        while (!batchQueue.empty()) {
            discardFrontBatch(true);
        }
    }
    if (policy == ReplaceAll) {
        for (Ticket& ticket : readyQueue) {
            ticket.fail(Ticket::Discarded, kDiscarded);
        }
    }
    if (!direct) {
        // Normal tickets alone are compared with the limit, but whole batches go. With limit 4 and
        // three queued batches of 2, 6 > 4 drops one, 4 > 4 stops, and the new batch brings the
        // count to 6.
        if (policy == Bounded) {
            // Applied before the new batch goes in, so the queue may exceed the limit by one batch.
            while (limit >= 0 && queuedNormal > limit && !batchQueue.empty()) {
                discardFrontBatch(true);
            }
        }
        addBatch(batch);
        return;
    }
    // A direct batch lands behind the tickets already released but ahead of every queued batch,
    // and so takes lower numbers than those will get.
    if (acceptGeneration(batch)) {
        enqueueBatch(batch);
        condition.wakeAll();
    }
}

bool PipeHead::nextTicket(Ticket& ticket, bool wait)
{
    QMutexLocker locker(&mutex);
    if (stopped && wait) {
        return false;
    }
    if (readyQueue.empty()) {
        if (batchQueue.empty()) {
            if (!wait) {
                return false;
            }
            // A ticket that arrives together with stop may still be taken.
            while (readyQueue.empty() && batchQueue.empty()) {
                if (stopped) {
                    return false;
                }
                condition.wait(&mutex);
            }
        }
        // Checked again because a direct push during the wait fills readyQueue and may leave
        // batchQueue empty, where front() would be undefined.
        if (readyQueue.empty()) {
            // Must come before enqueueBatch, which empties the batch and would leave nothing to
            // subtract.
            uncountFrontBatch();
            enqueueBatch(batchQueue.front());
            batchQueue.pop_front();
        }
    }
    ticket = std::move(readyQueue.front());
    readyQueue.pop_front();
    return true;
}

void PipeHead::discardQueuedTickets()
{
    QMutexLocker locker(&mutex);
    for (Ticket& ticket : readyQueue) {
        ticket.fail(Ticket::Discarded, kDiscarded);
    }
}

void PipeHead::discardAll()
{
    QMutexLocker locker(&mutex);
    while (!batchQueue.empty()) {
        discardFrontBatch(true);
    }
    for (Ticket& ticket : readyQueue) {
        // A ticket that has already failed keeps its first error text.
        if (ticket.errorText.empty()) {
            ticket.fail(Ticket::Discarded, kDiscarded);
        }
    }
}

void PipeHead::reset()
{
    QMutexLocker locker(&mutex);
    keyCounters.clear();
    nextSequenceNumber = 0;
    stopped = false;
}

void PipeHead::stop()
{
    QMutexLocker locker(&mutex);
    // Set under the mutex, so a taker cannot test the flag and then miss the wake-up before it
    // sleeps.
    stopped = true;
    condition.wakeAll();
}

void PipeHead::clear()
{
    QMutexLocker locker(&mutex);
    readyQueue.clear();
    batchQueue.clear();
    queuedNormal = 0;
    queuedHistory = 0;
    queuedFuture = 0;
    stopped = true;
    condition.wakeAll();
}

void PipeHead::setQueueLimit(std::int32_t queueLimit)
{
    QMutexLocker locker(&mutex);
    limit = queueLimit;
}

std::int32_t PipeHead::queueLimit() const
{
    QMutexLocker locker(&mutex);
    return limit;
}

const void* PipeHead::sequenceKey(InputKind) const
{
    return nullptr;
}

bool PipeHead::takesSequenceNumber(InputKind) const
{
    return true;
}

void PipeHead::addBatch(std::vector<Ticket>& batch)
{
    if (!acceptGeneration(batch)) {
        return;
    }
    count(batch, +1);
    batchQueue.push_back(std::move(batch));
    condition.wakeAll();
}

bool PipeHead::acceptGeneration(std::vector<Ticket>& batch)
{
    // The first ticket speaks for the whole batch, which must not be empty.
    const std::int64_t generation = batch.front().ptsGeneration;
    // -1 means no generation was accepted yet. With 3 current, a batch of 4 clears the queue and
    // becomes current, while a batch of 2 is failed.
    if (currentGeneration == -1 || currentGeneration < generation) {
        // A newer presentation-time line: queued work of the old line is worthless, released work stays.
        while (!batchQueue.empty()) {
            discardFrontBatch(true);
        }
        currentGeneration = generation;
        return true;
    }
    if (generation == currentGeneration) {
        return true;
    }
    failAll(batch, kOldGeneration);
    batch.clear();
    return false;
}

void PipeHead::enqueueBatch(std::vector<Ticket>& batch)
{
    // The kind of the first ticket decides the key and the numbering for the whole batch.
    const void* key = sequenceKey(batch.front().inputKind);
    const bool sequenced = takesSequenceNumber(batch.front().inputKind);
    for (Ticket& queued : batch) {
        Ticket ticket = std::move(queued);
        // History frames only feed temporal filters and keep the numbers they came with.
        if (!ticket.isHistoryFrame) {
            ticket.sequenceNumber = sequenced ? nextSequenceNumber++ : -1;
            ticket.poolSequenceNumber = keyCounters[key]++;
        }
        readyQueue.push_back(std::move(ticket));
    }
    batch.clear();
}

void PipeHead::discardFrontBatch(bool failing)
{
    uncountFrontBatch();
    if (failing) {
        failAll(batchQueue.front(), kDiscarded);
    }
    batchQueue.pop_front();
}

void PipeHead::uncountFrontBatch()
{
    count(batchQueue.front(), -1);
}

void PipeHead::count(const std::vector<Ticket>& batch, int sign)
{
    for (const Ticket& ticket : batch) {
        // A ticket flagged as both history and future counts as history; adding and removing share
        // this order, so the counters return to where they were.
        if (ticket.isHistoryFrame) {
            queuedHistory += sign;
        } else if (ticket.isFutureFrame) {
            queuedFuture += sign;
        } else {
            queuedNormal += sign;
        }
    }
}
