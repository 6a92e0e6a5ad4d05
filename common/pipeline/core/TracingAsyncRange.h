#pragma once

#include "TracingLongRange.h"

// Long ranges drawn as asynchronous ranges of the process-wide trace.
class TracingAsyncRange : public TracingLongRange<long, long>
{
public:
    // The one the stitcher keeps its ranges in: made on first use, destroyed at exit.
    static TracingAsyncRange& instance();

protected:
    long beginRange(const char* name, long argument) override;
    void endRange(long id) override;
};
