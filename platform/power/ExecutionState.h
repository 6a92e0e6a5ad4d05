#pragma once

#include <QString>
#include <cstdint>

// The execution-state requirements a thread can place, with the values of the Windows power API.
enum ExecutionStateFlag : std::uint32_t
{
    ES_SYSTEM_REQUIRED = 0x00000001,
    ES_DISPLAY_REQUIRED = 0x00000002,
    ES_AWAYMODE_REQUIRED = 0x00000040,
    ES_CONTINUOUS = 0x80000000,
};

// Places or clears the calling thread's lasting requirement and returns the thread's previous
// state. With ES_CONTINUOUS and a requirement, the machine stays out of idle sleep (and, with
// ES_DISPLAY_REQUIRED alone, the screen stays on) until the same thread calls again with
// ES_CONTINUOUS alone, or ends. Here the requirement is an inhibitor held with logind (the setting
// "power/logindBus": "system" unless set, or a D-Bus address), else with the desktop's screen saver
// (the setting "power/screenSaverBus": "session" unless set); reason is the text those services show
// for it. When neither takes the request nothing holds the machine awake; the state still follows
// the call, as the caller cannot tell. A request without ES_CONTINUOUS only resets an idle timer,
// which neither service offers: it changes nothing here. Any thread; each thread's requirement is
// its own.
std::uint32_t SetThreadExecutionState(std::uint32_t flags, const QString& reason = QString());
