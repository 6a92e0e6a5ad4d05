#pragma once

#include "Ticket.h"

#include <QByteArray>

// One raw live frame as a back end hands it to the frame decoder, which owns it once queued.
struct CapturedFrame
{
    // The 5,529,600 frame bytes, a private copy.
    QByteArray video;
    // Interleaved signed 32-bit samples of this frame; null when the frame has none.
    QByteArray audio;
    // Presentation fields filled by the back end.
    Ticket ticket;
    // The frame follows a break in the source's timing.
    bool discontinuity = false;
};
