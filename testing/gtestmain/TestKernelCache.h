#pragma once

#include <string>

// Points PoCL's kernel cache, before the first OpenCL call, at the folder a test or benchmark process
// compiles its programs into.
//
// Shared: the folder the whole test run shares (IXA_KERNEL_CACHE, set by scripts/test.sh), so a program
// is compiled by the first process that builds it and loaded by every later one; PoCL writes each entry
// under a temporary name and renames it into place, so concurrent processes are safe. Without that
// variable (a test started by hand) the process gets a fresh folder of its own, as Cold does.
//
// Cold: always a fresh folder of this process, for the tests that must see programs compiled from
// source (build logs, compile failures, compile timing).
//
// A fresh folder goes at process exit, after the objects made later (a suite's shared handle ends its
// queued work then, and the driver may still compile for it), not when this object goes.
class TestKernelCache
{
public:
    enum class Kind
    {
        Shared,
        Cold
    };

    explicit TestKernelCache(const char* prefix, Kind kind = Kind::Shared);
    TestKernelCache(const TestKernelCache&) = delete;
    TestKernelCache& operator=(const TestKernelCache&) = delete;

    // The folder PoCL compiles into; empty when no folder could be made (PoCL's default then).
    const std::string& folder() const { return folder_; }

    // The run-wide folder named by IXA_KERNEL_CACHE, or empty.
    static std::string sharedFolder();

private:
    std::string folder_;
};
