/*
 * Sends each report as one datagram to the Unix socket named in the environment, with a socket
 * opened and closed per call, so no state is shared between calls.
 */
#include "ServiceNotifier.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool ServiceNotifier::available()
{
    const char* path = std::getenv("NOTIFY_SOCKET");
    return path != nullptr && (path[0] == '/' || path[0] == '@');
}

bool ServiceNotifier::notify(const std::string& state)
{
    const char* path = std::getenv("NOTIFY_SOCKET");
    if (path == nullptr || (path[0] != '/' && path[0] != '@')) {
        return false;
    }
    sockaddr_un address{};
    const size_t length = std::strlen(path);
    // Leaves room for the terminating zero, which the zeroed address already holds.
    if (length >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path, length);
    if (path[0] == '@') {
        address.sun_path[0] = '\0'; // an abstract socket
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // A path counts its terminating zero, an abstract name does not: "/run/n" adds 7 bytes to the
    // offset, "@n" adds 2.
    const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + length + (path[0] == '@' ? 0 : 1));
    const bool sent = sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                             size) == ssize_t(state.size());
    close(fd);
    return sent;
}
