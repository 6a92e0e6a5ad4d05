/*
 * Checks the disk backend's arithmetic against image files: position 0 is disk byte 1 MiB,
 * transfers stop at the disk's end, and the geometry leaves out the first 16 MiB. The fixture
 * points the shared WmiSystem root at a FakeSystem, and disk() puts an image there and opens a
 * backend on it. Tests then go around the backend, writing and reading the image directly with
 * writeBytes and fileBytes, so that a wrong offset cannot cancel itself out. The last test does
 * the same with a kernel loop device and is skipped where losetup fails.
 */
#include "PCFilesystemWin.h"
#include "FileSystemHelpers.h"

#include "FakeSystem.h"
#include "WmiSystem.h"

#include <QProcess>
#include <QString>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t MiB = 1 << 20;

// Returns fewer bytes than asked when the file ends first: resizing to gcount() drops the unread
// rest, so a comparison with a full-length vector also fails on a file that is too short.
std::vector<char> fileBytes(const std::string& path, std::uint64_t position, std::uint64_t length)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(position));
    std::vector<char> bytes(length);
    in.read(bytes.data(), std::streamsize(length));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

void writeBytes(const std::string& path, std::uint64_t position, const std::string& bytes)
{
    // Opening with in and out together neither truncates nor creates, so the rest of the image
    // survives and the file must exist already.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(std::streamoff(position));
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A disk image as the only disk of a system root, its geometry as the disk query reports it.
class PCFilesystemWinTest : public ::testing::Test
{
protected:
    void SetUp() override { WmiSystem::setRoot(system.root()); }
    // The root outlives a single test, so it is put back; otherwise the next one would look for
    // disks in this fixture's folder.
    void TearDown() override { WmiSystem::setRoot("/"); }

    // The disk's length is given in units of 512 bytes whatever sectorSize is, hence the fixed
    // divisor. Also sets path, through which the tests reach the image without the backend.
    std::unique_ptr<PCFilesystemWin> disk(std::uint64_t bytes, unsigned sectorSize = 512)
    {
        system.addDisk({"sdz", bytes / 512, sectorSize, "", bytes});
        path = system.devicePath("sdz");
        return std::make_unique<PCFilesystemWin>(QString::fromStdString(path),
                                                 FileSystemHelpers::openPhysicalDisk(QString::fromStdString(path)));
    }

    FakeSystem system;
    std::string path;
};

TEST_F(PCFilesystemWinTest, OffsetZeroIsDiskByteOneMebibyteAndCountsAreWhatMoved)
{
    auto backend = disk(32 * MiB);
    writeBytes(path, MiB, "PCSTORE01");
    std::array<char, 16> magic{};
    EXPECT_EQ(backend->read(magic.data(), 9, 0), 9u) << "no rounding to 512 bytes";
    EXPECT_EQ(std::string(magic.data()), "PCSTORE01");
    EXPECT_EQ(backend->read(magic.data(), 0, 0), 0u);

    // A read across the end delivers what the disk has; one beyond it nothing.
    std::vector<char> tail(4096, 'x');
    // The 32 MiB disk leaves 31 MiB behind the offset, so 1024 of the 4096 bytes asked for remain
    // at this position.
    EXPECT_EQ(backend->read(tail.data(), 4096, 31 * MiB - 1024), 1024u);
    EXPECT_EQ(backend->read(tail.data(), 512, 40 * MiB), 0u);
    // Adding the 1 MiB offset in 64 bits would wrap round to just under 1 MiB, a place that exists
    // on the disk, so a check of the plain sum would let this through.
    EXPECT_EQ(backend->read(tail.data(), 512, ~0ull - 100), 0u) << "a position beyond 64 bits";

    const std::string block(2048, 'b');
    // Position 0x100000 plus the offset of 0x100000 is disk byte 0x200000, where the image is then
    // inspected.
    EXPECT_EQ(backend->write(block.data(), block.size(), 0x100000), 2048u);
    EXPECT_EQ(fileBytes(path, 0x200000, 2048), std::vector<char>(2048, 'b'));
    EXPECT_TRUE(backend->flush());
}

TEST_F(PCFilesystemWinTest, AWritePastTheEndWritesNothing)
{
    auto backend = disk(32 * MiB);
    const std::string block(4096, 'w');
    // Unlike a read, a write that does not fit is refused whole: the 1024 bytes that would have
    // fitted must still be zero in the image.
    EXPECT_EQ(backend->write(block.data(), block.size(), 31 * MiB - 1024), 0u);
    EXPECT_EQ(fileBytes(path, 32 * MiB - 1024, 1024), std::vector<char>(1024, '\0'));
    EXPECT_EQ(backend->write(block.data(), block.size(), ~0ull - 10), 0u);
    EXPECT_EQ(backend->write(block.data(), 1024, 31 * MiB - 1024), 1024u) << "up to the end is fine";
}

TEST_F(PCFilesystemWinTest, GeometryComesFromTheDisksRowAndLosesTheFirst16MiB)
{
    struct Case
    {
        std::uint64_t bytes;
        unsigned sectorSize;
        std::uint64_t sectorCount;
    };
    // 16 MiB is 4096 sectors of 4096 bytes, so 1000000 - 4096 = 995904 remain; with 512-byte
    // sectors it is 32768 sectors.
    const Case cases[] = {{1000000ull * 4096, 4096, 995904}, {1000000ull * 512, 512, 1000000 - 32768}};
    for (const Case& c : cases) {
        FakeSystem own;
        WmiSystem::setRoot(own.root());
        own.addDisk({"sdy", c.bytes / 512, c.sectorSize, "", 0});
        own.addDisk({"sdz", 64, 512, "", 64 * 512});
        const std::string image = own.devicePath("sdz");
        // The image stands in for the device the disk query names: the geometry is that of the row.
        PCFilesystemWin backend(QString::fromStdString(own.devicePath("sdy")),
                                FileSystemHelpers::openPhysicalDisk(QString::fromStdString(image)));
        EXPECT_EQ(backend.sectorSize(), c.sectorSize);
        EXPECT_EQ(backend.sectorCount(), c.sectorCount);
    }
}

TEST_F(PCFilesystemWinTest, AnUnknownDeviceHasNoGeometryButStillReads)
{
    auto known = disk(32 * MiB);
    writeBytes(path, MiB, "PCSTORE01");
    // The name serves the geometry lookup and the handle serves the transfers, so an unknown name
    // yields zeros while reads through the valid handle go on.
    PCFilesystemWin backend(QStringLiteral("/dev/nothing"),
                            FileSystemHelpers::openPhysicalDisk(QString::fromStdString(path)));
    EXPECT_EQ(backend.sectorSize(), 0u);
    EXPECT_EQ(backend.sectorCount(), 0u);
    std::array<char, 10> magic{};
    EXPECT_EQ(backend.read(magic.data(), 9, 0), 9u);
    EXPECT_STREQ(magic.data(), "PCSTORE01");
    EXPECT_EQ(known->sectorSize(), 512u);
}

TEST_F(PCFilesystemWinTest, ConcurrentReadersEachGetTheirOwnPosition)
{
    auto backend = disk(32 * MiB);
    for (int i = 0; i < 8; ++i) {
        // Block i lies at disk byte (i + 1) MiB, which is backend position i MiB, and has its own
        // letter, so a read from another thread's position shows up as a wrong letter.
        writeBytes(path, MiB + std::uint64_t(i) * MiB, std::string(4096, char('a' + i)));
    }
    std::vector<std::thread> threads;
    // Each thread writes its own element, and std::array keeps bools in separate memory locations,
    // unlike the packed std::vector<bool>. The results are read after the joins.
    std::array<bool, 8> right{};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            bool all = true;
            std::vector<char> buffer(4096);
            for (int round = 0; round < 200; ++round) {
                all = all && backend->read(buffer.data(), 4096, std::uint64_t(i) * MiB) == 4096 &&
                      buffer == std::vector<char>(4096, char('a' + i));
            }
            right[size_t(i)] = all;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (bool r : right) {
        EXPECT_TRUE(r);
    }
}

TEST_F(PCFilesystemWinTest, OpeningAMissingDiskNamesItAndTheError)
{
    try {
        FileSystemHelpers::openPhysicalDisk(QStringLiteral("/dev/does-not-exist"));
        FAIL() << "opened";
    } catch (const FileSystemHelpers::FileSystemException& error) {
        // 2 is ENOENT, and the text carries the path as it was passed in.
        EXPECT_STREQ(error.what(), "Unable to open file handle to disk /dev/does-not-exist error: 2");
    }
    // Not a disk at all: a folder.
    EXPECT_THROW(FileSystemHelpers::openPhysicalDisk(QString::fromStdString(system.root())),
                 FileSystemHelpers::FileSystemException);
}

// A real block device: a loop device over an image, found by the disk query of this machine.
TEST(PCFilesystemWinOnALoopDevice, ReadsTheModuleThroughTheKernelsBlockDevice)
{
    FakeSystem scratch;
    const std::string image = scratch.root() + "/module.img";
    scratch.writeFile("module.img", "");
    std::filesystem::resize_file(image, 32 * MiB);
    writeBytes(image, MiB, "PCSTORE01");
    QProcess attach;
    attach.start(QStringLiteral("losetup"),
                 {QStringLiteral("--find"), QStringLiteral("--show"), QString::fromStdString(image)});
    // A missing program, a time-out, a crash and a refusal by losetup lead to a skip, since none
    // of them says anything about the backend.
    if (!attach.waitForFinished(10000) || attach.exitStatus() != QProcess::NormalExit || attach.exitCode() != 0) {
        GTEST_SKIP() << "no loop device here (losetup: " << attach.readAllStandardError().trimmed().toStdString()
                     << attach.errorString().toStdString() << ")";
    }
    const QString device = QString::fromLocal8Bit(attach.readAllStandardOutput()).trimmed();
    // Declared before the backend and therefore destroyed after it, so the device is detached once
    // the backend is gone, also when a test step throws.
    struct Detach
    {
        QString device;
        ~Detach() { QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), device}); }
    } detach{device};
    WmiSystem::setRoot("/");
    PCFilesystemWin backend(device, FileSystemHelpers::openPhysicalDisk(device));
    EXPECT_EQ(backend.sectorSize(), 512u);
    // 65536 sectors less the 32768 of the first 16 MiB leave 32768.
    EXPECT_EQ(backend.sectorCount(), 32 * MiB / 512 - 32768);
    std::array<char, 10> magic{};
    EXPECT_EQ(backend.read(magic.data(), 9, 0), 9u);
    EXPECT_STREQ(magic.data(), "PCSTORE01");
    // Opened for writing the device is exclusive: a second writer is refused.
    EXPECT_THROW(FileSystemHelpers::openPhysicalDisk(device), FileSystemHelpers::FileSystemException);
    // The backend still holds its handle here, so the exclusion applies to writers and lets a
    // reader in.
    EXPECT_NO_THROW(FileSystemHelpers::openPhysicalDisk(device, RawDiskHandle::ReadOnly));
}

} // namespace
