#pragma once

#include "TracingLongRange.h"

// Long ranges drawn as asynchronous ranges of the process-wide trace.
class TracingAsyncRange : public TracingLongRange<long, long>
{
protected:
    long beginRange(const char* name, long argument) override;
    void endRange(long id) override;
};
