#pragma once

class CalibrationDatabase;

// Where the calibration runtime publishes the process-wide calibration database for the
// pipeline stages, which sit below the calibration library and so cannot ask the runtime itself.
// The runtime publishes its database on construction and unpublishes it on destruction;
// Runtime::calibrationDatabase answers with get(). The pointer is atomic; the database is not owned.
class ProcessCalibrationDatabase
{
public:
    // The published database, or null when no runtime exists.
    static CalibrationDatabase* get();
    static void publish(CalibrationDatabase* database);
    // Clears the pointer when it still names database, so that an older runtime's end
    // does not unpublish a newer one's database.
    static void unpublish(CalibrationDatabase* database);
};
