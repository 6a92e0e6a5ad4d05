#pragma once

#include <string>

// Points PoCL's kernel cache at a folder of this test run, so every run compiles its programs
// afresh and leaves nothing behind. Made before the first OpenCL call. The folder goes at process
// exit, after the objects made later (a suite's shared handle ends its queued work then, and the
// driver may still compile for it), not when this object goes.
class PrivatePoclCache
{
public:
    explicit PrivatePoclCache(const char* prefix);
    PrivatePoclCache(const PrivatePoclCache&) = delete;
    PrivatePoclCache& operator=(const PrivatePoclCache&) = delete;
};
