#pragma once

#include "TrayIcon.h"

#include <memory>

// Makes the tray icons of the notifications. The desktop's system tray serves unless a backend is
// installed (tests install a recording one). GUI thread.
class TrayBackend
{
public:
    virtual ~TrayBackend();

    virtual std::unique_ptr<TrayIcon> createIcon() = 0;

    // The installed backend, else the system tray.
    static TrayBackend& current();
    // Not owned; it must stay until it is replaced or nullptr (the system tray again) is installed.
    static void install(TrayBackend* backend);
};
