/*
 * Hands out discovery objects made by the installed driver, which can be swapped at run time under
 * a mutex.
 */
#include "DeckLinkAPI.h"

#include <mutex>

namespace {

// Guards the pointer only; the driver's objects guard themselves.
std::mutex driverMutex;
std::shared_ptr<DeckLinkDriver> installedDriver;

} // namespace

void installDeckLinkDriver(std::shared_ptr<DeckLinkDriver> driver)
{
    std::lock_guard<std::mutex> lock(driverMutex);
    installedDriver = std::move(driver);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, std::uint32_t /*context*/, REFIID iid, void** object)
{
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    // Aggregation is not supported: a non-null outer is refused like an unknown class.
    if (clsid != CLSID_CDeckLinkDiscovery || outer) {
        return REGDB_E_CLASSNOTREG;
    }
    if (iid != IID_IDeckLinkDiscovery) {
        return E_NOINTERFACE;
    }
    std::shared_ptr<DeckLinkDriver> driver;
    {
        // The copy keeps the driver alive through createDiscovery even if another is installed
        // meanwhile, and the call runs without the lock.
        std::lock_guard<std::mutex> lock(driverMutex);
        driver = installedDriver;
    }
    if (!driver) {
        return REGDB_E_CLASSNOTREG;
    }
    IDeckLinkDiscovery* discovery = driver->createDiscovery();
    if (!discovery) {
        return E_FAIL;
    }
    *object = discovery;
    return S_OK;
}
