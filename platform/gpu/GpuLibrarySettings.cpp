/*
 * Keeps three lists of library names in a single process-wide object. The public getters and
 * setters pass a pointer to the wanted member to read() or write(), so the locking is written
 * once.
 */
#include "GpuLibrarySettings.h"

#include <mutex>

namespace {

struct Settings
{
    std::mutex mutex;
    std::vector<std::string> cudaDriver{"libcuda.so.1", "libcuda.so"};
    std::vector<std::string> nvml{"libnvidia-ml.so.1", "libnvidia-ml.so"};
    // The second name is the 32-bit library of older driver installs.
    std::vector<std::string> adl{"libatiadlxx.so", "libatiadlxy.so"};
};

Settings& settings()
{
    // Built on first use, so it is ready even when called during another file's static
    // initialisation.
    static Settings instance;
    return instance;
}

std::vector<std::string> read(std::vector<std::string> Settings::*field)
{
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The copy is made before the lock is released, so a later write() cannot change what the
    // caller holds.
    return s.*field;
}

void write(std::vector<std::string> Settings::*field, const std::vector<std::string>& value)
{
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.*field = value;
}

} // namespace

std::vector<std::string> GpuLibrarySettings::cudaDriver()
{
    return read(&Settings::cudaDriver);
}

std::vector<std::string> GpuLibrarySettings::nvml()
{
    return read(&Settings::nvml);
}

std::vector<std::string> GpuLibrarySettings::adl()
{
    return read(&Settings::adl);
}

void GpuLibrarySettings::setCudaDriver(const std::vector<std::string>& candidates)
{
    write(&Settings::cudaDriver, candidates);
}

void GpuLibrarySettings::setNvml(const std::vector<std::string>& candidates)
{
    write(&Settings::nvml, candidates);
}

void GpuLibrarySettings::setAdl(const std::vector<std::string>& candidates)
{
    write(&Settings::adl, candidates);
}
