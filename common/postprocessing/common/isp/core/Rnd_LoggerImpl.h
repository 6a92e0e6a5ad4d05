#pragma once

#include "Rnd_Logger.h"

namespace IxaIsp {

// Formats lines and hands them to the installed sink. No lock: the printf-style log shares one
// buffer, so callers serialise their calls (the application's library mutex does).
class Rnd_LoggerImpl : public Rnd_Logger
{
public:
    static constexpr size_t BufferSize = 1024;

    Rnd_LoggerImpl();
    ~Rnd_LoggerImpl() override;

    void log(int level, const char* format, ...) override IXAISP_PRINTF(3, 4);
    void log(int level, const std::string& text) override;
    void setTimestamps(bool enabled) override;
    void setMinLevel(int level) override;
    void setSink(const std::shared_ptr<Rnd_LoggerInterface>& sink) override;

private:
    void emit(int level, const char* text);

    std::shared_ptr<Rnd_LoggerInterface> sink;
    char buffer[BufferSize];
    bool timestamps = false;
    int minLevel = 1;
};

} // namespace IxaIsp
