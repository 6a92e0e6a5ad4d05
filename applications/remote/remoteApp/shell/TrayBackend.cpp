/*
 * Holds the process-wide choice of tray backend: a pointer that, while null, gives way to a system
 * tray backend built on first use.
 */
#include "TrayBackend.h"

#include "SystemTrayBackend.h"

namespace {

TrayBackend* installed = nullptr;

} // namespace

TrayBackend::~TrayBackend() = default;

TrayBackend& TrayBackend::current()
{
    if (installed)
        return *installed;
    static SystemTrayBackend system;
    return system;
}

void TrayBackend::install(TrayBackend* backend)
{
    installed = backend;
}
