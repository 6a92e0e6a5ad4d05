#pragma once

#include "BaseFrameInterface.h"

struct FrameLayout;
class Ticket;

// A frame as its consumer sees it.
class ReadableFrame : public virtual BaseFrameInterface
{
public:
    virtual const FrameLayout* layout() = 0;
    virtual Ticket& ticket() = 0;
    // The consumer is finished with the frame; once per hand-out, twice for a retained frame.
    virtual void readDone() = 0;
};
