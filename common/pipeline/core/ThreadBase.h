#pragma once

#include <QString>
#include <QThread>
#include <string>

class CalibrationDatabase;

// Base of every pipeline stage: each stage runs its loop (the family's run override) on a thread
// of its own. start, stop, onStart and onStop run on the owner's thread, the loop on the stage's.
// No lock: the members are written before start and only read afterwards; stages meet only
// through frame pools and the pipe head, which carry their own locks.
class ThreadBase : public QThread
{
public:
    explicit ThreadBase(const std::string& name);
    // Neither stops nor waits for the thread: the owner calls stop first.
    ~ThreadBase() override;

    // onStart on the calling thread, then the stage's thread at the caller's priority. An empty
    // result means success; a non-empty one is the reason, and the owner starts no further stage.
    virtual QString start();
    // onStop on the calling thread, then waits without a time limit until the loop has returned.
    virtual QString stop();
    virtual void onStart();
    virtual void onStop();

    // Stages print their diagnostic lines to standard output only from 3 up.
    int verbosity = 1;
    std::string name;
    // Copied once, at construction; null when no calibration runtime existed then. Not owned.
    CalibrationDatabase* calibrationDatabase = nullptr;
};
