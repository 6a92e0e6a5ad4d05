// A media module's table, clip records and frame heads from arbitrary bytes, loaded or checked at
// each verification level (with and without the rebuild), the way the service opens a module.
//
// Input: one control byte, one record count R (0-7), the header block and R record blocks
// (2048 bytes each, zeros where the input ends), then frame heads of 5632 bytes, one per frame from
// frame 0 on. Behind each head given lies the rest of a camera frame, so that full verification
// decodes whole frames; frames without a head are zeros. The disk is held in memory.
#include "FuzzQtSupport.h"
#include "FuzzedDisk.h"
#include "MediaModuleLayout.h"
#include "PCFilesystem.h"
#include "PCFilesystemClip.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

using Layout = MediaModuleLayout;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The file system logs every step; the fuzzer's own output would drown.
    dropQtMessages();
    FuzzedDisk::cameraFrame();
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
