/*
 * Runs Mounter end to end, from a generated disk image through a FUSE mount to plain file calls,
 * and compares what the kernel shows with a manifest written beside the image. The parameterised
 * test reads the clips, tries changes that must be refused or ignored, erases through ".erase" and
 * then unmounts. Two further tests use injected back ends and need no kernel mount: one holds
 * verification inside a read while the disk is removed, the other looks at how mount points are
 * chosen. The device root set through WmiSystem is shared state, so it is set before the mounter
 * exists and put back afterwards.
 */
#include "FuseVolume.h"
#include "Mounter.h"
#include "PCFilesystemBackend.h"
#include "SyntheticModule.h"

#include "FakeSystem.h"
#include "WmiSystem.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Returns an empty string when the device opens, otherwise the reason to show with the skip. An
// open device does not prove that mounting is allowed, so the test checks again once the mounter
// has settled.
std::string fuseUnavailable()
{
    const int fd = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return std::string("/dev/fuse does not open: ") + std::strerror(errno);
    }
    close(fd);
    return {};
}

// Hex digest of the whole file, or an empty array if it cannot be opened or read, which then fails
// to match a digest from the manifest.
QByteArray sha256(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        return {};
    }
    return hash.result().toHex();
}

// Every name as often as the volume lists it.
std::multiset<std::string> listing(const std::string& folder)
{
    // A multiset keeps a name that is listed twice, where a set would hide the duplicate.
    std::multiset<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Joins on another thread, so that a mounter that never ends fails the test instead of hanging it.
bool joinWithin(Mounter& mounter, int seconds)
{
    auto joined = std::async(std::launch::async, [&] { mounter.join(); });
    return joined.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
}

// A module image from the independent generator, mounted through the kernel: a sound table, one that
// holds a take of no frames, which must be listed as an empty file and rebuild nothing, and one whose
// records' file names meet, each of which must be listed once and read as its own frames.
class MountedModuleImage : public ::testing::TestWithParam<const char*>
{
};

TEST_P(MountedModuleImage, ClipsReadThroughTheKernelAndTheControlFileErases)
{
    const std::string why = fuseUnavailable();
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    FakeSystem system;
    const std::string image = system.devicePath("sdm");
    system.writeFile("dev/sdm", "");
    const std::string manifestPath = system.root() + "/manifest.json";
    // execute() returns a negative value when the program cannot start or crashes, so comparing
    // with 0 covers those cases as well as a failing script.
    ASSERT_EQ(QProcess::execute(QStringLiteral(IXA_PYTHON3),
                                {QStringLiteral(MODULE_IMAGE_SCRIPT), QString::fromLatin1(GetParam()),
                                 QString::fromStdString(image), QString::fromStdString(manifestPath)}),
              0);
    QFile manifestFile(QString::fromStdString(manifestPath));
    ASSERT_TRUE(manifestFile.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    system.addDisk({"sdm", std::uint64_t(manifest.value("totalSectors").toDouble()), 512, "", 0});
    // The root is static and outlives this test, so the skip below and the normal end both put "/"
    // back, after the mounter has been joined.
    WmiSystem::setRoot(system.root());
    const QByteArray before = sha256(image);

    MountSettings settings;
    settings.base = system.root() + "/mnt";
    Mounter mounter(QString::fromStdString(image), settings);
    // The point is already chosen by the constructor, before start() has mounted anything.
    EXPECT_EQ(mounter.mountPoint(), settings.base + "/C");
    mounter.start();
    ASSERT_TRUE(mounter.waitUntilSettled(60000));
    // Settled covers both outcomes, so a refused mount is told apart here and the mounter is still
    // joined before the skip.
    if (!mounter.isMounted()) {
        ASSERT_TRUE(joinWithin(mounter, 30));
        WmiSystem::setRoot("/");
        GTEST_SKIP() << "the kernel refused the FUSE mount here";
    }
    const std::string point = mounter.mountPoint();
    EXPECT_TRUE(FuseVolume::isMountPoint(point));

    std::multiset<std::string> expected{".erase"};
    std::uint64_t lastClipEnd = 0;
    for (const QJsonValue value : manifest.value("clips").toArray()) {
        const QJsonObject clip = value.toObject();
        const std::string path = point + clip.value("path").toString().toStdString();
        // Manifest paths begin with a slash while the listing gives bare names, so the first
        // character is dropped.
        expected.insert(clip.value("path").toString().mid(1).toStdString());
        std::error_code missing; // a clip the volume does not show fails here, and the test goes on to unmount
        // On an error file_size returns the largest uintmax_t instead of throwing, which cannot
        // equal a clip's size.
        EXPECT_EQ(fs::file_size(path, missing), std::uintmax_t(clip.value("size").toDouble())) << path;
        EXPECT_EQ(sha256(path).toStdString(), clip.value("sha256").toString().toStdString()) << path;
        // The value from the last round stays, so this relies on the manifest listing the clip
        // with the highest frames last.
        lastClipEnd = std::uint64_t(clip.value("firstFrame").toDouble() + clip.value("frameCount").toDouble());
    }
    EXPECT_EQ(listing(point), expected);
    // The free space is what lies behind the camera's last record, not behind a rebuilt one.
    struct statvfs volume;
    ASSERT_EQ(statvfs(point.c_str(), &volume), 0);
    // The subtraction takes 0x1000000 / 512 = 32768 sectors off the disk. A frame is 10800
    // sectors, so clips ending at frame 3 would leave the area less 32400 sectors free.
    const std::uint64_t areaSectors = std::uint64_t(manifest.value("totalSectors").toDouble()) - 0x1000000 / 512;
    EXPECT_EQ(std::uint64_t(volume.f_bfree), areaSectors - lastClipEnd * 10800);

    // Nothing but the control file changes the disk: refused writes, modes and a truncated ".erase".
    const std::string firstClip = point + "/" + *expected.rbegin();
    EXPECT_LT(open(firstClip.c_str(), O_WRONLY), 0);
    EXPECT_NE(chmod(firstClip.c_str(), 0666), 0);
    const int control = open((point + "/.erase").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(control, 0);
    // The write reports its byte as accepted although "x" has no effect; the erase below opens the
    // file the same way and differs only in the byte written.
    EXPECT_EQ(write(control, "x", 1), 1);
    close(control);
    EXPECT_EQ(sha256(image), before) << "the image is as it was";

    const int erase = open((point + "/.erase").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(erase, 0);
    EXPECT_EQ(write(erase, "1", 1), 1);
    close(erase);
    // The listing follows the close directly, so the erase must have taken effect by then.
    EXPECT_EQ(listing(point), std::multiset<std::string>{".erase"});

    mounter.removeMountPoint();
    EXPECT_TRUE(joinWithin(mounter, 30));
    EXPECT_FALSE(mounter.isMounted());
    EXPECT_FALSE(FuseVolume::isMountPoint(point));
    WmiSystem::setRoot("/");
}

// The parameter goes to the script as an argument and also becomes the test's name, so a new value
// must be made of characters GoogleTest allows there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(GeneratedImages, MountedModuleImage, ::testing::Values("sound", "zeroFrame", "twins"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A back end whose first read waits until the test lets it go.
class HeldBackend : public PCFilesystem::Backend
{
public:
    // Takes ownership of the module, which the destructor deletes.
    explicit HeldBackend(SyntheticModule* module)
        : module(module)
    {
    }
    ~HeldBackend() override { delete module; }
    std::uint64_t read(void* buffer, std::uint64_t length, std::uint64_t position) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        // Waiting gives up the mutex, which lets the test lock it to look at entered and set
        // released. Since released is not reset, later reads pass straight through.
        changed.wait(lock, [this] { return released; });
        return module->read(buffer, length, position);
    }
    std::uint64_t write(const void* buffer, std::uint64_t length, std::uint64_t position) override
    {
        return module->write(buffer, length, position);
    }
    std::uint64_t sectorCount() override { return module->sectorCount(); }
    std::uint32_t sectorSize() override { return module->sectorSize(); }

    SyntheticModule* module;
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};

TEST(MountedModule, ARemovalDuringVerificationMeansNoMount)
{
    FakeSystem scratch;
    MountSettings settings;
    settings.base = scratch.root() + "/mnt";
    // Declared before the mounter and so destroyed after it, because the factory refers to it. A
    // promise takes one value, so a second call of the factory would throw.
    std::promise<HeldBackend*> made;
    Mounter mounter(QStringLiteral("synthetic"), settings, [&](const QString&) {
        auto* module = new SyntheticModule(10.5);
        module->setTable(0, 0, 0, {});
        auto* backend = new HeldBackend(module);
        made.set_value(backend);
        return backend;
    });
    mounter.start();
    // Wait until verification is inside its first read, then remove the disk.
    auto madeFuture = made.get_future();
    ASSERT_EQ(madeFuture.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    HeldBackend* held = madeFuture.get();
    {
        std::unique_lock<std::mutex> lock(held->mutex);
        ASSERT_TRUE(held->changed.wait_for(lock, std::chrono::seconds(30), [&] { return held->entered; }));
    }
    // This has to return while the read is still held: the release comes after it, so a removal
    // that waited for verification would never end.
    mounter.removeMountPoint();
    {
        std::lock_guard<std::mutex> lock(held->mutex);
        // Set under the mutex so that the reader cannot miss the change between testing its
        // condition and going to sleep.
        held->released = true;
    }
    held->changed.notify_all();
    EXPECT_TRUE(joinWithin(mounter, 30));
    EXPECT_FALSE(mounter.isMounted());
    EXPECT_FALSE(FuseVolume::isMountPoint(mounter.mountPoint()));
}

TEST(MountedModule, TwoMountersTakeTwoPointsAndFullFoldersAreSkipped)
{
    FakeSystem scratch;
    MountSettings settings;
    settings.base = scratch.root() + "/mnt";
    scratch.writeFile("mnt/C/something", "x");
    fs::create_directories(settings.base + "/D");
    // Neither mounter is started, so the points are taken by construction alone. C holds a file
    // and is passed over, D exists but is empty and goes to the first, and the second moves on to
    // E.
    Mounter first(QStringLiteral("a"), settings, [](const QString&) { return new SyntheticModule(1.5); });
    Mounter second(QStringLiteral("b"), settings, [](const QString&) { return new SyntheticModule(1.5); });
    EXPECT_EQ(first.mountPoint(), settings.base + "/D") << "an empty folder is free, a full one is not";
    EXPECT_EQ(second.mountPoint(), settings.base + "/E");
}

} // namespace
