/*
 * Provides one process-wide mutex, constructed on the first call.
 */
#include "FftwLock.h"

std::mutex& fftwPlannerMutex()
{
    static std::mutex mutex;
    return mutex;
}
