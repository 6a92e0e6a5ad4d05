/*
 * Writes log entries to a local datagram socket that is opened and closed within the call. The
 * configured path is the only state calls share, and a mutex guards it.
 */
#include "EventLog.h"

#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::mutex pathMutex;
std::string socketPath = "/dev/log";

int severityOf(int type)
{
    switch (type) {
    case EventLog::Error:
        return 3;
    case EventLog::Warning:
        return 4;
    default:
        return 6;
    }
}

} // namespace

void EventLog::setSocketPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(pathMutex);
    socketPath = path;
}

bool EventLog::write(const std::string& source, int type, const std::string& text)
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(pathMutex);
        path = socketPath;
    }
    sockaddr_un address{};
    // The test is >= because the terminating NUL is copied too: with 108 bytes in sun_path, 107
    // characters still fit.
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    constexpr int DaemonFacility = 3 << 3;
    // The severity fits in the three low bits left free by the facility: 24 | 3 gives "<27>" for
    // an Error.
    const std::string line = "<" + std::to_string(DaemonFacility | severityOf(type)) + ">" + source + ": " + text;
    const bool sent = sendto(fd, line.data(), line.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                             sizeof address) == ssize_t(line.size());
    close(fd);
    return sent;
}
