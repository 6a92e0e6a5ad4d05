#pragma once

#include <ostream>
#include <string>

namespace IxaIsp {

// Sums device time per algorithm and per part (kernel) and prints a table of the totals.
class Rnd_AlgoTimer
{
public:
    virtual ~Rnd_AlgoTimer();
    virtual void enable() = 0;
    virtual bool isEnabled() const = 0;
    virtual void addTime(const std::string& algorithm, const std::string& part, double microseconds) = 0;
    virtual void clear() = 0;
    virtual void report(std::ostream& stream, unsigned divisor) = 0;
    virtual void setCurrentAlgorithm(const std::string& name) = 0;
    virtual const std::string& getCurrentAlgorithm() const = 0;
    virtual void clearCurrentAlgorithm() = 0;
};

} // namespace IxaIsp
