/*
 * Runs the drive watcher as a service: one thread waits for control signals and reports states,
 * while a worker thread scans the disks at an interval. A stop travels from signal to control
 * handler to a flag and condition variable that wake the worker, which is then joined. Status and
 * event texts leave through replaceable sinks that default to the service manager and the event
 * log.
 */
#include "MediaModuleService.h"

#include "EventLog.h"
#include "ServiceNotifier.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <pthread.h>

namespace {

// The check points of pending states, one counter for the process, never reset.
std::uint32_t nextCheckPoint = 1;

} // namespace

// The watcher's callback looks up eventSink only when it is called. The watcher writes no event
// before its first scan, so the default set in the body is in place by then.
MediaModuleService::MediaModuleService(const std::string& serviceName, DriveWatcher::MounterFactory mounters,
                                       StatusSink status, EventSink events, int scanMilliseconds,
                                       MountSettings settings)
    : watcher([this](const QString& text) { writeEventLogEntry(text.toStdString(), EventLog::Information); },
              std::move(settings), std::move(mounters))
    , name(serviceName)
    , statusSink(status ? std::move(status) : StatusSink(&MediaModuleService::defaultStatusSink))
    , eventSink(std::move(events))
    , scanInterval(scanMilliseconds)
{
    if (!eventSink) {
        eventSink = [this](const std::string& text, int type) { EventLog::write(name, type, text); };
    }
}

MediaModuleService::~MediaModuleService()
{
    stopRequested = true;
    stopWake.notify_all();
    // Destroying a thread object that is still joinable would terminate the process. After a
    // completed onStop() there is nothing left to join.
    if (worker.joinable()) {
        worker.join();
    }
}

void MediaModuleService::defaultStatusSink(int state, std::uint32_t)
{
    switch (state) {
    case Running:
        ServiceNotifier::notify("READY=1\nSTATUS=Running");
        break;
    case StopPending:
        ServiceNotifier::notify("STOPPING=1");
        break;
    case Paused:
        ServiceNotifier::notify("STATUS=Paused");
        break;
    case StartPending:
        ServiceNotifier::notify("STATUS=Starting");
        break;
    default:
        ServiceNotifier::notify("STATUS=Stopped");
        break;
    }
}

int MediaModuleService::state() const
{
    std::lock_guard<std::mutex> lock(statusMutex);
    return currentState;
}

void MediaModuleService::reportStatus(int newState)
{
    std::uint32_t checkPoint = 0;
    {
        std::lock_guard<std::mutex> lock(statusMutex);
        currentState = newState;
        // Paused counts as pending here and takes a check point as well; Running and Stopped
        // report 0.
        if (newState != Running && newState != Stopped) {
            checkPoint = nextCheckPoint++;
        }
    }
    // Called after the lock is released, so a sink may ask for state() without deadlocking.
    statusSink(newState, checkPoint);
}

void MediaModuleService::writeEventLogEntry(const std::string& text, int type)
{
    eventSink(text, type);
}

void MediaModuleService::writeErrorLogEntry(const std::string& text, int code)
{
    writeEventLogEntry(text + " failed with error: " + std::to_string(code), EventLog::Error);
}

bool MediaModuleService::run()
{
    // Without a service manager to notify, nothing is started and errno tells the caller why.
    if (!ServiceNotifier::available()) {
        errno = ENOTCONN;
        return false;
    }
    // The controls arrive as signals, taken on this thread only: the worker and the mounts
    // inherit the blocked set.
    sigset_t controls;
    sigemptyset(&controls);
    sigaddset(&controls, SIGTERM);
    sigaddset(&controls, SIGINT);
    sigaddset(&controls, SIGUSR1);
    sigaddset(&controls, SIGUSR2);
    // Must come before serviceMain() creates the worker, because a thread takes over its creator's
    // signal mask. sigwait() also needs the signals blocked, or their default action could end the
    // process.
    pthread_sigmask(SIG_BLOCK, &controls, nullptr);
    serviceMain();
    // If the worker could not be started, the state is already Stopped and the loop is never
    // entered.
    while (state() != Stopped) {
        int signal = 0;
        if (sigwait(&controls, &signal) != 0) {
            continue;
        }
        if (signal == SIGTERM || signal == SIGINT) {
            controlHandler(ControlStop);
        } else if (signal == SIGUSR1) {
            controlHandler(ControlPause);
        } else if (signal == SIGUSR2) {
            controlHandler(ControlContinue);
        }
    }
    return true;
}

void MediaModuleService::serviceMain()
{
    onStart();
}

void MediaModuleService::onStart()
{
    reportStatus(StartPending);
    try {
        // The constructor throws when the system can't create a thread; the service then goes from
        // StartPending straight to Stopped.
        worker = std::thread([this] { workerLoop(); });
    } catch (const std::system_error& error) {
        writeErrorLogEntry("Error while starting service", error.code().value());
        reportStatus(Stopped);
        return;
    }
    reportStatus(Running);
}

void MediaModuleService::workerLoop()
{
    while (!stopRequested) {
        watcher.scanDrives();
        ++roundCount;
        // Taken only after the scan, so a stop request need not wait for the disks to set its
        // flag.
        std::unique_lock<std::mutex> lock(stopMutex);
        // The predicate is checked before sleeping, so a stop requested during the scan ends the
        // loop without waiting out the interval.
        stopWake.wait_for(lock, std::chrono::milliseconds(scanInterval), [this] { return bool(stopRequested); });
    }
    std::lock_guard<std::mutex> lock(stopMutex);
    workerStopped = true;
    stopWake.notify_all();
}

void MediaModuleService::controlHandler(int control)
{
    switch (control) {
    case ControlStop:
        onStop();
        break;
    case ControlPause:
        reportStatus(Paused); // the worker goes on scanning; mounts stay
        break;
    case ControlContinue:
        reportStatus(Running);
        break;
    case ControlShutdown:
        reportStatus(Stopped);
        break;
    default:
        break;
    }
}

void MediaModuleService::onStop()
{
    // Kept so that a stop that fails can put the reported state back.
    const int previous = state();
    reportStatus(StopPending);
    {
        // Setting the flag under the mutex keeps the worker from missing the wake-up between its
        // check and its sleep. The lock must be gone before the join, since the worker needs it to
        // leave its wait.
        std::lock_guard<std::mutex> lock(stopMutex);
        stopRequested = true;
    }
    stopWake.notify_all();
    // True when no worker was started or an earlier stop has already joined it.
    if (!worker.joinable()) {
        writeErrorLogEntry("Error while stopping service", EINVAL);
        reportStatus(previous);
        return;
    }
    // Waits for a scan in progress to finish, so this must not run on the worker itself. The
    // mounts last beyond it, until the watcher is destroyed.
    worker.join();
    reportStatus(Stopped);
}
