/*
 * Filters messages by level, adds a time and level prefix if asked to, and passes each line to the
 * sink. Both log overloads end in emit, which relies on them having checked that a sink is set.
 */
#include "Rnd_LoggerImpl.h"

#include "Rnd_LoggerInterface.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace IxaIsp {

namespace {
const char* const levelNames[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
}

Rnd_LoggerInterface::~Rnd_LoggerInterface() = default;
Rnd_Logger::~Rnd_Logger() = default;

Rnd_LoggerImpl::Rnd_LoggerImpl()
{
    buffer[0] = '\0';
}

Rnd_LoggerImpl::~Rnd_LoggerImpl() = default;

void Rnd_LoggerImpl::log(int level, const char* format, ...)
{
    // Checked before formatting, so a dropped message costs no formatting work.
    if (!sink || level < minLevel) {
        return;
    }
    std::memset(buffer, 0, sizeof(buffer));
    va_list args;
    va_start(args, format);
    // Bounded by the buffer: a longer message is cut, never written past the end.
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // An empty message and a formatting error (negative length) both produce no line.
    if (length > 0) {
        emit(level, buffer);
    }
}

void Rnd_LoggerImpl::log(int level, const std::string& text)
{
    if (!sink || level < minLevel) {
        return;
    }
    emit(level, text.c_str());
}

void Rnd_LoggerImpl::setTimestamps(bool enabled)
{
    timestamps = enabled;
}

void Rnd_LoggerImpl::setMinLevel(int level)
{
    minLevel = level;
}

void Rnd_LoggerImpl::setSink(const std::shared_ptr<Rnd_LoggerInterface>& newSink)
{
    sink = newSink;
}

void Rnd_LoggerImpl::emit(int level, const char* text)
{
    if (!timestamps) {
        sink->write(level, text);
        return;
    }
    // The level indexes levelNames below. Without timestamps any level passes through unchecked.
    if (level < 0 || level > 4) {
        throw Exceptions::NotSupported();
    }
    using Ticks = std::chrono::duration<long long, std::ratio<1, 10000000>>;
    // Counts units of 100 ns since the epoch.
    const long long ticks =
        std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
    const long long seconds = ticks / 10000000;
    // For 15234567 ticks, seconds is 1 and this gives 1523 - 1000 = 523.
    const long long milliseconds = ticks / 10000 - seconds * 1000;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    // %T gives HH:MM:SS, 8 characters and the terminator.
    char clock[16];
    std::strftime(clock, sizeof(clock), "%T", &local);
    char millis[24];
    // Padded to three digits, so 7 ms reads .007 and not .7.
    std::snprintf(millis, sizeof(millis), "%03lld", milliseconds);
    std::string line = clock;
    line += ".";
    line += millis;
    line += " [ISP][";
    line += levelNames[level];
    line += "] ";
    line += text;
    sink->write(level, line.c_str());
}

} // namespace IxaIsp
