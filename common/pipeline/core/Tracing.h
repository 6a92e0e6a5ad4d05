#pragma once

#include "ITrace.h"

#include <memory>
#include <mutex>
#include <string>

// The process-wide trace holder every stage reaches. Tracing is on when the environment variable
// TARNIK_TRACING is set at the first trace call: "1" writes the default file (IxaTracing.json in
// the system's temporary folder), any other value names the file, falling back to the default
// when it cannot be written. Any thread may trace; mutex is held around every call into the sink,
// always before the sink's own lock. The holder lives until the process exits.
class Tracing
{
public:
    static Tracing* instance();
    // Where "1" (or an unusable path) sends the trace.
    static std::string defaultPath();

    int begin(const std::string& name);
    void end(int id);
    int asyncBegin(const std::string& name);
    void asyncEnd(int id);
    void instant(const std::string& name);
    void setThreadName(const std::string& name);
    // Whether TARNIK_TRACING was set when the holder was made.
    bool isEnabled() const;

    Tracing(const Tracing&) = delete;
    Tracing& operator=(const Tracing&) = delete;

private:
    friend struct std::default_delete<Tracing>;
    Tracing();
    ~Tracing();
    static void destroy();

    std::unique_ptr<ITrace> trace;
    std::mutex mutex;
    bool enabled = false;
};
