/*
 * Writes each event as one line of JSON at the moment it happens. The constructor writes a header
 * that leaves the event list open, and the destructor ends the list. In between, open stores a
 * copy of its event under a fresh id, and close looks that copy up to write the matching end
 * event. instant, open and close take the mutex, which is not recursive, so threadNumber and write
 * rely on it being held and must not lock it themselves.
 */
#include "Trace.h"

#include <QString>
#include <chrono>
#include <cstring>
#include <iostream>

namespace {

// Ends inside the traceEvents array; the file is complete JSON only once the footer has been
// written.
const char kHeader[] = "\n"
                       "{\n"
                       "    \"displayTimeUnit\": \"ms\",\n"
                       "    \"otherData\": {\n"
                       "        \"version\": \"IXA Kestrova v1.0\"\n"
                       "    },\n"
                       "    \"traceEvents\": [\n";

// An empty object makes the list valid after the last event's comma.
const char kFooter[] = "{}\n]\n}";

bool isPlainAscii(const std::string& text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Names come from file names and tickets, so they may hold quotes, control characters or broken
// UTF-8; escaped, the file stays valid JSON whatever they hold.
std::string jsonEscaped(const std::string& raw)
{
    // Decoding through QString replaces broken UTF-8 sequences with the replacement character.
    // Plain ASCII cannot be broken and skips the round trip.
    const std::string text = isPlainAscii(raw) ? raw : QString::fromUtf8(raw.data(), int(raw.size())).toStdString();
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", byte);
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

Trace::Trace(const std::string& path)
{
    std::cout << "Tracing: saving to " << path << std::endl;
    // A steady clock does not jump when the system time is changed, so timestamps never run
    // backwards.
    startTime =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // An existing file at this path is emptied.
    file = std::fopen(path.c_str(), "w+");
    if (file) {
        std::fwrite(kHeader, 1, std::strlen(kHeader), file);
    }
}

Trace::~Trace()
{
    if (file) {
        std::fwrite(kFooter, 1, std::strlen(kFooter), file);
        std::fclose(file);
    }
}

bool Trace::isOpen() const
{
    return file != nullptr;
}

int Trace::begin(const std::string& name, const std::string& category)
{
    return open(name, category, "B");
}

void Trace::end(int id)
{
    close(id, "E");
}

int Trace::asyncBegin(const std::string& name, const std::string& category)
{
    return open(name, category, "b");
}

void Trace::asyncEnd(int id)
{
    close(id, "e");
}

void Trace::instant(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    TraceEvent event;
    // Takes an id from the shared counter but is not kept in openEvents, as nothing closes an
    // instant.
    event.id = nextId++;
    event.name = name;
    event.phase = "i";
    event.timestamp = now();
    event.threadNumber = threadNumber();
    write(event);
}

void Trace::setThreadName(const std::string&) {}

int Trace::open(const std::string& name, const std::string& category, const char* phase)
{
    std::lock_guard<std::mutex> lock(mutex);
    TraceEvent event;
    event.id = nextId++;
    event.name = name;
    event.category = category;
    event.phase = phase;
    event.timestamp = now();
    event.threadNumber = threadNumber();
    // Kept until close, which is given only the id and needs the name and category again.
    openEvents[event.id] = event;
    write(event);
    return event.id;
}

void Trace::close(int id, const char* phase)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = openEvents.find(id);
    // An unknown id, or one closed already, writes nothing.
    if (it == openEvents.end()) {
        return;
    }
    // A copy, because erasing the entry below would destroy the event it refers to.
    TraceEvent event = it->second;
    event.phase = phase;
    event.timestamp = now();
    // The number of the closing thread, not the opening one. Viewers pair "B" with "E" per thread,
    // so such a range has to end on the thread that began it; asynchronous ranges are paired by id
    // and may end elsewhere.
    event.threadNumber = threadNumber();
    openEvents.erase(it);
    write(event);
}

std::int64_t Trace::now() const
{
    const std::int64_t nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // Whole microseconds, rounded down: 2,500,700 ns after the start gives 2500.
    return (nanoseconds - startTime) / 1000;
}

unsigned int Trace::threadNumber()
{
    // emplace leaves a known thread's entry alone. A new thread gets the next number, starting
    // from 1, in the order of first events.
    const auto inserted = threadTable.emplace(std::this_thread::get_id(), 0u);
    if (inserted.second) {
        inserted.first->second = static_cast<unsigned int>(nextThreadNumber++);
    }
    return inserted.first->second;
}

void Trace::write(const TraceEvent& event)
{
    // Without a file, ids are still handed out and open events still tracked; only the output is
    // skipped.
    if (!file) {
        return;
    }
    // Built as a string rather than in a fixed buffer, so a long name is written whole.
    std::string line;
    const std::string common = "{\"name\": \"" + jsonEscaped(event.name) + "\", ";
    const std::string tail = "\"pid\": 12345, \"tid\": " + std::to_string(event.threadNumber) +
                             ", \"ts\": " + std::to_string(event.timestamp);
    if (event.phase == "B" || event.phase == "E") {
        line = common + "\"cat\": \"" + jsonEscaped(event.category) + "\", \"ph\": \"" + event.phase + "\", " + tail +
               "},\n";
    } else if (event.phase == "b" || event.phase == "n" || event.phase == "e") {
        // Only asynchronous events carry the id in the file, since it is what joins their two
        // ends.
        line = common + "\"cat\": \"" + jsonEscaped(event.category) + "\", \"ph\": \"" + event.phase + "\", " + tail +
               ", \"id\":" + std::to_string(event.id) + "},\n";
    } else if (event.phase == "i") {
        line = common + "\"ph\": \"" + event.phase + "\", " + tail + "},\n";
    } else {
        return;
    }
    std::fwrite(line.data(), 1, line.size(), file);
}
