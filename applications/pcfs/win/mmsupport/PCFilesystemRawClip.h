#pragma once

#include "PCFilesystemClip.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// A clip backed by a clip record: frames first .. first + count - 1 of the frame area.
class PCFilesystem::RawClip : public PCFilesystem::Clip
{
public:
    // An empty clip, for a rebuild (the caller sets the first frame).
    explicit RawClip(PCFilesystem* owner);
    // From a record of BlockSize bytes (a shorter one gives an empty clip).
    RawClip(PCFilesystem* owner, const QByteArray& record);

    // frameCount frames of FrameBytes; a count no 64-bit size can hold is refused by the table's
    // checks (MediaModuleCapacity::holds) before a clip is shown, and reads here as the largest size.
    std::int64_t size() const override;
    // At or past the end -1; else what the back end delivered of min(length, size - offset) bytes.
    std::int64_t read(void* buffer, std::uint64_t length, std::uint64_t offset) const override;

    QString describe() const override;
    // first + count - 1 as the logs show it: -1 for a clip of no frames at frame 0. The fields come
    // from the disk, so the sum is formed unsigned.
    QString lastFrameText() const;

    // The clip's record: zeros but its fields; name and camera id in Latin-1, NUL-terminated.
    QByteArray writeRecord() const;
    // Type from record flags: bit 0 bracketing (whatever bit 1 holds), else bit 1 time-lapse.
    static ClipType typeOfFlags(std::uint32_t flags);

    std::uint64_t firstFrame = 0;
    std::uint64_t frameCount = 0;
    QString cameraId;
};
