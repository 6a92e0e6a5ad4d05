/*
 * Keeps a loaded library together with typed pointers to its functions. The constructor fills the
 * pointers, a caller asks hasDisplayEntries() or hasCrossfireEntries() before calling through
 * them, and the structs give the byte layout those calls work on. The pointers are good only while
 * the object lives, since its SharedLibrary member unloads the code on destruction.
 */
#pragma once

#include "SharedLibrary.h"

#include <cstddef>

// AMD's display library: adapter, display and Crossfire queries. The display queries need the
// first six entry points, the Crossfire check all eight. One instance per user and thread.
class AdlLibrary
{
public:
    // Records in the library's own memory layout; only the fields the callers need are named
    // for what they are, the rest only keep the layout.
    struct AdapterInfo
    {
        int size;
        int adapterIndex;
        char udid[256];
        int busNumber;
        int deviceNumber;
        int functionNumber;
        int vendorId;
        char adapterName[256];
        char displayName[256];
        int present;
        int exist;
        char driverPath[256];
        char driverPathExt[256];
        char pnpString[256];
        int osDisplayIndex;
    };
    struct DisplayInfo
    {
        int displayLogicalIndex;
        int displayPhysicalIndex;
        int displayLogicalAdapterIndex;
        int displayPhysicalAdapterIndex;
        int displayControllerIndex;
        char displayName[256];
        char displayManufacturerName[256];
        int displayType;
        int displayOutputType;
        int displayConnector;
        int displayInfoMask;
        int displayInfoValue;
    };
    struct CrossfireComb
    {
        int numLinkAdapter;
        int adaptLink[3];
    };
    struct CrossfireInfo
    {
        int errorCode;
        int state;
        int supported;
    };
    static constexpr int kDisplayConnected = 0x1;

    using Malloc = void* (*)(int size);
    using MainControlCreate = int (*)(Malloc callback, int enumConnectedAdapters);
    using MainControlDestroy = int (*)();
    using NumberOfAdaptersGet = int (*)(int* count);
    using AdapterInfoGet = int (*)(AdapterInfo* info, int inputSize);
    using AdapterActiveGet = int (*)(int adapterIndex, int* status);
    using DisplayInfoGet = int (*)(int adapterIndex, int* count, DisplayInfo** info, int forceDetect);
    using CrossfireGet = int (*)(int adapterIndex, CrossfireComb* comb, CrossfireInfo* info);
    using CrossfireCaps = int (*)(int adapterIndex, int* preferred, int* count, CrossfireComb** combs);

    explicit AdlLibrary(const std::vector<std::string>& candidates);
    // Tells only that the six functions were found, not that the library has been initialised or
    // that a call will succeed.
    bool hasDisplayEntries() const
    {
        return mainControlCreate && mainControlDestroy && numberOfAdaptersGet && adapterInfoGet && adapterActiveGet &&
               displayInfoGet;
    }
    // Implies hasDisplayEntries(), so a caller that needs Crossfire tests this one alone.
    bool hasCrossfireEntries() const { return hasDisplayEntries() && crossfireGet && crossfireCaps; }
    const SharedLibrary& library() const { return module; }

    // These stay null when the library or the name is not found, so a call without a check may go
    // through a null pointer.
    MainControlCreate mainControlCreate = nullptr;
    MainControlDestroy mainControlDestroy = nullptr;
    NumberOfAdaptersGet numberOfAdaptersGet = nullptr;
    AdapterInfoGet adapterInfoGet = nullptr;
    AdapterActiveGet adapterActiveGet = nullptr;
    DisplayInfoGet displayInfoGet = nullptr;
    CrossfireGet crossfireGet = nullptr;
    CrossfireCaps crossfireCaps = nullptr;

private:
    // Cannot be copied, which makes this class non-copyable too: no two objects close the same
    // handle.
    SharedLibrary module;
};

// Nine 4-byte ints and six 256-byte arrays: 36 + 1536 = 1572. A field added, dropped or resized
// stops the build here instead of shifting the fields after it.
static_assert(sizeof(AdlLibrary::AdapterInfo) == 1572, "AdapterInfo layout");
// Ten ints and two arrays: 40 + 512 = 552.
static_assert(sizeof(AdlLibrary::DisplayInfo) == 552, "DisplayInfo layout");
