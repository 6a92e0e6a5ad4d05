#pragma once

#include <string>

// Status reports to the service manager that started the process (systemd's notification
// socket, named by $NOTIFY_SOCKET). Any thread.
class ServiceNotifier
{
public:
    // Whether the process was started by a service manager that listens for reports.
    static bool available();
    // Sends "KEY=value" lines ("READY=1", "STOPPING=1", "STATUS=..."); false when not sent.
    static bool notify(const std::string& state);
};
