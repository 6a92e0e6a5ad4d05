#pragma once

#include "FrameUploader.h"

#include <QFile>

class Ticket;

// Reads frames already in the output frame's own format from a raw frame file: records of an
// 8-byte header (frame number, int32 little-endian; 4 bytes reserved) and the frame's bytes, back
// to back. One file per reader, opened on the first read and kept; runs on the clip selector's thread.
class RawReader : public FrameUploader
{
public:
    static bool canRead(const Ticket& ticket);
    ReadResult read(Ticket& ticket, std::shared_ptr<WritableFrame> frame) override;

    static constexpr int headerSize = 8;
    QFile file;

private:
    // The frame number of the record header at offset; -1 when there is none to read there.
    int headerAt(qint64 offset, qint64 recordSize);
};
