// A media module from arbitrary bytes, loaded as the mounter loads it, then a run of the mounted volume's
// requests. Whatever the module holds, the volume lists every clip once, under a name that reaches that
// clip, answers every request within its bounds, and shows nothing but the control file after an erase.
//
// Input:
//   byte 0   the disk: bits 0-3 a frame area of 1-16 frames, bit 4 half a frame more (the last one cut),
//            bit 5 sectors of 4096 bytes, bit 6 header guards that differ (the clips are rebuilt from the
//            frames)
//   byte 1   the record count R (0-15)
//   R records, each: flags (bits 0-1 the record's, bit 2 guard words that differ), the camera id field
//            (10 bytes), clip number (u32), first frame (u16), frame count (u16), timestamp (u64), name
//            length L and L name bytes; fields little-endian, zeros where the input ends
//   a request count Q and Q request bytes: bits 0-2 the request, bits 3-7 its argument
//   the rest: frame heads of 5632 bytes, one per frame from frame 0 on (FuzzedDisk)
// The seeds are the volume tests' modules, their heads cut from frames of testing/mediamodule's writer.
#include "FuzzQtSupport.h"
#include "FuzzedDisk.h"
#include "MediaModuleLayout.h"
#include "MountCallbacks.h"
#include "PCFilesystemClip.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using Layout = MediaModuleLayout;

// The input read front to back; what it lacks reads as zeros.
class Input
{
public:
    Input(const std::uint8_t* data, std::size_t size)
        : data(data)
        , size(size)
    {
    }

    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    QByteArray bytes(std::size_t count)
    {
        QByteArray out(int(count), '\0');
        const std::size_t n = std::min(count, size - at);
        std::memcpy(out.data(), data + at, n);
        at += n;
        return out;
    }
    template <class T>
    T field()
    {
        const QByteArray b = bytes(sizeof(T));
        return qFromLittleEndian<T>(reinterpret_cast<const uchar*>(b.constData()));
    }
    const std::uint8_t* rest() const { return data + at; }
    std::size_t restSize() const { return size - at; }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

template <class T>
void put(QByteArray& block, int offset, T value)
{
    qToLittleEndian<T>(value, reinterpret_cast<uchar*>(block.data()) + offset);
}

QByteArray record(Input& in)
{
    QByteArray block(Layout::BlockSize, '\0');
    const std::uint8_t flags = in.byte();
    put<quint32>(block, 2044, flags & 4 ? 1 : 0);
    const QByteArray id = in.bytes(10);
    std::memcpy(block.data() + 4, id.constData(), 10);
    put<quint32>(block, 16, in.field<quint32>());
    put<quint64>(block, 24, in.field<quint16>());
    put<quint64>(block, 32, in.field<quint16>());
    put<quint64>(block, 40, in.field<quint64>());
    const QByteArray name = in.bytes(in.byte());
    std::memcpy(block.data() + 48, name.constData(), std::size_t(name.size()));
    put<quint32>(block, 304, flags & 3);
    return block;
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "storage volume: %s\n", what.c_str());
    std::abort();
}

void require(bool holds, const std::string& what)
{
    if (!holds) {
        fail(what);
    }
}

// The names of the root's listing but "." and "..", checked on the way: none twice, each a file name
// that getattr and open reach, and each clip behind its own name.
std::vector<std::string> listing(const MountCallbacks& volume)
{
    std::vector<std::string> names;
    const int result = volume.readdir("/", [&](const char* name, const struct stat*) {
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
            names.emplace_back(name);
        }
    });
    require(result == 0, "the root does not list");
    std::set<std::string> seen;
    for (const std::string& name : names) {
        require(seen.insert(name).second, "\"" + name + "\" is listed twice");
        require(!name.empty() && name.size() <= 255 && name.find('/') == std::string::npos,
                "\"" + name + "\" is no file name");
        struct stat info;
        require(volume.getattr(("/" + name).c_str(), &info) == 0, "\"" + name + "\" is listed but not there");
    }
    require(!names.empty() && names.back() == ".erase", "the control file is not listed last");
    const std::vector<PCFilesystem::Clip*>& clips = volume.filesystem.clips();
    require(names.size() == clips.size() + 1, "the listing and the clips differ in number");
    for (std::size_t i = 0; i < clips.size(); ++i) {
        require(volume.filesystem.findClip(clips[i]->path) == clips[i], "\"" + names[i] + "\" reaches another clip");
        require(volume.open(("/" + names[i]).c_str(), O_RDONLY) == 0, "\"" + names[i] + "\" does not open");
    }
    return names;
}

// A path for a request: a listed clip, the root, the control file, or names that are none of them.
std::string pathFor(unsigned argument, const std::vector<std::string>& names)
{
    static const char* const others[] = {"/", "/.erase", "/none.ixaraw", "/.erase/x", ""};
    const std::size_t clips = names.size() - 1;
    const std::size_t pick = argument % (clips + std::size(others));
    return pick < clips ? "/" + names[pick] : others[pick - clips];
}

void request(MountCallbacks& volume, std::uint8_t code, std::vector<std::string>& names)
{
    const unsigned argument = code >> 3;
    const std::string path = pathFor(argument, names);
    const PCFilesystem::Clip* clip = path.empty() ? nullptr : volume.filesystem.findClip(QString::fromStdString(path));
    struct stat info;
    switch (code & 7) {
    case 0: {
        const int result = volume.getattr(path.c_str(), &info);
        require(clip == nullptr || (result == 0 && S_ISREG(info.st_mode) && info.st_size == off_t(clip->size())),
                "getattr of " + path + " is not its clip's");
        break;
    }
    case 1:
        names = listing(volume);
        require(argument % 2 == 0 || volume.readdir(path.c_str(), [](const char*, const struct stat*) {}) ==
                                         (path == "/" ? 0 : -ENOTDIR),
                "readdir of " + path);
        break;
    case 2: {
        static const int flags[] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDONLY | O_TRUNC};
        const int result = volume.open(path.c_str(), flags[argument % 4]);
        require(clip == nullptr || result == (argument % 4 == 0 ? 0 : -EACCES), "open of " + path);
        break;
    }
    case 3: {
        std::vector<char> buffer(std::size_t(1) << (2 * (argument % 4) + 4)); // 16 to 1024 bytes
        const off_t size = clip != nullptr ? off_t(clip->size()) : 0;
        const off_t beyond = size > std::numeric_limits<off_t>::max() - 5529600 ? size : size + 5529600;
        const off_t offsets[] = {0, size - 1, size, beyond};
        const off_t offset = std::max<off_t>(0, offsets[(argument >> 2) % 4]);
        const int result = volume.read(path.c_str(), buffer.data(), buffer.size(), offset);
        require(result <= int(buffer.size()), "read of " + path + " gave more than asked");
        require(clip == nullptr || offset < size || result == 0, "read of " + path + " past its end");
        break;
    }
    case 4: {
        static const char* const bytes[] = {"1", "2", "x", ""};
        const char* data = bytes[argument % 4];
        require(volume.write(MountCallbacks::ErasePath, data, std::strlen(data), 0) == int(std::strlen(data)),
                "the control file refused a write");
        names = listing(volume);
        require(names.size() == 1 || (data[0] != '1' && data[0] != '2'), "an erase left clips listed");
        break;
    }
    case 5: {
        // Only the control file may be cut (to nothing); clips are read-only, and nothing else is there.
        const int expected = path == MountCallbacks::ErasePath ? 0 : clip != nullptr ? -EACCES : -ENOENT;
        require(volume.truncate(path.c_str(), 0) == expected, "truncate of " + path);
        break;
    }
    case 6: {
        struct statvfs space;
        require(volume.statfs(&space) == 0 && space.f_bfree <= space.f_blocks, "statfs: more free than there is");
        break;
    }
    default:
        require(path == MountCallbacks::ErasePath || volume.write(path.c_str(), "1", 1, 0) < 0,
                "a write to " + path + " was taken");
        break;
    }
}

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
    Input in(data, size);
    const std::uint8_t disk = in.byte();
    const double frames = 1 + (disk & 15) + (disk & 0x10 ? 0.5 : 0.0);
    const std::uint32_t sectorBytes = disk & 0x20 ? 4096 : 512;
    const int records = in.byte() % 16;
    QByteArray table(Layout::BlockSize, '\0');
    put<quint32>(table, 4, quint32(records));
    put<quint32>(table, 2044, disk & 0x40 ? 1 : 0);
    for (int i = 0; i < records; ++i) {
        table += record(in);
    }
    std::vector<std::uint8_t> requests(in.byte());
    for (std::uint8_t& code : requests) {
        code = in.byte();
    }
    FuzzedDisk module(reinterpret_cast<const std::uint8_t*>(table.constData()), std::size_t(table.size()), in.rest(),
                      in.restSize(), std::uint64_t(frames * double(Layout::FrameBytes)) / sectorBytes, sectorBytes);
    PCFilesystem filesystem(&module, false);
    const PCFilesystem::MetadataStatus status = filesystem.readMetadata(true, PCFilesystem::NormalVerification);
    if (status != PCFilesystem::MetadataOk && status != PCFilesystem::ErrorsFixed) {
        return 0; // not mounted
    }
    MountCallbacks volume(filesystem, 0, 0);
    std::vector<std::string> names = listing(volume);
    for (const std::uint8_t code : requests) {
        request(volume, code, names);
    }
    return 0;
}
