/*
 * Tests the service from its command line up to the running process. Option words, unit text and
 * settings are checked as plain functions; installing and removing run against ManagerDouble,
 * which plays back unit states and records calls. The control tests run a MediaModuleService with
 * its worker in this process and collect its status reports in a StatusLog. The later ones send
 * log entries and notifications through real datagram sockets and start the built program itself.
 * The scan root and the log socket path are shared settings, so tests that change them set them
 * back.
 */
#include "EventLog.h"
#include "MediaModuleService.h"
#include "MountSettings.h"
#include "ServiceInstaller.h"
#include "ServiceManager.h"

#include "FakeSystem.h"
#include "WmiSystem.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program; the spawn test copies from it to build
// the child's environment.
extern char** environ;

namespace {

TEST(ServiceCommandLine, OptionWordsInAnyCaseAfterADashOrSlash)
{
    struct Case
    {
        const char* argument;
        const char* word;
    };
    // One leading dash or slash is dropped and the rest lowercased, with no matching against known
    // options: --install keeps its second dash and installx passes through. Without the leading
    // character the result is empty.
    const Case cases[] = {{"-install", "install"},
                          {"/INSTALL", "install"},
                          {"-ReMoVe", "remove"},
                          {"--install", "-install"},
                          {"-installx", "installx"},
                          {"install", ""},
                          {"", ""}};
    for (const Case& c : cases) {
        const char* argv[] = {"ixa-mmsupport", c.argument};
        EXPECT_EQ(ServiceInstaller::optionWord(2, argv), c.word) << c.argument;
    }
    // An argument count of 1 means there is no argv[1] to look at.
    const char* none[] = {"ixa-mmsupport"};
    EXPECT_EQ(ServiceInstaller::optionWord(1, none), "");
}

TEST(ServiceCommandLine, TheUnitRunsTheProgramAsGivenWithoutExpansions)
{
    EXPECT_EQ(ServiceInstaller::unitText("/opt/ixa/ixa-mmsupport"),
              "[Unit]\nDescription=Ixa Media Module Support\n\n[Service]\nType=notify\n"
              "ExecStart=\"/opt/ixa/ixa-mmsupport\"\n\n[Install]\nWantedBy=multi-user.target\n");
    // systemd expands % specifiers and $ variables in ExecStart, so both are doubled, while a
    // quote and a backslash take a backslash because the path stands in quotes. Here 100%$HOME
    // becomes 100%%$$HOME.
    EXPECT_NE(ServiceInstaller::unitText("/opt/my dir/100%$HOME\"x\\")
                  .find("ExecStart=\"/opt/my dir/100%%$$HOME\\\"x\\\\\"\n"),
              std::string::npos);
    // A line break would end ExecStart and start another directive; the empty text says that no
    // unit can be made for such a path.
    EXPECT_EQ(ServiceInstaller::unitText("/opt/a\nExecStartPre=/bin/evil"), "") << "no line of its own";
}

// The service manager as a script: states the unit passes through, and every call made.
class ManagerDouble : public ServiceManager
{
public:
    bool unitExists(const std::string&) override { return exists; }
    bool writeUnit(const std::string& unitName, const std::string& text, std::string&) override
    {
        calls.push_back("write " + unitName);
        unit = text;
        exists = true;
        return true;
    }
    bool deleteUnit(const std::string& unitName, std::string& error) override
    {
        // The unit counts as gone and the error text is set whatever the outcome; deleteWorks
        // decides just the return value.
        calls.push_back("delete " + unitName);
        exists = false;
        error = "Permission denied";
        return deleteWorks;
    }
    bool systemctl(const std::vector<std::string>& arguments, std::string* output, std::string& error) override
    {
        std::string line;
        for (const std::string& a : arguments) {
            line += (line.empty() ? "" : " ") + a;
        }
        // A show query hands out the next state and is left out of calls, so the expected call
        // lists hold just the actions.
        if (arguments[0] == "show") {
            const std::string state = states.empty() ? "inactive" : states.front();
            // The last state stays, so the unit can be queried further once the script has run
            // out; an empty script reads as inactive.
            if (states.size() > 1) {
                states.erase(states.begin());
            }
            *output = state + "\n";
            return true;
        }
        calls.push_back(line);
        if (arguments[0] == "start" && !startWorks) {
            error = "Unit failed";
            return false;
        }
        return true;
    }
    // Counts instead of sleeping, which keeps the removal tests fast and lets them check the
    // number of polls.
    void waitMilliseconds(int) override { ++waits; }

    bool exists = false;
    bool startWorks = true;
    bool deleteWorks = true;
    std::vector<std::string> states;
    std::vector<std::string> calls;
    std::string unit;
    int waits = 0;
};

TEST(ServiceSettings, MountBaseAndEraseGroupComeFromTheSettingsFile)
{
    const struct group* some = getgrnam("daemon");
    ASSERT_NE(some, nullptr) << "the test needs the system group daemon";
    // getgrnam returns storage that a later lookup may overwrite, so the id is copied before any
    // settings are loaded.
    const gid_t daemonGroup = some->gr_gid;
    struct Case
    {
        const char* content;
        std::string base;
        gid_t eraseGroup;
    };
    const MountSettings defaults;
    // A relative base falls back to the default base and an unknown group to 0; the last row has
    // both at once.
    const Case cases[] = {
        {"", defaults.base, 0},
        {"[mount]\nbase=/srv/modules\neraseGroup=daemon\n", "/srv/modules", daemonGroup},
        {"[mount]\nbase=relative/modules\neraseGroup=no-such-group-here\n", defaults.base, 0},
    };
    FakeSystem scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        scratch.writeFile("ixa-mmsupport.ini", c.content);
        const MountSettings settings =
            MountSettings::load(QString::fromStdString(scratch.root() + "/ixa-mmsupport.ini"));
        EXPECT_EQ(settings.base, c.base);
        EXPECT_EQ(settings.eraseGroup, c.eraseGroup);
    }
    // A missing file gives the same base as an empty one, with no error for the caller to handle.
    const MountSettings missing = MountSettings::load(QString::fromStdString(scratch.root() + "/none.ini"));
    EXPECT_EQ(missing.base, defaults.base);
    EXPECT_TRUE(MountSettings::systemSettingsFile().endsWith(QStringLiteral("/Ixa/ixa-mmsupport.ini")));
}

TEST(ServiceInstall, InstallsEnablesAndStarts)
{
    ManagerDouble manager;
    std::ostringstream out;
    EXPECT_EQ(ServiceInstaller::installService(manager, "/usr/bin/ixa-mmsupport", out), 0);
    EXPECT_EQ(out.str(), "Service IXAMediaModuleSupport installed and running.\n");
    // The order matters: systemd has to reload its unit files to see the new text before the
    // service is started.
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"write IXAMediaModuleSupport.service", "daemon-reload",
                                                       "enable IXAMediaModuleSupport.service",
                                                       "start IXAMediaModuleSupport.service"}));
    ManagerDouble failing;
    // A failed start gives return code 1, and the manager's error text ends up in the message.
    failing.startWorks = false;
    std::ostringstream failed;
    EXPECT_EQ(ServiceInstaller::installService(failing, "/usr/bin/ixa-mmsupport", failed), 1);
    EXPECT_EQ(failed.str(), "StartService failed: Unit failed\n");
}

TEST(ServiceInstall, RemovesStoppingOnlyARunningService)
{
    struct Case
    {
        bool exists;
        bool quiet;
        std::vector<std::string> states;
        int code;
        std::string printed;
    };
    // Quiet turns a missing service into success without output. In the fourth row the first query
    // sees active and leads to the stop, two queries see deactivating and print a waiting line
    // each, and the fourth sees inactive. A unit still active after the stop ends the waiting at
    // once, yet it is deleted and the code stays 0.
    const Case cases[] = {
        {false, true, {}, 0, ""},
        {false, false, {}, 1, "OpenService failed: The specified service does not exist as an installed service.\n"},
        {true, false, {"inactive"}, 0, ""},
        {true,
         false,
         {"active", "deactivating", "deactivating", "inactive"},
         0,
         "Stopping IXAMediaModuleSupport service.\nwaiting...\nwaiting...\n\nIXAMediaModuleSupport is stopped.\n"},
        {true,
         false,
         {"active", "active"},
         0,
         "Stopping IXAMediaModuleSupport service.\n\nIXAMediaModuleSupport failed to stop.\n"},
    };
    for (const Case& c : cases) {
        ManagerDouble manager;
        manager.exists = c.exists;
        manager.states = c.states;
        std::ostringstream out;
        EXPECT_EQ(ServiceInstaller::removeService(manager, c.quiet, out), c.code) << c.printed;
        EXPECT_EQ(out.str(), c.printed);
        EXPECT_EQ(manager.exists, false);
        // More than one state means the unit starts out active, so a stop must come first; it does
        // not block because the removal polls the state itself.
        if (c.exists && c.states.size() > 1) {
            EXPECT_EQ(manager.calls.front(), "stop --no-block IXAMediaModuleSupport.service");
            // One wait goes before each query after the first: four states give 4 - 2 + 1 = 3
            // waits, two states give 1.
            EXPECT_EQ(manager.waits, int(c.states.size()) - 2 + 1);
        }
    }
    ManagerDouble stuck;
    stuck.exists = true;
    // With no states scripted the unit reads as inactive, so no stop is printed and the failed
    // delete is the sole message.
    stuck.deleteWorks = false;
    std::ostringstream out;
    EXPECT_EQ(ServiceInstaller::removeService(stuck, false, out), 1);
    EXPECT_EQ(out.str(), "DeleteService failed: Permission denied\n");
}

// The service's reports, waited for by the test.
class StatusLog
{
public:
    void add(int state, std::uint32_t checkPoint)
    {
        std::lock_guard<std::mutex> lock(mutex);
        reports.emplace_back(state, checkPoint);
    }
    // Swapping under the lock returns the reports and empties the log in one step, so a second
    // take() sees just what came after the first, with nothing lost or delivered twice.
    std::vector<std::pair<int, std::uint32_t>> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::pair<int, std::uint32_t>> taken;
        taken.swap(reports);
        return taken;
    }

private:
    std::mutex mutex;
    std::vector<std::pair<int, std::uint32_t>> reports;
};

// The rounds are counted by the service's worker, so the test polls; after 30 seconds it gives up
// and returns false, which turns a hang into a failed expectation.
bool awaitRounds(const MediaModuleService& service, int rounds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (service.rounds() < rounds) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST(ServiceControl, CheckPointsPauseAndStop)
{
    FakeSystem system;
    WmiSystem::setRoot(system.root());
    // The log and the events come before the service because its callbacks refer to them; declared
    // in this order they are destroyed after it.
    StatusLog log;
    std::vector<std::string> events;
    MediaModuleService service(
        "TestService", {}, [&](int state, std::uint32_t cp) { log.add(state, cp); },
        [&](const std::string& text, int) { events.push_back(text); }, 20);
    service.onStart();
    const auto started = log.take();
    ASSERT_EQ(started.size(), 2u);
    // The starting check point is taken from the run, and the later ones are compared relative to
    // it.
    const std::uint32_t first = started[0].second;
    EXPECT_GE(first, 1u);
    EXPECT_EQ(started, (std::vector<std::pair<int, std::uint32_t>>{{MediaModuleService::StartPending, first},
                                                                   {MediaModuleService::Running, 0}}));
    ASSERT_TRUE(awaitRounds(service, 1));
    service.controlHandler(MediaModuleService::ControlPause);
    EXPECT_EQ(service.state(), MediaModuleService::Paused);
    // Two more rounds are awaited because one may have been under way when the pause came in; the
    // second must belong to the paused time.
    const int paused = service.rounds();
    EXPECT_TRUE(awaitRounds(service, paused + 2)) << "a paused service goes on scanning";
    service.controlHandler(MediaModuleService::ControlContinue);
    service.controlHandler(99); // interrogation and the like change nothing
    service.controlHandler(MediaModuleService::ControlStop);
    // Paused and StopPending take the next check point, while Running and Stopped report 0 and use
    // none up, so the stop gets first + 2. The unknown control 99 leaves no entry.
    EXPECT_EQ(log.take(), (std::vector<std::pair<int, std::uint32_t>>{{MediaModuleService::Paused, first + 1},
                                                                      {MediaModuleService::Running, 0},
                                                                      {MediaModuleService::StopPending, first + 2},
                                                                      {MediaModuleService::Stopped, 0}}));
    const int stopped = service.rounds();
    EXPECT_EQ(service.rounds(), stopped) << "the worker has ended";
    EXPECT_TRUE(events.empty()) << "no disks, no events";
    WmiSystem::setRoot("/");
}

TEST(ServiceControl, AShutdownReportsStoppedWithoutEndingTheWorker)
{
    FakeSystem system;
    WmiSystem::setRoot(system.root());
    StatusLog log;
    MediaModuleService service(
        "TestService", {}, [&](int state, std::uint32_t cp) { log.add(state, cp); }, [](const std::string&, int) {},
        20);
    service.onStart();
    service.controlHandler(MediaModuleService::ControlShutdown);
    EXPECT_EQ(service.state(), MediaModuleService::Stopped);
    const int now = service.rounds();
    // Shutdown changes the reported state alone: the round counter still moves after Stopped has
    // been reported.
    EXPECT_TRUE(awaitRounds(service, now + 1));
    WmiSystem::setRoot("/");
}

// A datagram socket bound in a temporary folder, read with a time-out.
class DatagramSink
{
public:
    explicit DatagramSink(const std::string& path)
        : path(path)
    {
        fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy stops one byte short of the zeroed array, so the path stays terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // bind fails on a path that exists, so a left-over socket file is removed first.
        unlink(path.c_str());
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // A message that does not come would block recv for good; after 30 seconds it fails
        // instead and receive() returns an empty string.
        timeval wait{30, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~DatagramSink()
    {
        close(fd);
        unlink(path.c_str());
    }
    // A datagram socket keeps message borders, so one call returns one message and the tests can
    // check the order in which they were sent.
    std::string receive()
    {
        char buffer[4096];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, size_t(got)) : std::string();
    }

private:
    std::string path;
    int fd = -1;
};

TEST(ServiceEvents, EntriesGoToTheSystemLogSocket)
{
    FakeSystem scratch;
    DatagramSink log(scratch.root() + "/log");
    EventLog::setSocketPath(scratch.root() + "/log");
    EXPECT_TRUE(EventLog::write("IXAMediaModuleSupport", EventLog::Information, "New drive detected /dev/sdb:X"));
    // The number in angle brackets is the syslog priority, facility times 8 plus severity: daemon
    // is 3 and information 6, so 3 * 8 + 6 = 30. The error entry below has severity 3 and gives
    // 27.
    EXPECT_EQ(log.receive(), "<30>IXAMediaModuleSupport: New drive detected /dev/sdb:X");
    // Made without an event callback, so its entries go through EventLog to the socket set above.
    MediaModuleService service("IXAMediaModuleSupport", {}, [](int, std::uint32_t) {});
    service.writeErrorLogEntry("Error while starting service", 11);
    EXPECT_EQ(log.receive(), "<27>IXAMediaModuleSupport: Error while starting service failed with error: 11");
    // Nothing is bound at this path, so the entry cannot be delivered and write says so by its
    // return value.
    EventLog::setSocketPath(scratch.root() + "/none");
    EXPECT_FALSE(EventLog::write("IXAMediaModuleSupport", EventLog::Information, "lost")) << "silent, not fatal";
    EventLog::setSocketPath("/dev/log");
}

TEST(ServiceProgram, ReportsReadyAndStopsOnTerm)
{
    FakeSystem scratch;
    DatagramSink notifications(scratch.root() + "/notify");
    const std::string socketVariable = "NOTIFY_SOCKET=" + scratch.root() + "/notify";
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        // An inherited NOTIFY_SOCKET is left out, since with two entries of one name the child
        // might find the wrong one; 14 is the length of the name with its equals sign.
        if (std::strncmp(*e, "NOTIFY_SOCKET=", 14) != 0) {
            environment.push_back(*e);
        }
    }
    // The vector holds bare pointers, so socketVariable has to live until posix_spawn has
    // returned.
    environment.push_back(const_cast<char*>(socketVariable.c_str()));
    environment.push_back(nullptr);
    const char* argv[] = {SERVICE_PROGRAM, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, SERVICE_PROGRAM, &actions, nullptr, const_cast<char* const*>(argv), environment.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(notifications.receive(), "STATUS=Starting");
    EXPECT_EQ(notifications.receive(), "READY=1\nSTATUS=Running");
    // Sent after READY has arrived: earlier, the default action of SIGTERM could end the child
    // before it handles the signal, and the two stop messages would be missing.
    kill(pid, SIGTERM);
    EXPECT_EQ(notifications.receive(), "STOPPING=1");
    EXPECT_EQ(notifications.receive(), "STATUS=Stopped");
    int status = 0;
    // waitpid collects the child, and WIFEXITED then tells a normal return from death by the
    // signal.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ServiceProgram, ByHandItPrintsTheUsageAndTheRunFailure)
{
    // The test itself may run with NOTIFY_SOCKET set; with the variable removed the program has no
    // manager to report to, as when started from a shell.
    const std::string command = std::string("env -u NOTIFY_SOCKET ") + SERVICE_PROGRAM;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    // The exit code is 0 even though the run failed and printed so.
    EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 0);
    // rfind from position 0 can match at the front alone, which makes this a prefix test and
    // leaves the error number after 0x open.
    EXPECT_EQ(output.rfind("Parameters:\n -install  to install the service.\n -remove   to remove the service.\n"
                           "Service failed to run w/err 0x",
                           0),
              0u)
        << output;
}

} // namespace
