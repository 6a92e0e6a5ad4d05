/*
 * Turns a clip's fixed-size table record into fields and back, and serves the clip's bytes as one
 * contiguous run of frames. The record constructor and writeRecord use the same little-endian
 * offsets, so a changed layout must be changed in both. Reading maps a file offset to a disk
 * position through firstFrame and goes directly to the owner's back end, so the clip holds no
 * frame data itself. Sizes and positions come from numbers found on the disk and are therefore
 * checked for overflow before use.
 */
#include "PCFilesystemRawClip.h"

#include "MediaModuleLayout.h"
#include "PCFilesystemBackend.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

constexpr int CameraIdOffset = 4;
constexpr int CameraIdBytes = 10;
constexpr int CameraIdRoom = 11; // and a NUL, so the text never reaches the clip number at 16
constexpr int ClipNumberOffset = 16;
constexpr int FirstFrameOffset = 24;
constexpr int FrameCountOffset = 32;
constexpr int TimestampOffset = 40;
constexpr int NameOffset = 48;
constexpr int NameRoom = 255;
constexpr int FlagsOffset = 304;

template <class T>
T field(const QByteArray& record, int offset)
{
    // Copied out rather than read through a cast pointer, which alignment and aliasing rules
    // forbid; offset + sizeof(T) must lie inside the record, since nothing checks it here.
    T value;
    std::memcpy(&value, record.constData() + offset, sizeof(T));
    return qFromLittleEndian(value);
}

template <class T>
void putField(std::array<char, MediaModuleLayout::BlockSize>& record, int offset, T value)
{
    value = qToLittleEndian(value);
    std::memcpy(record.data() + offset, &value, sizeof(T));
}

} // namespace

PCFilesystem::RawClip::RawClip(PCFilesystem* owner)
    : Clip(owner)
{
}

PCFilesystem::RawClip::RawClip(PCFilesystem* owner, const QByteArray& record)
    : Clip(owner)
{
    // Must come before the first field(), which would read past the end of a short record.
    if (record.size() < MediaModuleLayout::BlockSize) {
        return;
    }
    clipNumber = field<quint32>(record, ClipNumberOffset);
    firstFrame = field<quint64>(record, FirstFrameOffset);
    frameCount = field<quint64>(record, FrameCountOffset);
    timestamp = field<quint64>(record, TimestampOffset);
    const char* nameField = record.constData() + NameOffset;
    // Stops after 255 bytes, at offset 303, so a name without a NUL cannot run into the flags at
    // 304.
    const int nameLength = int(std::find(nameField, nameField + NameRoom, '\0') - nameField);
    name = QLatin1String(nameField, nameLength);
    // Exactly ten characters, NULs included: a shorter id never matches one built from a frame.
    cameraId = QLatin1String(record.constData() + CameraIdOffset, CameraIdBytes);
    // Comes after the name is set, because setType builds the path from it.
    setType(typeOfFlags(field<quint32>(record, FlagsOffset)));
}

PCFilesystem::ClipType PCFilesystem::RawClip::typeOfFlags(std::uint32_t flags)
{
    if (flags & 1u) {
        return Bracketing;
    }
    return (flags & 2u) ? TimeLapse : Normal;
}

std::int64_t PCFilesystem::RawClip::size() const
{
    const std::uint64_t max = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    // Dividing the limit avoids the multiplication that could itself overflow.
    if (frameCount > max / MediaModuleLayout::FrameBytes) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return std::int64_t(frameCount * MediaModuleLayout::FrameBytes);
}

std::int64_t PCFilesystem::RawClip::read(void* buffer, std::uint64_t length, std::uint64_t offset) const
{
    const std::uint64_t total = std::uint64_t(size());
    // At or past the end there is nothing to read: -1, as for any offset of an empty clip.
    if (offset >= total) {
        return -1;
    }
    // Cannot wrap, as offset is below total here.
    const std::uint64_t wanted = std::min(length, total - offset);
    std::uint64_t start = 0;
    if (owner == nullptr || owner->backend() == nullptr) {
        return 0;
    }
    // Without these tests a wrapped position would read some other place on the disk.
    if (!MediaModuleLayout::frameOffset(firstFrame, start) ||
        offset > std::numeric_limits<std::uint64_t>::max() - start) {
        return -1;
    }
    return std::int64_t(owner->backend()->read(buffer, wanted, start + offset));
}

QString PCFilesystem::RawClip::describe() const
{
    return QStringLiteral("Clip: %1\nPath: %2\nID: %3\nPos: %4 - %5\nTimestamp: %6\nDevice ID: %7")
        .arg(name, path)
        .arg(clipNumber)
        .arg(firstFrame)
        .arg(lastFrameText())
        .arg(timestamp)
        .arg(cameraId);
}

QString PCFilesystem::RawClip::lastFrameText() const
{
    // First 10 and count 5 give 14, first 10 and count 0 give 9; only a sum of 0 is shown as -1.
    const std::uint64_t end = firstFrame + frameCount;
    return end == 0 ? QStringLiteral("-1") : QString::number(end - 1);
}

QByteArray PCFilesystem::RawClip::writeRecord() const
{
    // The zero fill supplies the NULs behind a short name or id and leaves the guard word at
    // offset 0 zero.
    std::array<char, MediaModuleLayout::BlockSize> record{};
    putField<quint32>(record, ClipNumberOffset, clipNumber);
    putField<quint64>(record, FirstFrameOffset, firstFrame);
    putField<quint64>(record, FrameCountOffset, frameCount);
    // Latin-1 both ways, so that a name read from a record is written back as it was.
    const QByteArray nameBytes = name.toLatin1().left(NameRoom);
    std::memcpy(record.data() + NameOffset, nameBytes.constData(), size_t(nameBytes.size()));
    const QByteArray idBytes = cameraId.toLatin1().left(CameraIdRoom);
    std::memcpy(record.data() + CameraIdOffset, idBytes.constData(), size_t(idBytes.size()));
    putField<quint64>(record, TimestampOffset, timestamp);
    // Reverses typeOfFlags, though flags of 3 are read as Bracketing and go back as 1.
    const std::uint32_t flags = type == Bracketing ? 1u : type == TimeLapse ? 2u : 0u;
    putField<quint32>(record, FlagsOffset, flags);
    return QByteArray(record.data(), int(record.size()));
}
