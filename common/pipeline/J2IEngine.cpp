/*
 * Holds one process-wide engine pointer; installing another, or null, replaces it.
 */
#include "J2IEngine.h"

#include <atomic>

namespace {
std::atomic<J2IEngine*> installed{nullptr};
}

J2IEngine* J2IEngine::instance()
{
    return installed.load();
}

void J2IEngine::install(J2IEngine* engine)
{
    installed.store(engine);
}
