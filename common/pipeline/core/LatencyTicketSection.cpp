/*
 * Collects named times measured from the section's creation and can log the whole list as one
 * line.
 */
#include "LatencyTicketSection.h"

#include "PipelineCoreLogging.h"

#include <QDebug>
#include <QString>

LatencyTicketSection::LatencyTicketSection()
    : start(std::chrono::steady_clock::now())
{
}

// Written out because a mutex can't be copied. The list is read through checkpoints(), which locks
// the other section, and the start time is kept so that a clone's later times count from the same
// moment.
LatencyTicketSection::LatencyTicketSection(const LatencyTicketSection& other)
    : TicketSectionBase(other)
    , start(other.start)
    , recorded(other.checkpoints())
{
}

std::shared_ptr<TicketSectionBase> LatencyTicketSection::clone() const
{
    return std::make_shared<LatencyTicketSection>(*this);
}

void LatencyTicketSection::checkpoint(const std::string& name, bool report)
{
    // Taken before the lock, so waiting for another thread isn't counted.
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    std::lock_guard<std::mutex> lock(mutex);
    recorded.push_back({name, elapsed});
    if (!report) {
        return;
    }
    QString line = QStringLiteral("Latency:");
    for (const Checkpoint& entry : recorded) {
        line += QStringLiteral(" %1 %2 ms")
                    .arg(QString::fromStdString(entry.name))
                    .arg(std::chrono::duration<double, std::milli>(entry.elapsed).count(), 0, 'f', 3);
    }
    qCDebug(lcPipelineCore).noquote() << line;
}

std::vector<LatencyTicketSection::Checkpoint> LatencyTicketSection::checkpoints() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}
