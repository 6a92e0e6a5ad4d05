#include "ExecutionState.h"

#include "IdleSleepInhibitor.h"

namespace {

// What the calling thread asked for last and the inhibitor that carries it.
struct ThreadRequirement
{
    std::uint32_t state = ES_CONTINUOUS;
    IdleSleepInhibitor inhibitor;
};

thread_local ThreadRequirement requirement;

} // namespace

std::uint32_t SetThreadExecutionState(std::uint32_t flags, const QString& reason)
{
    const std::uint32_t previous = requirement.state;
    if (!(flags & ES_CONTINUOUS))
        return previous;
    const std::uint32_t lasting = flags & (ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED | ES_AWAYMODE_REQUIRED);
    requirement.state = ES_CONTINUOUS | lasting;
    if (lasting == 0) {
        requirement.inhibitor.release();
        return previous;
    }
    const IdleSleepInhibitor::What what = (lasting & (ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED))
                                              ? IdleSleepInhibitor::SleepAndIdle
                                              : IdleSleepInhibitor::IdleOnly;
    // A repeated request replaces the held inhibitor, taking the new one first so that the machine
    // is never left without one in between.
    IdleSleepInhibitor replacement;
    replacement.acquire(what, reason);
    requirement.inhibitor.release();
    requirement.inhibitor = std::move(replacement);
    return previous;
}
