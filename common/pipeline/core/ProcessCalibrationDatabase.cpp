#include "ProcessCalibrationDatabase.h"

#include <atomic>

namespace {

std::atomic<CalibrationDatabase*> published{nullptr};

} // namespace

CalibrationDatabase* ProcessCalibrationDatabase::get()
{
    return published.load();
}

void ProcessCalibrationDatabase::publish(CalibrationDatabase* database)
{
    published.store(database);
}

void ProcessCalibrationDatabase::unpublish(CalibrationDatabase* database)
{
    published.compare_exchange_strong(database, nullptr);
}
