/*
 * Composes a disk's content anew for each read instead of keeping one image. A read lays zeros,
 * magic, table, frames and lastly the written spans over each other through one clipping copy, so
 * the later layer wins where two meet. A write only records its span for later reads to show. Both
 * are bounded by the same disk end.
 */
#include "FuzzedDisk.h"

#include "MediaModuleLayout.h"
#include "SyntheticModule.h"

#include <algorithm>
#include <cstring>

namespace {

using Layout = MediaModuleLayout;

constexpr std::uint64_t TableEnd = Layout::FrameAreaOffset;

// Copies the part of a layer that falls into the window read. A window of 50 bytes at 100 and a
// layer of 100 bytes at 120 share 120 to 150, so 30 bytes go to out + 20.
void overlay(char* out, std::uint64_t position, std::uint64_t n, std::uint64_t start, const char* bytes,
             std::uint64_t count)
{
    const std::uint64_t begin = std::max(position, start);
    const std::uint64_t end = std::min(position + n, start + count);
    if (begin < end) {
        std::memcpy(out + (begin - position), bytes + (begin - start), std::size_t(end - begin));
    }
}

} // namespace

FuzzedDisk::FuzzedDisk(const std::uint8_t* tableBytes, std::size_t tableSize, const std::uint8_t* frameHeads,
                       std::size_t headSize, std::uint64_t sectorTotal, std::uint32_t sectorSize, int reads)
    : table(tableBytes, tableBytes + tableSize)
    , heads(frameHeads)
    , headBytes(headSize)
    , sectors(sectorTotal)
    , sectorBytes(sectorSize)
    , readsLeft(reads)
{
}

const QByteArray& FuzzedDisk::cameraFrame()
{
    static const QByteArray frame = [] {
        SyntheticModule module(1.0);
        module.setFrame(0, SyntheticModule::Device());
        return module.bytesAt(Layout::FrameAreaOffset, Layout::FrameBytes);
    }();
    return frame;
}

std::uint64_t FuzzedDisk::diskEnd() const
{
    // The sectors count the frame area alone: 3 sectors of 512 bytes end the disk 1536 bytes
    // behind the table.
    return TableEnd + sectors * sectorBytes;
}

std::uint64_t FuzzedDisk::read(void* buffer, std::uint64_t length, std::uint64_t position)
{
    const std::uint64_t disk = diskEnd();
    if (readsLeft == 0 || position >= disk) {
        return 0;
    }
    // A negative count is not lowered, so it never reaches the 0 that stops reads.
    if (readsLeft > 0) {
        --readsLeft;
    }
    const std::uint64_t n = std::min(length, disk - position);
    auto* out = static_cast<char*>(buffer);
    std::memset(out, 0, n);
    overlay(out, position, n, Layout::MagicOffset, Layout::Magic, Layout::MagicSize);
    overlay(out, position, n, Layout::HeaderOffset, table.data(), table.size());
    copyFrames(out, position, n);
    for (const auto& span : written) {
        overlay(out, position, n, span.first, span.second.constData(), std::uint64_t(span.second.size()));
    }
    return n;
}

std::uint64_t FuzzedDisk::write(const void* buffer, std::uint64_t length, std::uint64_t position)
{
    const std::uint64_t disk = diskEnd();
    // Testing position first keeps the subtraction from wrapping. Unlike a read, which is cut at
    // the end, a write that does not fit is refused whole.
    if (position > disk || length > disk - position) {
        return 0;
    }
    written[position] = QByteArray(static_cast<const char*>(buffer), int(length));
    return length;
}

void FuzzedDisk::copyFrames(char* out, std::uint64_t position, std::uint64_t n) const
{
    // Rounded up, so that a cut head still gets its frame: with heads of 5632 bytes, 6000 bytes
    // make two frames, the second with 368 bytes given and zeros up to its tail.
    const std::uint64_t frames = (headBytes + Layout::FrameHeadBytes - 1) / Layout::FrameHeadBytes;
    const QByteArray& tail = cameraFrame();
    for (std::uint64_t f = 0; f < frames; ++f) {
        const std::uint64_t start = TableEnd + f * Layout::FrameBytes;
        if (start >= position + n || start + Layout::FrameBytes <= position) {
            continue;
        }
        const std::uint64_t given =
            std::min<std::uint64_t>(Layout::FrameHeadBytes, headBytes - f * Layout::FrameHeadBytes);
        overlay(out, position, n, start, reinterpret_cast<const char*>(heads) + f * Layout::FrameHeadBytes, given);
        overlay(out, position, n, start + Layout::FrameHeadBytes, tail.constData() + Layout::FrameHeadBytes,
                Layout::FrameBytes - Layout::FrameHeadBytes);
    }
}
