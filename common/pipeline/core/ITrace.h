#pragma once

#include <string>

// A sink of trace events. Ids returned by the two begin operations close their ranges again.
class ITrace
{
public:
    virtual ~ITrace() = default;
    virtual int begin(const std::string& name, const std::string& category) = 0;
    virtual void end(int id) = 0;
    virtual int asyncBegin(const std::string& name, const std::string& category) = 0;
    virtual void asyncEnd(int id) = 0;
    virtual void instant(const std::string& name) = 0;
    virtual void setThreadName(const std::string& name) = 0;
};
