#pragma once

#include <string>

// The system log as the service's event log: one datagram per entry to the local syslog socket.
// Silent when there is no log to write to. Any thread.
class EventLog
{
public:
    enum Type
    {
        Error = 1,
        Warning = 2,
        Information = 4,
    };

    // "/dev/log" unless set (tests bind their own socket).
    static void setSocketPath(const std::string& path);
    // "<priority>source: text" with the daemon facility and the type's severity; false when not sent.
    static bool write(const std::string& source, int type, const std::string& text);
};
