#pragma once

#include <QString>
#include <memory>

class CalibrationDatabase;

// Owns the process's calibration store and publishes it for the pipeline stages
// (ProcessCalibrationDatabase), from construction until destruction. The program makes one,
// inside the live-preview frame decoder, before any stage asks for calibration; the published
// pointer is atomic and the store locks itself, so any thread may use what calibrationDatabase
// answers while the runtime lives.
class Runtime
{
public:
    Runtime();
    // Unpublishes the store and lets it go; it ends with its last share (ProcessCalibrationDatabase).
    virtual ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The directory that holds the calibration packages: the application's writable data
    // location followed by a separator, in native separators.
    static QString calibrationDirectory();
    // The published store; null while no runtime exists.
    static CalibrationDatabase* calibrationDatabase();

private:
    std::shared_ptr<CalibrationDatabase> database;
};

// The runtime of the OpenGL preview; nothing of its own.
class RuntimeGL : public Runtime
{
};
