/*
 * Stores the state of the timer: an on/off switch, the name of the algorithm now running, and the
 * sums gathered so far.
 */
#pragma once

#include "Rnd_AlgoTimer.h"

#include <map>
#include <vector>

namespace IxaIsp {

// Off until enabled. No lock: callers serialise their calls.
class Rnd_AlgoTimerImpl : public Rnd_AlgoTimer
{
public:
    Rnd_AlgoTimerImpl();
    ~Rnd_AlgoTimerImpl() override;

    void enable() override;
    bool isEnabled() const override;
    void addTime(const std::string& algorithm, const std::string& part, double microseconds) override;
    void clear() override;
    void report(std::ostream& stream, unsigned divisor) override;
    void setCurrentAlgorithm(const std::string& name) override;
    const std::string& getCurrentAlgorithm() const override;
    void clearCurrentAlgorithm() override;

private:
    struct Entry
    {
        double total = 0.0;
        // Keyed by part name; stays empty while times come without one.
        std::map<std::string, double> parts;
    };

    bool enabled = false;
    std::string currentAlgorithm;
    std::map<std::string, Entry> statistics;
    // Holds each key of statistics once, in order of first use; clear must empty both.
    std::vector<std::string> order;
};

} // namespace IxaIsp
