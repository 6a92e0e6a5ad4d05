#pragma once

#include <string>
#include <vector>

// Which GPUs drive a display, as the vendors' management libraries (NVML, ADL) tell it, and
// whether AMD Crossfire is on. Absent libraries, entry points or failing calls give empty lists
// and false, never an error.

// Process-wide lists of lower-case PCI bus ids, built once on first call from the libraries
// named by GpuLibrarySettings; only read afterwards.
const std::vector<std::string>& nvidiaDisplayBusIds();
const std::vector<std::string>& amdDisplayBusIds();
// Loads ADL afresh on every call.
bool amdCrossfireEnabled();

// The same questions asked of the given library candidates, without caching.
std::vector<std::string> queryNvidiaDisplayBusIds(const std::vector<std::string>& nvmlCandidates);
std::vector<std::string> queryAmdDisplayBusIds(const std::vector<std::string>& adlCandidates);
bool queryAmdCrossfireEnabled(const std::vector<std::string>& adlCandidates);

// "%04x:%02x:%02x.%01x" of domain, bus, device and function.
std::string formatPciBusId(unsigned domain, unsigned bus, unsigned device, unsigned function);
