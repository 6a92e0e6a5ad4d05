#pragma once

#include <memory>

class CalibrationDatabase;

// Where the calibration runtime publishes the process-wide calibration database for the
// pipeline stages, which sit below the calibration library and so cannot ask the runtime itself.
// The runtime publishes its database on construction and unpublishes it on destruction;
// Runtime::calibrationDatabase answers with get(). A holder that may outlive the runtime (the
// image-processing adapters of a wrapper shared across decoders) takes a share of it instead.
// Every operation is thread-safe.
class ProcessCalibrationDatabase
{
public:
    // The published database, or null when no runtime exists. Valid while its publisher lives.
    static CalibrationDatabase* get();
    // The published database kept alive for as long as the caller holds it; null when none. A
    // database published by plain pointer comes without a share (its publisher keeps it).
    static std::shared_ptr<CalibrationDatabase> share();
    // Publishes a database whose lifetime its publisher guarantees.
    static void publish(CalibrationDatabase* database);
    // Publishes a database that holders of share() keep alive.
    static void publish(std::shared_ptr<CalibrationDatabase> database);
    // Clears the published database when it still is database, so that an older runtime's end
    // does not unpublish a newer one's database.
    static void unpublish(const CalibrationDatabase* database);
};
