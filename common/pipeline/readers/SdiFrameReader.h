#pragma once

#include "SdiReaderBase.h"

class Ticket;

// Reads a raw SDI capture (".ixaraw", or ".ixaexb" for an exposure-bracketing capture): the
// camera's 5,529,600-byte SDI frames back to back, no header, frame n at n x 5,529,600. One file
// per reader, opened on the first load and kept; runs on the clip selector's thread.
class SdiFrameReader : public SdiReaderBase
{
public:
    static bool canRead(const Ticket& ticket);
    QString loadFrame(Ticket& ticket) override;
};
