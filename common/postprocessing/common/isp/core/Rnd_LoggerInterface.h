#pragma once

namespace IxaIsp {

// Sink of the library's log lines, implemented by the application.
class Rnd_LoggerInterface
{
public:
    virtual ~Rnd_LoggerInterface();
    virtual void write(int level, const char* text) = 0;
};

} // namespace IxaIsp
