// A media module's table, clip records and frame heads from arbitrary bytes, loaded or checked at
// each verification level (with and without the rebuild), the way the service opens a module.
//
// Input: one control byte, one record count R (0-7), the header block and R record blocks
// (2048 bytes each, zeros where the input ends), then frame heads of 5632 bytes, one per frame from
// frame 0 on. Behind each head given lies the rest of a camera frame, so that full verification
// decodes whole frames; frames without a head are zeros. The disk is held in memory.
#include "FuzzQtSupport.h"
#include "MediaModuleLayout.h"
#include "PCFilesystem.h"
#include "PCFilesystemBackend.h"
#include "PCFilesystemClip.h"
#include "SyntheticModule.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

using Layout = MediaModuleLayout;

constexpr std::uint64_t TableEnd = Layout::FrameAreaOffset;

// A whole frame of the test module, whose bytes behind the head stand behind every given head.
const QByteArray& cameraFrame()
{
    static const QByteArray frame = [] {
        SyntheticModule module(1.0);
        module.setFrame(0, SyntheticModule::Device());
        return module.bytesAt(Layout::FrameAreaOffset, Layout::FrameBytes);
    }();
    return frame;
}

class FuzzedDisk : public PCFilesystem::Backend
{
public:
    FuzzedDisk(const std::uint8_t* table, std::size_t tableBytes, const std::uint8_t* heads, std::size_t headBytes,
               std::uint64_t sectors, std::uint32_t sectorBytes, int readsLeft)
        : table(table, table + tableBytes)
        , heads(heads)
        , headBytes(headBytes)
        , sectors(sectors)
        , sectorBytes(sectorBytes)
        , readsLeft(readsLeft)
    {
    }

    std::uint64_t read(void* buffer, std::uint64_t length, std::uint64_t position) override
    {
        const std::uint64_t disk = TableEnd + sectors * sectorBytes;
        if (readsLeft == 0 || position >= disk) {
            return 0;
        }
        if (readsLeft > 0) {
            --readsLeft;
        }
        const std::uint64_t n = std::min(length, disk - position);
        auto* out = static_cast<char*>(buffer);
        std::memset(out, 0, n);
        copyMagic(out, position, n);
        copyTable(out, position, n);
        copyFrames(out, position, n);
        for (const auto& span : written) {
            overlay(out, position, n, span.first, span.second.constData(), std::uint64_t(span.second.size()));
        }
        return n;
    }

    std::uint64_t write(const void* buffer, std::uint64_t length, std::uint64_t position) override
    {
        const std::uint64_t disk = TableEnd + sectors * sectorBytes;
        if (position > disk || length > disk - position) {
            return 0;
        }
        written[position] = QByteArray(static_cast<const char*>(buffer), int(length));
        return length;
    }

    std::uint64_t sectorCount() override { return sectors; }
    std::uint32_t sectorSize() override { return sectorBytes; }

private:
    static void overlay(char* out, std::uint64_t position, std::uint64_t n, std::uint64_t start, const char* bytes,
                        std::uint64_t count)
    {
        const std::uint64_t begin = std::max(position, start);
        const std::uint64_t end = std::min(position + n, start + count);
        if (begin < end) {
            std::memcpy(out + (begin - position), bytes + (begin - start), std::size_t(end - begin));
        }
    }

    void copyMagic(char* out, std::uint64_t position, std::uint64_t n) const
    {
        overlay(out, position, n, Layout::MagicOffset, Layout::Magic, Layout::MagicSize);
    }

    void copyTable(char* out, std::uint64_t position, std::uint64_t n) const
    {
        overlay(out, position, n, Layout::HeaderOffset, table.data(), table.size());
    }

    void copyFrames(char* out, std::uint64_t position, std::uint64_t n) const
    {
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

    std::vector<char> table;
    const std::uint8_t* heads;
    std::size_t headBytes;
    std::uint64_t sectors;
    std::uint32_t sectorBytes;
    int readsLeft;
    std::map<std::uint64_t, QByteArray> written;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The file system logs every step; the fuzzer's own output would drown.
    dropQtMessages();
    cameraFrame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const std::uint8_t control = data[0];
    const int level = 1 + control % 3;
    const bool repair = control & 0x04;
    const bool checkOnly = control & 0x08;
    const std::uint32_t sectorBytes = control & 0x10 ? 4096 : 512;
    // A frame area of one to four frames, and half a frame more when asked: the last frame is cut.
    const double frames = 1 + (control >> 5 & 3) + (control & 0x80 ? 0.5 : 0.0);
    const int records = data[1] % 8;
    // A failing device: a record count above 7 lets reads stop after that many.
    const int readsLeft = data[1] >= 8 ? data[1] / 8 : -1;
    data += 2;
    size -= 2;
    const std::size_t tableBytes = std::min<std::size_t>(size, std::size_t(1 + records) * Layout::BlockSize);
    FuzzedDisk disk(data, tableBytes, data + tableBytes, size - tableBytes,
                    std::uint64_t(frames * double(Layout::FrameBytes)) / sectorBytes, sectorBytes, readsLeft);
    PCFilesystem filesystem(&disk, false);
    if (checkOnly) {
        filesystem.check(level);
    } else {
        const PCFilesystem::MetadataStatus status = filesystem.readMetadata(repair, level);
        // A table refused as it stands leaves no clip of it behind. (Clips read before a device
        // stops delivering stay: the device, not the table, failed.)
        if (status == PCFilesystem::ErrorsInMetadata && !filesystem.clips().empty()) {
            std::abort();
        }
    }
    filesystem.freeSectors();
    filesystem.isFrameValid(0, QString(), 0);
    char bytes[64];
    for (PCFilesystem::Clip* clip : filesystem.clips()) {
        clip->describe();
        const std::int64_t length = clip->size();
        clip->read(bytes, sizeof bytes, 0);
        if (length > 0) {
            clip->read(bytes, sizeof bytes, std::uint64_t(length) - 1);
        }
    }
    return 0;
}
