#pragma once

#include <string>

// Points PoCL's kernel cache at a folder of this test run while the object lives, so every run
// compiles its programs afresh and leaves nothing behind. Made before the first OpenCL call.
class PrivatePoclCache
{
public:
    explicit PrivatePoclCache(const char* prefix);
    ~PrivatePoclCache();
    PrivatePoclCache(const PrivatePoclCache&) = delete;
    PrivatePoclCache& operator=(const PrivatePoclCache&) = delete;

private:
    std::string folder;
};
