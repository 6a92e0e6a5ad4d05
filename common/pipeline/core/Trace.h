#pragma once

#include "ITrace.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

// One recorded event of the trace file.
struct TraceEvent
{
    int id = 0;
    std::string name;
    std::string category;
    unsigned int threadNumber = 0;
    std::string phase;          // "B", "E", "b", "e", "n" or "i"
    std::int64_t timestamp = 0; // microseconds since the trace was opened
};

// Writes trace events to a trace-event JSON file that a trace viewer opens as a timeline.
// Any thread may call it; mutex guards the file, both tables and the counters.
class Trace : public ITrace
{
public:
    // Opens the file with mode "w+" and writes the header; see isOpen.
    explicit Trace(const std::string& path);
    // Closes the event list so that the file is valid JSON.
    ~Trace() override;
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // false when the file could not be opened; such a trace records nothing.
    bool isOpen() const;

    int begin(const std::string& name, const std::string& category) override;
    void end(int id) override;
    int asyncBegin(const std::string& name, const std::string& category) override;
    void asyncEnd(int id) override;
    void instant(const std::string& name) override;
    void setThreadName(const std::string& name) override;

private:
    int open(const std::string& name, const std::string& category, const char* phase);
    void close(int id, const char* phase);
    std::int64_t now() const;
    unsigned int threadNumber();
    void write(const TraceEvent& event);

    std::FILE* file = nullptr;
    std::mutex mutex;
    std::int64_t startTime = 0;
    std::unordered_map<std::thread::id, unsigned int> threadTable;
    int nextThreadNumber = 1;
    std::unordered_map<int, TraceEvent> openEvents;
    int nextId = 0;
};
