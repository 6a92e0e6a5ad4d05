/*
 * Checks what a drive watcher reports and mounts as disks come, change and go between scans. The
 * fixture points WmiSystem at a fake root, where the tests add, alter or remove disks before each
 * scan. The watcher's callbacks append to two lists of the fixture, the event texts and the ids
 * handed to the mounter factory, and the tests compare these after a scan. Taking the events
 * empties their list, so each comparison sees only what came since the last one.
 */
#include "DriveWatcher.h"
#include "SyntheticModule.h"

#include "FakeSystem.h"
#include "WmiSystem.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Disks of a system root: images under dev/, a module being one whose magic is at 1 MiB.
class DriveWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override { WmiSystem::setRoot(system.root()); }
    void TearDown() override { WmiSystem::setRoot("/"); }

    void attach(const std::string& name, const std::string& serial, bool module)
    {
        // 64 * 1024 sectors of 512 bytes are 32 MiB, so the magic at 1 MiB lies well inside the
        // disk.
        system.addDisk({name, 64 * 1024, 512, serial, 32ull << 20});
        if (module) {
            // Opening with in and out keeps the image's content and length; out alone would
            // truncate it.
            std::fstream image(system.devicePath(name), std::ios::binary | std::ios::in | std::ios::out);
            image.seekp(1 << 20);
            image << "PCSTORE01";
        }
    }
    // Only the listing entry goes, the image under dev/ stays: a disk is gone once it is no longer
    // listed.
    void detach(const std::string& name) { fs::remove_all(fs::path(system.root()) / "sys/block" / name); }
    void reserial(const std::string& name, const std::string& serial)
    {
        system.writeFile("sys/block/" + name + "/device/serial", serial + "\n");
    }
    QString id(const std::string& name) const { return QString::fromStdString(system.devicePath(name)); }

    // Mounters whose disks refuse the table's rebuild: they end without mounting.
    DriveWatcher watcher()
    {
        // The callbacks hold this, so the watcher must not outlive the fixture.
        return DriveWatcher([this](const QString& text) { events.push_back(text); }, MountSettings(),
                            [this](const QString& deviceId) {
                                // Noted before the mounter exists, so an attempt counts even
                                // though its mount fails.
                                mounted.push_back(deviceId);
                                MountSettings settings;
                                settings.base = system.root() + "/mnt";
                                return std::make_unique<Mounter>(deviceId, settings, [](const QString&) {
                                    auto* module = new SyntheticModule(2.5);
                                    module->setTable(1, 0, 2, {});
                                    module->refuseWrites();
                                    return module;
                                });
                            });
    }
    std::vector<QString> takeEvents()
    {
        std::vector<QString> taken;
        taken.swap(events);
        return taken;
    }

    // Declared first and so destroyed last, after the lists the callbacks fill.
    FakeSystem system;
    std::vector<QString> events;
    std::vector<QString> mounted;
};

TEST_F(DriveWatcherTest, NewDisksAreAnnouncedOnceAndModulesMounted)
{
    attach("sda", "", false);
    attach("sdm", "MOD-1", true);
    attach("sdn", "MOD-2", true);
    DriveWatcher drives = watcher();
    drives.scanDrives();
    EXPECT_EQ(takeEvents(), (std::vector<QString>{
                                "New drive detected " + id("sda") + ":",
                                "New drive detected " + id("sdm") + ":MOD-1",
                                id("sdm") + ":MOD-1 is ixa-drive",
                                "New drive detected " + id("sdn") + ":MOD-2",
                                id("sdn") + ":MOD-2 is ixa-drive",
                            }));
    EXPECT_EQ(mounted, (std::vector<QString>{id("sdm"), id("sdn")})) << "both modules, in listing order";
    ASSERT_EQ(drives.knownDrives().size(), 3u);
    // The plain disk comes first in the listing and gets no mounter.
    EXPECT_FALSE(drives.knownDrives()[0].mounter);
    // The mounts end by themselves here (their tables cannot be rebuilt), and are not tried again.
    for (const DriveEntry& entry : drives.knownDrives()) {
        if (entry.mounter) {
            // The mounter must have ended before its state is checked; otherwise the result would
            // depend on timing.
            entry.mounter->join();
            EXPECT_FALSE(entry.mounter->isMounted());
        }
    }
    drives.scanDrives();
    EXPECT_TRUE(takeEvents().empty()) << "known disks are not announced or probed again";
    EXPECT_EQ(mounted.size(), 2u);
}

TEST_F(DriveWatcherTest, GoneChangedAndUnlistedDisks)
{
    attach("sda", "", false);
    attach("sdm", "MOD-1", true);
    DriveWatcher drives = watcher();
    drives.scanDrives();
    // Drops the first scan's announcements, so that the next comparison holds the serial's change
    // alone.
    takeEvents();

    // The same name with another serial counts as another disk: the old one is unmounted under its
    // old serial before the new one is announced.
    reserial("sdm", "MOD-9");
    drives.scanDrives();
    EXPECT_EQ(takeEvents(),
              (std::vector<QString>{"Unmounting drive " + id("sdm") + ":MOD-1",
                                    "New drive detected " + id("sdm") + ":MOD-9", id("sdm") + ":MOD-9 is ixa-drive"}));

    detach("sdm");
    drives.scanDrives();
    EXPECT_EQ(takeEvents(), (std::vector<QString>{"Unmounting drive " + id("sdm") + ":MOD-9"}));
    ASSERT_EQ(drives.knownDrives().size(), 1u);

    // A listing that fails at once: every known disk counts as gone.
    WmiSystem::setRoot(system.root() + "/nowhere");
    // The plain disk gets an unmounting event too, although it never had a mounter. Its empty
    // serial leaves nothing behind the colon.
    drives.scanDrives();
    EXPECT_EQ(takeEvents(), (std::vector<QString>{"Unmounting drive " + id("sda") + ":"}));
    EXPECT_TRUE(drives.knownDrives().empty());
}

TEST_F(DriveWatcherTest, AProbeThatCannotOpenTheDiskIsNoModule)
{
    attach("sdx", "X", false);
    // The disk stays listed but its device file is gone, so the probe has nothing to open and must
    // answer false. The module probed afterwards shows that the same call can answer true.
    fs::remove(system.devicePath("sdx"));
    EXPECT_FALSE(DriveWatcher::probeDisk(id("sdx")));
    attach("sdm", "MOD-1", true);
    EXPECT_TRUE(DriveWatcher::probeDisk(id("sdm")));
}

} // namespace
