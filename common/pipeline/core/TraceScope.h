#pragma once

#include <QString>

// A duration range of the process-wide trace: opened on construction, closed on destruction.
class TraceScope
{
public:
    explicit TraceScope(const QString& name);
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    int id = 0;
};
