/*
 * Passes the base class's ranges to the trace as asynchronous events, ignoring the argument given
 * to beginRange.
 */
#include "TracingAsyncRange.h"

#include "Tracing.h"

TracingAsyncRange& TracingAsyncRange::instance()
{
    static TracingAsyncRange range;
    return range;
}

long TracingAsyncRange::beginRange(const char* name, long)
{
    // A std::string cannot be built from a null pointer.
    return Tracing::instance()->asyncBegin(name ? name : "");
}

void TracingAsyncRange::endRange(long id)
{
    Tracing::instance()->asyncEnd(static_cast<int>(id));
}
