/*
 * Collects times under an algorithm name and an optional part name, and prints them as a table
 * with each algorithm's share of the whole. Nothing is collected until enable is called. The map
 * holds the sums, and the order list remembers when each algorithm was first seen, so the table
 * follows that order and not the alphabet.
 */
#include "Rnd_AlgoTimerImpl.h"

#include <algorithm>
#include <iomanip>

namespace IxaIsp {

Rnd_AlgoTimer::~Rnd_AlgoTimer() = default;

Rnd_AlgoTimerImpl::Rnd_AlgoTimerImpl() = default;
Rnd_AlgoTimerImpl::~Rnd_AlgoTimerImpl() = default;

void Rnd_AlgoTimerImpl::enable()
{
    enabled = true;
}

bool Rnd_AlgoTimerImpl::isEnabled() const
{
    return enabled;
}

void Rnd_AlgoTimerImpl::addTime(const std::string& algorithm, const std::string& part, double microseconds)
{
    if (!enabled) {
        return;
    }
    auto found = statistics.find(algorithm);
    if (found == statistics.end()) {
        found = statistics.emplace(algorithm, Entry{}).first;
        found->second.total = microseconds;
        order.push_back(algorithm);
    } else {
        found->second.total += microseconds;
    }
    // Time without a part name counts in the total only, so the parts may add up to less than it.
    if (!part.empty()) {
        found->second.parts[part] += microseconds;
    }
}

// Leaves the enabled state and the current algorithm as they are.
void Rnd_AlgoTimerImpl::clear()
{
    statistics.clear();
    order.clear();
}

// Every time is divided by divisor, for instance a number of frames: 400 us with divisor 4 prints
// as 100 us. The percentages do not change with it.
void Rnd_AlgoTimerImpl::report(std::ostream& stream, unsigned divisor)
{
    if (order.empty()) {
        return;
    }
    const double d = static_cast<double>(divisor);
    size_t w = 0;
    double sum = 0.0;
    for (const std::string& name : order) {
        auto found = statistics.find(name);
        if (found == statistics.end()) {
            continue;
        }
        w = std::max(w, name.size());
        // A single part is not listed. Part rows are indented by two more columns, hence the + 2.
        if (found->second.parts.size() >= 2) {
            for (const auto& part : found->second.parts) {
                w = std::max(w, part.first.size() + 2);
            }
        }
        sum += found->second.total / d;
    }
    const int width = static_cast<int>(w);
    // A full row takes 1 + (w + 1) + 6 + 3 + 8 + 2 = w + 21 columns.
    const std::string rule(w + 21, '-');
    const std::ios_base::fmtflags oldFlags = stream.flags();
    const std::streamsize oldPrecision = stream.precision();

    stream << "\n" << rule << "\n";
    stream << " " << std::left << std::setw(width + 1) << "Algorithm" << std::right << std::setw(9) << "Time"
           << std::setw(10) << "%"
           << "\n";
    stream << rule << "\n";
    stream << std::fixed;
    for (const std::string& name : order) {
        auto found = statistics.find(name);
        if (found == statistics.end()) {
            continue;
        }
        const double total = found->second.total / d;
        stream << " " << std::left << std::setw(width + 1) << name << std::right << std::setprecision(0) << std::setw(6)
               << total << " us" << std::setprecision(2) << std::setw(8) << total / sum * 100.0 << " %\n";
        if (found->second.parts.size() >= 2) {
            for (const auto& part : found->second.parts) {
                // 3 + (width - 1) equals the 1 + (width + 1) of the algorithm rows, so the times
                // line up.
                stream << "   " << std::left << std::setw(width - 1) << part.first << std::right << std::setprecision(0)
                       << std::setw(6) << part.second / d << " us\n";
            }
        }
    }
    stream << rule << "\n";
    stream << " " << std::left << std::setw(width + 1) << "Total" << std::right << std::setprecision(0) << std::setw(6)
           << sum << " us" << std::setprecision(2) << std::setw(8) << 100.0 << " %\n";
    // fixed and setprecision outlast the statement, so the caller's stream gets its own settings
    // back.
    stream.flags(oldFlags);
    stream.precision(oldPrecision);
}

void Rnd_AlgoTimerImpl::setCurrentAlgorithm(const std::string& name)
{
    // Only remembered for whoever asks; addTime takes its algorithm name from the argument.
    currentAlgorithm = name;
}

const std::string& Rnd_AlgoTimerImpl::getCurrentAlgorithm() const
{
    return currentAlgorithm;
}

void Rnd_AlgoTimerImpl::clearCurrentAlgorithm()
{
    currentAlgorithm.clear();
}

} // namespace IxaIsp
