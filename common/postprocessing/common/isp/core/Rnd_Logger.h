/*
 * Interface for writing leveled log lines to a replaceable sink.
 */
#pragma once

#include "Exception.h"

#include <memory>
#include <string>

namespace IxaIsp {

class Rnd_LoggerInterface;

// Log levels: 0 TRACE, 1 DEBUG, 2 INFO, 3 WARN, 4 ERROR.
class Rnd_Logger
{
public:
    virtual ~Rnd_Logger();
    // The positions count the hidden this as 1, so format is 3. A string literal picks this
    // overload, so a percent sign in it is read as a conversion.
    virtual void log(int level, const char* format, ...) IXAISP_PRINTF(3, 4) = 0;
    virtual void log(int level, const std::string& text) = 0;
    virtual void setTimestamps(bool enabled) = 0;
    virtual void setMinLevel(int level) = 0;
    virtual void setSink(const std::shared_ptr<Rnd_LoggerInterface>& sink) = 0;
};

} // namespace IxaIsp
