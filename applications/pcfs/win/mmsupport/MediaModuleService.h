#pragma once

#include "DriveWatcher.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The storage service: a worker scans the disks every 2000 ms and mounts the modules it finds;
// the service manager's controls start, pause, continue and stop it.
// Threads: run() and the controls on the main thread (signals are taken there), the worker on
// its own. statusMutex guards the status and the check-point counter; stopMutex with stopWake
// lets a stop cut the worker's wait short.
class MediaModuleService
{
public:
    enum State
    {
        Stopped = 1,
        StartPending = 2,
        StopPending = 3,
        Running = 4,
        Paused = 7,
    };
    enum Control
    {
        ControlStop = 1,
        ControlPause = 2,
        ControlContinue = 3,
        ControlShutdown = 5,
    };

    // Where status reports go: by default to the service manager's notification socket.
    using StatusSink = std::function<void(int state, std::uint32_t checkPoint)>;
    // Where event-log entries go: by default the system log under the service's name.
    using EventSink = std::function<void(const std::string& text, int type)>;

    // scanMilliseconds: the pause between two rounds of the worker; mounts are made with settings
    // unless mounters makes them.
    explicit MediaModuleService(const std::string& name, DriveWatcher::MounterFactory mounters = {},
                                StatusSink status = {}, EventSink events = {}, int scanMilliseconds = 2000,
                                MountSettings settings = MountSettings());
    ~MediaModuleService();

    // Serves the service manager until the service has stopped. False (errno set) when the
    // process was not started by a service manager that listens.
    bool run();

    void serviceMain();
    void controlHandler(int control);
    void onStart();
    void onStop();
    void workerLoop();

    void writeEventLogEntry(const std::string& text, int type);
    void writeErrorLogEntry(const std::string& text, int code);

    int state() const;
    DriveWatcher& drives() { return watcher; }
    // Rounds the worker has run.
    int rounds() const { return roundCount; }

    static void defaultStatusSink(int state, std::uint32_t checkPoint);

private:
    void reportStatus(int state);

    DriveWatcher watcher;
    std::string name;
    StatusSink statusSink;
    EventSink eventSink;
    mutable std::mutex statusMutex;
    int currentState = StartPending;
    std::atomic<bool> stopRequested{false};
    std::mutex stopMutex;
    std::condition_variable stopWake;
    bool workerStopped = false;
    std::thread worker;
    std::atomic<int> roundCount{0};
    int scanInterval;
};
