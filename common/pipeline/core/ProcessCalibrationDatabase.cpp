/*
 * Holds the process-wide database pointer in two forms: an atomic raw pointer for lock-free reads
 * and, when it was published with ownership, a share that keeps it alive. Writers change both
 * under the mutex.
 */
#include "ProcessCalibrationDatabase.h"

#include <atomic>
#include <mutex>

namespace {

// The raw pointer answers get() without a lock; the share, guarded by mutex, answers share().
std::mutex mutex;
std::shared_ptr<CalibrationDatabase> shared;
std::atomic<CalibrationDatabase*> published{nullptr};

} // namespace

CalibrationDatabase* ProcessCalibrationDatabase::get()
{
    return published.load();
}

std::shared_ptr<CalibrationDatabase> ProcessCalibrationDatabase::share()
{
    std::lock_guard<std::mutex> lock(mutex);
    return shared;
}

void ProcessCalibrationDatabase::publish(CalibrationDatabase* database)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Otherwise share() would go on handing out the earlier database while get() returns this one.
    shared.reset();
    published.store(database);
}

void ProcessCalibrationDatabase::publish(std::shared_ptr<CalibrationDatabase> database)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Read before the move below, which leaves database empty.
    published.store(database.get());
    shared = std::move(database);
}

void ProcessCalibrationDatabase::unpublish(const CalibrationDatabase* database)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (published.load() == database) {
        published.store(nullptr);
        shared.reset();
    }
}
