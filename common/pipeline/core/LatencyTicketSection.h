#pragma once

#include "TicketSectionBase.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The moments a frame passed named points of its road, for latency measurement. Whoever wants a
// frame measured attaches one; the stages only record into it. Copies of a ticket share the
// section and travel to different stage threads, so `mutex` guards the recorded checkpoints.
class LatencyTicketSection : public TicketSectionBase
{
public:
    struct Checkpoint
    {
        std::string name;
        // Since the section was made.
        std::chrono::nanoseconds elapsed;
    };

    LatencyTicketSection();
    LatencyTicketSection(const LatencyTicketSection& other);

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "LatencyTicketSection"; }

    // Records the checkpoint; with report, writes every checkpoint so far as one debug line.
    void checkpoint(const std::string& name, bool report);
    std::vector<Checkpoint> checkpoints() const;

private:
    std::chrono::steady_clock::time_point start;
    mutable std::mutex mutex;
    std::vector<Checkpoint> recorded;
};
