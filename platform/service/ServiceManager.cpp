/*
 * Keeps unit files in one folder and runs systemctl as a child process. The file operations turn
 * errno into the caller's error text, and systemctl() does the same for a failed start or a
 * non-zero exit. Nothing here reloads systemd after a unit file changes; that takes a systemctl()
 * call of its own.
 */
#include "ServiceManager.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

SystemdServiceManager::SystemdServiceManager(std::string unitDirectory, std::string systemctlPath)
    : directory(std::move(unitDirectory))
    , program(std::move(systemctlPath))
{
}

bool SystemdServiceManager::unitExists(const std::string& unitName)
{
    struct stat info
    {
    };
    return stat((directory + "/" + unitName).c_str(), &info) == 0;
}

bool SystemdServiceManager::writeUnit(const std::string& unitName, const std::string& text, std::string& error)
{
    const std::string path = directory + "/" + unitName;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    // Checked after close(), so a failure to flush the last buffered bytes counts too.
    if (!out) {
        error = std::strerror(errno);
        return false;
    }
    chmod(path.c_str(), 0644);
    return true;
}

bool SystemdServiceManager::deleteUnit(const std::string& unitName, std::string& error)
{
    if (unlink((directory + "/" + unitName).c_str()) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool SystemdServiceManager::systemctl(const std::vector<std::string>& arguments, std::string* output,
                                      std::string& error)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not change until the spawn is done.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child; the dup2 copy on its standard output
    // stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds the write end, the read loop below would never see the end of the
    // output.
    close(pipeFds[1]);
    // posix_spawn returns the error number itself.
    if (spawned != 0) {
        close(pipeFds[0]);
        error = std::strerror(spawned);
        return false;
    }
    std::string collected;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        collected.append(buffer, size_t(got));
    }
    close(pipeFds[0]);
    int status = 0;
    // Waiting comes after reading: a child blocked on a full pipe would never exit.
    waitpid(pid, &status, 0);
    if (output != nullptr) {
        *output = collected;
    }
    // Exit code 3 gives "status 3", death by a signal "status -1"; the output is handed over in
    // both cases.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "systemctl exited with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return false;
    }
    return true;
}

void SystemdServiceManager::waitMilliseconds(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
