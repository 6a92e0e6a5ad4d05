#pragma once

#include "FrameUploader.h"

#include <QByteArray>

// The common part of the image-sequence readers (DPX/TIFF/PNG and EXR): the ticket's camera
// metadata must be present when it has a metadata section, and its timecode follows its frame
// index at 30 frames per second. Runs on the clip selector's thread.
class StillReaderBase : public FrameUploader
{
public:
    ~StillReaderBase() override;

    ReadResult read(Ticket& ticket, std::shared_ptr<WritableFrame> frame) override;
    // Files in the pattern's folder matching it with each "%<digits>d" taken as "*".
    static int frameCount(const QByteArray& pattern);
    // The first file of the sequence the ticket names: its frame index plus the start number of
    // its StillReaderTicketSection.
    static int fileNumber(const Ticket& ticket);

    int frameNumberOffset = 0;
    FrameRate frameRate{30, 1};
};
