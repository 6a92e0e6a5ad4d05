/*
 * Asks the GPU vendors' management libraries which adapters drive a display and whether AMD
 * Crossfire is on. The NVIDIA query loads NVML, initialises it, walks its devices and shuts it
 * down; both AMD queries go through an AdlSession, whose lifetime brackets their ADL calls. The
 * query functions take the library candidates as a parameter, and the parameterless functions at
 * the end pass in those of GpuLibrarySettings. Only the two bus id lists are kept, in
 * function-local statics.
 */
#include "GpuAdapterFacts.h"

#include "AdlLibrary.h"
#include "GpuLibrarySettings.h"
#include "NvmlLibrary.h"
#include "PipelineComputeLogging.h"

#include <QDebug>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The status of a successful ADL call; any other value, positive ones included, counts as a
// failure here.
constexpr int kAdlOk = 0;

// ADL allocates the arrays it returns through this; callers free them with std::free.
void* adlAllocate(int size)
{
    // A negative size cast to size_t would ask for a huge block, so it becomes a request for 0
    // bytes.
    return std::malloc(size > 0 ? static_cast<size_t>(size) : 0);
}

std::string lowerCase(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

void debugLine(const std::string& line)
{
    // Without noquote, QDebug would put the QString in quotation marks and escape its special
    // characters.
    qCDebug(lcPipelineCompute).noquote() << QString::fromStdString(line);
}

// ADL with its control block created; destroys it (only when created) and frees the library.
class AdlSession
{
public:
    explicit AdlSession(const std::vector<std::string>& candidates)
        : adl(candidates)
    {
        // Without the display entries created stays false, so usable() reports false and the
        // destructor has nothing to destroy.
        if (adl.hasDisplayEntries()) {
            // 1: only adapters that are physically present and enabled.
            created = adl.mainControlCreate(&adlAllocate, 1) == kAdlOk;
        }
    }
    ~AdlSession()
    {
        // The destructor's body runs before the adl member is destroyed, so the library is still
        // there for this call.
        if (created) {
            adl.mainControlDestroy();
        }
    }
    bool usable() const { return created; }

    // The adapter records, or none when the library cannot say.
    std::vector<AdlLibrary::AdapterInfo> adapters() const
    {
        int count = 0;
        // The count sizes the allocation below, so a failed call, zero, a negative number or an
        // implausibly large one ends here.
        if (adl.numberOfAdaptersGet(&count) != kAdlOk || count <= 0 || count > kMaxAdapters) {
            return {};
        }
        std::vector<AdlLibrary::AdapterInfo> records(static_cast<size_t>(count));
        std::memset(records.data(), 0, records.size() * sizeof(AdlLibrary::AdapterInfo));
        // Set after the memset, which would wipe it.
        for (auto& record : records) {
            record.size = sizeof(AdlLibrary::AdapterInfo);
        }
        // ADL wants the size of the buffer in bytes, not the number of records.
        const int bytes = static_cast<int>(records.size() * sizeof(AdlLibrary::AdapterInfo));
        if (adl.adapterInfoGet(records.data(), bytes) != kAdlOk) {
            return {};
        }
        return records;
    }

    AdlLibrary adl;

private:
    // More adapters than any machine holds means a broken answer, not a big machine.
    static constexpr int kMaxAdapters = 1024;
    // Becomes true only through a successful mainControlCreate, so that create and destroy stay
    // paired.
    bool created = false;
};

} // namespace

std::string formatPciBusId(unsigned domain, unsigned bus, unsigned device, unsigned function)
{
    // With domain 0, even three negative numbers cast to unsigned, at eight hex digits each, make
    // 31 characters and just fit with the terminator. The field widths are minimums, so large
    // values print wider instead of being cut.
    char text[32];
    std::snprintf(text, sizeof(text), "%04x:%02x:%02x.%01x", domain, bus, device, function);
    return text;
}

std::vector<std::string> queryNvidiaDisplayBusIds(const std::vector<std::string>& nvmlCandidates)
{
    std::vector<std::string> busIds;
    debugLine("Loading NVLMInfo: ");
    NvmlLibrary nvml(nvmlCandidates);
    debugLine("    " + nvml.library().path() + (nvml.library().isLoaded() ? "...OK" : "...NOT OK!"));
    // Returns before init, so no shutdown is owed.
    if (!nvml.usable()) {
        return busIds;
    }
    nvml.init();

    // Starts at zero so that a call that fails without writing it leaves the loop with nothing to
    // do.
    unsigned int count = 0;
    nvml.deviceGetCount(&count);
    debugLine("NVMLInfo - found " + std::to_string(count) + " devices");
    for (unsigned int i = 0; i < count; ++i) {
        debugLine("    Device " + std::to_string(i));
        NvmlLibrary::Device device = nullptr;
        nvml.deviceGetHandleByIndex(i, &device);
        int displayActive = 0;
        nvml.deviceGetDisplayActive(device, &displayActive);
        NvmlLibrary::PciInfo pci;
        // Zeroed so that a call that writes nothing gives an empty bus id instead of stack
        // contents.
        std::memset(&pci, 0, sizeof(pci));
        nvml.deviceGetPciInfo(device, &pci);
        // The library's text need not be terminated when a call failed half-way.
        const std::string busId(pci.busId, strnlen(pci.busId, sizeof(pci.busId)));
        debugLine("        DisplayActive: " + std::to_string(displayActive));
        debugLine("        PCI Bus: " + busId);
        if (displayActive) {
            busIds.push_back(lowerCase(busId));
        }
    }
    // Device handles end with the shutdown; the bus ids outlive it because they were copied into
    // strings.
    nvml.shutdown();
    return busIds;
}

std::vector<std::string> queryAmdDisplayBusIds(const std::vector<std::string>& adlCandidates)
{
    std::vector<std::string> busIds;
    AdlSession session(adlCandidates);
    if (!session.usable()) {
        return busIds;
    }
    for (const AdlLibrary::AdapterInfo& adapter : session.adapters()) {
        int displayCount = 0;
        AdlLibrary::DisplayInfo* displays = nullptr;
        if (session.adl.displayInfoGet(adapter.adapterIndex, &displayCount, &displays, 1) != kAdlOk) {
            // The pointer may still be null or already hold an array when the call fails;
            // std::free takes both.
            std::free(displays);
            continue;
        }
        bool connected = false;
        // A null array skips the loop whatever the count says, and the adapter then counts as not
        // connected.
        for (int d = 0; displays && d < displayCount; ++d) {
            if (displays[d].displayInfoValue & AdlLibrary::kDisplayConnected) {
                connected = true;
            }
        }
        std::free(displays);
        if (connected) {
            // The numbers as ADL gives them: cutting a bad one to its field width could name
            // another adapter.
            busIds.push_back(formatPciBusId(0, static_cast<unsigned>(adapter.busNumber),
                                            static_cast<unsigned>(adapter.deviceNumber),
                                            static_cast<unsigned>(adapter.functionNumber)));
        }
    }
    // One entry per adapter, whatever the number of its display outputs.
    std::sort(busIds.begin(), busIds.end());
    // std::unique drops only neighbouring duplicates, hence the sort before it. The result is in
    // text order, not in ADL's order.
    busIds.erase(std::unique(busIds.begin(), busIds.end()), busIds.end());
    return busIds;
}

// True as soon as one active adapter reports a nonzero state for its first Crossfire combination;
// the remaining adapters are then not asked.
bool queryAmdCrossfireEnabled(const std::vector<std::string>& adlCandidates)
{
    AdlSession session(adlCandidates);
    if (!session.usable() || !session.adl.hasCrossfireEntries()) {
        return false;
    }
    int count = 0;
    if (session.adl.numberOfAdaptersGet(&count) != kAdlOk) {
        return false;
    }
    for (int index = 0; index < count; ++index) {
        int active = 0;
        // A failure here ends the whole query with false, while a failing Crossfire call below
        // only leaves this one adapter as not enabled.
        if (session.adl.adapterActiveGet(index, &active) != kAdlOk) {
            return false;
        }
        if (!active) {
            continue;
        }
        int preferred = 0;
        int combinationCount = 0;
        AdlLibrary::CrossfireComb* combinations = nullptr;
        bool enabled = false;
        // The first combination may be read only when the call succeeded, gave an array and
        // counted at least one entry in it.
        if (session.adl.crossfireCaps(index, &preferred, &combinationCount, &combinations) == kAdlOk && combinations &&
            combinationCount > 0) {
            AdlLibrary::CrossfireInfo info{};
            if (session.adl.crossfireGet(index, &combinations[0], &info) == kAdlOk) {
                enabled = info.state != 0;
            }
        }
        // Freed before the early return below, so that neither outcome leaks the array.
        std::free(combinations);
        if (enabled) {
            return true;
        }
    }
    return false;
}

const std::vector<std::string>& nvidiaDisplayBusIds()
{
    // The settings are read on the first call only; changing them later does not alter the list.
    // The language makes this initialisation safe against concurrent first calls.
    static const std::vector<std::string> busIds = queryNvidiaDisplayBusIds(GpuLibrarySettings::nvml());
    return busIds;
}

const std::vector<std::string>& amdDisplayBusIds()
{
    // A static of its own, so asking for one vendor's list does not load the other vendor's
    // library.
    static const std::vector<std::string> busIds = queryAmdDisplayBusIds(GpuLibrarySettings::adl());
    return busIds;
}

bool amdCrossfireEnabled()
{
    return queryAmdCrossfireEnabled(GpuLibrarySettings::adl());
}
