#pragma once

#include "Ticket.h"

#include <QMutex>
#include <QWaitCondition>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

// The ticket queue at the entry of a pipe. Any number of producer threads push batches (one per
// source frame, one ticket per camera); one consumer thread, the pipe's first stage, takes them.
// mutex guards every member; condition is woken (all) on each change that can unblock a taker.
// Tickets' error handlers are called with mutex held, so a handler must not call back into the head.
class PipeHead
{
public:
    // How a push treats work that is still queued.
    enum PushPolicy
    {
        // Fails and drops every queued batch, so that only the newest work is left.
        ReplaceQueued = 1,
        // Drops the oldest batches while more normal tickets than queueLimit are queued.
        Bounded = 2,
        // As ReplaceQueued, and also fails the tickets already released for taking.
        ReplaceAll = 3,
    };

    PipeHead() = default;
    PipeHead(const PipeHead&) = delete;
    PipeHead& operator=(const PipeHead&) = delete;
    // Destroys every queued ticket without failing it.
    virtual ~PipeHead();

    // Takes the batch. With direct the batch is numbered and released at once, bypassing the
    // queue and its limit. An empty batch is ignored.
    void pushTickets(std::vector<Ticket> batch, int policy, bool direct);
    // Takes the next released ticket, releasing the oldest queued batch when none is. With wait it
    // blocks until a ticket arrives or the head is stopped; a stopped head gives false to waiting
    // calls at once, while calls without wait still drain it.
    bool nextTicket(Ticket& ticket, bool wait);
    // Fails every released ticket with code -2; they stay queued and travel on as failed tickets.
    void discardQueuedTickets();
    // Fails and drops every queued batch and fails every released ticket, so that nothing waiting
    // here is worked on: the released ones travel on as failed tickets, keeping their numbers.
    void discardAll();
    // The reader's start: numbering begins anew; the accepted generation and the queues are kept.
    void reset();
    // The reader's stop: wakes every waiting taker.
    void stop();
    // The reader's clear: drops every ticket without failing it and stops.
    void clear();

    // Most normal tickets left queued under Bounded; negative means no limit. Set before the consumer starts.
    void setQueueLimit(std::int32_t limit);
    std::int32_t queueLimit() const;

protected:
    // The key under which tickets of that kind share one poolSequenceNumber sequence.
    virtual const void* sequenceKey(InputKind kind) const;
    // Whether tickets of that kind take a number in the pipe's one sequence, in which the sets of
    // every output are put in order; those that do not keep sequenceNumber -1. All do here.
    virtual bool takesSequenceNumber(InputKind kind) const;

private:
    void addBatch(std::vector<Ticket>& batch);
    bool acceptGeneration(std::vector<Ticket>& batch);
    void enqueueBatch(std::vector<Ticket>& batch);
    void discardFrontBatch(bool failing);
    void uncountFrontBatch();
    void count(const std::vector<Ticket>& batch, int sign);

    std::deque<Ticket> readyQueue;
    std::deque<std::vector<Ticket>> batchQueue;
    std::int32_t queuedNormal = 0;
    std::int32_t queuedHistory = 0;
    std::int32_t queuedFuture = 0;
    mutable QMutex mutex;
    QWaitCondition condition;
    bool stopped = false;
    std::int32_t nextSequenceNumber = 0;
    std::map<const void*, std::int32_t> keyCounters;
    std::int32_t limit = -1;
    std::int64_t currentGeneration = -1;
};
