/*
 * Tests the helper's parts directly and, at the end, the built program through its command line.
 * Version, GPU and requirement rules are tables of cases run in a loop; TestFacts feeds the specs
 * check with chosen hardware, and FakeSystem stands in for the computer behind the management
 * queries. The cleaner and the folder size work on real files in a temporary folder that the
 * CleanAppData fixture makes and removes around each test.
 */
#include "AppDataCleaner.h"
#include "ComputingDeviceInfo.h"
#include "DirectorySize.h"
#include "HelperChecks.h"
#include "HelperCommands.h"
#include "HelperFacts.h"
#include "HelperVersions.h"

#include "FakeSystem.h"
#include "WmiSystem.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST(HelperVersions, ComparesAsTheInstallerDoes)
{
    struct Case
    {
        const char* a;
        const char* b;
        int result;
    };
    // Two rows show the 32-bit limit: 99999999999 is no number, so "1.99999999999" becomes {1, 0}
    // with the text "99999999999". It equals itself, but against "1.5", which has no text, the
    // answer is 3. "1..2" equals "1.2" because the empty part is dropped.
    const Case cases[] = {
        {"1.2", "1.2", 0},
        {"1.2", "1.2.0", 1},
        {"1.2.0", "1.2", 2},
        {"2.0.0 beta", "2.0.0", 3},
        {"1.0 developer", "2.0", 3},
        {"1.0", "1.0 Developer", 3},
        {"1_10_3", "1.9.9", 2},
        {"1..2", "1.2", 0},
        {"1.2rc", "1.2rc", 0},
        {"1.2rc", "1.3rc", 3},
        {"1.2rc", "1.2", 3},
        {"2147483647", "2147483646", 2},
        {"1.99999999999", "1.99999999999", 0},
        {"1.99999999999", "1.5", 3},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HelperVersions::compareVersions(c.a, c.b), c.result) << c.a << " vs " << c.b;
    }
    const VersionInfo rc = HelperVersions::parseVersion("1.2rc");
    // The part "2rc" is not a number: it leaves a 0 in the list and goes whole into the text.
    EXPECT_EQ(rc.numbers, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(rc.text, "2rc");
    const VersionInfo wide = HelperVersions::parseVersion("3 4.99999999999_x");
    EXPECT_EQ(wide.numbers, (std::vector<std::int32_t>{3, 4, 0})) << "beyond 32 bits is no number";
    EXPECT_EQ(wide.text, "99999999999.x");
}

TEST(HelperChecks, GpuClassesEditionsAndModelNumbers)
{
    struct Gpu
    {
        int vendor;
        const char* name;
        int gpuClass;
    };
    // The near misses matter most: "10800" is one run of digits and not 1080, "RTX 2080" has no
    // "gtx", and the Intel row gives 5 despite its name because the vendor is looked at first.
    // "GTX1080Ti" shows that letters may touch the number.
    const Gpu gpus[] = {
        {ComputingDeviceInfo::Nvidia, "GeForce GTX 1080 Ti", 3},
        {ComputingDeviceInfo::Nvidia, "GTX1080Ti", 3},
        {ComputingDeviceInfo::Nvidia, "GeForce GTX 10800", 5},
        {ComputingDeviceInfo::Nvidia, "TITAN X", 3},
        {ComputingDeviceInfo::Nvidia, "GeForce RTX 2080", 5},
        {ComputingDeviceInfo::Nvidia, "GeForce GTX 970", 0},
        {ComputingDeviceInfo::Nvidia, "GTX 980M", 1},
        {ComputingDeviceInfo::Nvidia, "GTX 1060 6GB", 1},
        {ComputingDeviceInfo::Nvidia, "GeForce GTX 1070", 2},
        {ComputingDeviceInfo::Amd, "Ellesmere", 4},
        {ComputingDeviceInfo::Amd, "Radeon RX 480", 5},
        {ComputingDeviceInfo::Intel, "GTX 1080", 5},
    };
    for (const Gpu& g : gpus) {
        ComputingDeviceInfo device;
        device.vendor = g.vendor;
        device.deviceName = g.name;
        EXPECT_EQ(HelperChecks::gpuClassOf(device), g.gpuClass) << g.name;
    }
    struct Edition
    {
        const char* text;
        int index;
    };
    // Rows with two keywords fix the search order 0, 2, 1; a text without a keyword gives 3.
    const Edition editions[] = {{"Studio", 0},          {"BROADCAST", 2}, {"basic", 1},     {"studio basic", 0},
                                {"broadcast basic", 2}, {"", 3},          {"Ixa Remote", 3}};
    for (const Edition& e : editions) {
        EXPECT_EQ(HelperChecks::editionIndex(e.text), e.index) << e.text;
    }
    // If one keyword held another, a single word could match two editions and the search order
    // would decide.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_TRUE(i == j ||
                        std::string(HelperChecks::EditionKeywords[i]).find(HelperChecks::EditionKeywords[j]) ==
                            std::string::npos)
                << "one keyword inside another";
        }
    }
}

// Facts set by the test; a fact given as an error text throws it.
class TestFacts : public HelperFacts
{
public:
    ComputingDeviceList devices() override
    {
        // Thrown as std::runtime_error, as the interface allows, so checkSpecs takes its catch
        // path.
        if (!deviceError.empty()) {
            throw std::runtime_error(deviceError);
        }
        return list;
    }
    SystemInfo systemInfo() override
    {
        if (!systemError.empty()) {
            throw std::runtime_error(systemError);
        }
        return info;
    }
    std::vector<UserProfile> userProfiles() override { return profiles; }

    void addGpu(int vendor, const std::string& name)
    {
        auto device = std::make_shared<ComputingDeviceInfo>();
        device->vendor = vendor;
        device->deviceName = name;
        list.push_back(device);
    }

    ComputingDeviceList list;
    // Enough for each rule, with 8 cores against 4 and 32768 MiB against at most 16384, so these
    // figures alone cause no failure.
    SystemInfo info{"cpu", 3000, 8, 32768};
    std::vector<UserProfile> profiles;
    std::string deviceError;
    std::string systemError;
};

TEST(HelperChecks, CheckSpecsGivesTheCodeAndTheLinesInOrder)
{
    const std::string gpu970 = "At least one NVIDIA GTX 970 is required.\n";
    const std::string twoFast = "At least two NVIDIA GTX 1080 or two AMD Radeon RX480 are recommended.\n";
    const std::string oneAny = "At least one NVIDIA GTX 970 or AMD Radeon RX480 is recommended.\n";
    const std::string monitoring =
        "At least two NVIDIA GTX 1080 or two AMD Radeon RX480 are recommended for \noptimal monitoring performance.\n";
    const std::string oneFast =
        "At least one NVIDIA GTX 1070, one NVIDIA GTX 1080 or one AMD Radeon RX480 is \nrecommended.\n";
    const std::string memory8 = "At least 8 GB of system memory is required.\n";
    const std::string memory16 = "At least 16 GB of system memory is required.\n";
    const std::string cores = "At least 4-core CPU is required (recommended: Intel Core i7-6700K).\n";
    struct Case
    {
        bool minimum;
        const char* edition;
        std::vector<const char*> gpus; // NVIDIA names
        int memory;
        int cores;
        int code;
        std::string lines;
    };
    // The rows sit on branches and borders: 8192 and 16384 MiB are just enough, 8191 is one short.
    // Two GTX 1080 with a GTX 1070 expect 2, as a single card in one class already brings the
    // monitoring line. "Ixa" holds no keyword, so without the minimum flag neither GPU nor memory
    // is tested, while with it both are.
    const Case cases[] = {
        {true, "studio", {"GeForce GTX 1070"}, 8192, 4, 0, ""},
        {false, "basic", {"GeForce GTX 1070"}, 8192, 2, 0, ""}, // edition 1 asks no 4 cores
        {false, "broadcast", {"GeForce GTX 1070"}, 16384, 4, 2, monitoring},
        {false, "broadcast", {"GTX 1080", "GTX 1080", "GTX 1070"}, 16384, 4, 2, monitoring},
        {false, "broadcast", {"GTX 1080", "GTX 1080"}, 16384, 4, 0, ""},
        {false, "broadcast", {"GTX 970"}, 16384, 4, 1, oneFast},
        {false, "broadcast", {"GTX 1070"}, 8000, 4, 1, monitoring + memory16}, // 2 becomes 1
        {false, "studio", {"GTX 1080"}, 16000, 2, 1, twoFast + memory16 + cores},
        {false, "basic", {}, 4096, 1, 1, oneAny + memory8},
        {false, "Ixa", {}, 0, 4, 0, ""}, // no edition: only the processor counts
        {false, "Ixa", {}, 0, 2, 1, cores},
        {true, "Ixa", {}, 8191, 4, 1, gpu970 + memory8},
    };
    for (const Case& c : cases) {
        TestFacts facts;
        for (const char* name : c.gpus) {
            facts.addGpu(ComputingDeviceInfo::Nvidia, name);
        }
        facts.info.installedMemory = c.memory;
        facts.info.numberOfCores = c.cores;
        std::ostringstream out;
        EXPECT_EQ(HelperChecks::checkSpecs(c.minimum, c.edition, facts, out), c.code) << c.edition;
        // The whole output is compared, which also fixes the order GPU, memory, processor.
        EXPECT_EQ(out.str(), c.lines) << c.edition;
    }
}

TEST(HelperChecks, AFactThatCannotBeHadPrintsItsErrorAndTheCheckGoesOn)
{
    TestFacts facts;
    facts.deviceError = "getPlatformIDs failed: -1001";
    facts.systemError = "Failed to connect to WMI service";
    std::ostringstream out;
    // No device leaves the class counts at 0 and the default SystemInfo has no memory and no
    // cores, so the three requirements fail. Both errors print first because the facts are fetched
    // before a requirement is tested.
    EXPECT_EQ(HelperChecks::checkSpecs(true, "studio", facts, out), 1);
    EXPECT_EQ(out.str(), "getPlatformIDs failed: -1001\nFailed to connect to WMI service\n"
                         "At least one NVIDIA GTX 970 is required.\n"
                         "At least 8 GB of system memory is required.\n"
                         "At least 4-core CPU is required (recommended: Intel Core i7-6700K).\n");
}

TEST(HelperFacts, TheLastProcessorsCoresAndTheInstalledMemoryCount)
{
    FakeSystem system;
    // Set on the class and not on an object, so it would outlast the test; the last line puts "/"
    // back.
    WmiSystem::setRoot(system.root());
    // A two-socket computer of 2-core processors fails the 4-core rule: cores are not added up.
    system.setProcessors({{"Socket A", 4, 2, 3000, 0}, {"Socket B", 4, 2, 3100, 0}});
    system.setMemoryBlocks(128ull << 20, 96, 0); // 12 GiB
    system.setUsers({{"root", 0, "/root"}, {"ann", 1000, "/home/ann"}});
    SystemHelperFacts facts;
    const SystemInfo info = facts.systemInfo();
    EXPECT_EQ(info.processorName, "Socket B");
    EXPECT_EQ(info.numberOfCores, 2);
    EXPECT_EQ(info.maxClockSpeed, 3100);
    EXPECT_EQ(info.installedMemory, 12288);
    const std::vector<UserProfile> profiles = facts.userProfiles();
    // root is set as a user too but is not expected among the rows, which the query limits to
    // Special = FALSE.
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].sid, "1000");
    EXPECT_EQ(profiles[0].appDataFolder, "/home/ann/.local/share");
    WmiSystem::setRoot("/");
}

// Homes in a temporary folder, with the traps a cleaner running as root must not fall into.
class CleanAppData : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time apart; leftovers under the
        // same name are cleared before the folder is made.
        root = fs::temp_directory_path() / ("cleanappdata-" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path file(const fs::path& path, const std::string& content = "x")
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << content;
        return path;
    }
    UserProfile profile(const std::string& name)
    {
        // The running user's id serves as sid, so the folders the test makes pass the cleaner's
        // owner check.
        return userProfileOf(std::to_string(getuid()), (root / name).string());
    }

    fs::path root;
};

TEST_F(CleanAppData, RemovesTheDownloadsOfTheEditionAndNothingElse)
{
    const fs::path share = root / "ann/.local/share/broadcast";
    file(share / "dev_calib_PC01_v7_1.zip");
    file(share / "dev_calib_notes.txt");
    file(share / "whats_changed_1.2.html");
    file(share / "settings.ini");
    file(share / ".dev_calib_hidden.zip");
    file(share / "firmware-logs/log1.txt");
    file(share / "firmware-logs/deep/log2.txt");
    const fs::path outside = file(root / "outside/precious.zip");
    // The link's own name fits the calibration pattern, so it is removed, while the file it points
    // to must survive.
    fs::create_symlink(outside, share / "dev_calib_link.zip");

    std::ostringstream out;
    EXPECT_EQ(AppDataCleaner::cleanAppData("broadcast", {profile("ann")}, out), 0);
    const std::string s = share.string();
    // Lines come in byte order of the names: the capital P of PC01 sorts before the l of link, and
    // firmware-logs falls between the dev_calib_ and whats_changed_ names.
    EXPECT_EQ(out.str(), "Removing: " + s + "/dev_calib_PC01_v7_1.zip\n" + "Removing: " + s + "/dev_calib_link.zip\n" +
                             "Removing: " + s + "/dev_calib_notes.txt\n" + "Removing directory: " + s +
                             "/firmware-logs\n" + "Removing: " + s + "/whats_changed_1.2.html\n" +
                             "Removing dir: " + s + "\n");
    EXPECT_TRUE(fs::exists(outside)) << "a link is removed as a link";
    EXPECT_TRUE(fs::exists(share / "settings.ini"));
    EXPECT_TRUE(fs::exists(share / ".dev_calib_hidden.zip"));
    EXPECT_FALSE(fs::exists(share / "firmware-logs"));
    // settings.ini and the hidden file keep the folder from being removed, although the "Removing
    // dir" line is printed.
    EXPECT_TRUE(fs::exists(share)) << "not empty, so it stays";
}

TEST_F(CleanAppData, EditionRulesAndAnEmptiedFolderGoes)
{
    const fs::path share = root / "bob/.local/share/basic";
    file(share / "dev_calib_a.zip");
    file(share / "whats_changed_2.html");
    file(share / "firmware-logs/log.txt");
    std::ostringstream out;
    AppDataCleaner::cleanAppData("basic", {profile("bob")}, out);
    // The basic edition keeps calibration files and firmware logs.
    EXPECT_TRUE(fs::exists(share / "dev_calib_a.zip"));
    EXPECT_TRUE(fs::exists(share / "firmware-logs/log.txt"));
    EXPECT_FALSE(fs::exists(share / "whats_changed_2.html"));

    const fs::path studio = root / "bob/.local/share/studio";
    file(studio / "dev_calib_a.zip");
    std::ostringstream again;
    // The second profile has no application data folder and the third one's does not exist; both
    // are skipped without a line, so only bob's appears.
    AppDataCleaner::cleanAppData("studio", {profile("bob"), userProfileOf("1", ""), profile("nobody")}, again);
    EXPECT_FALSE(fs::exists(studio)) << "emptied, so removed";
    EXPECT_EQ(again.str(),
              "Removing: " + studio.string() + "/dev_calib_a.zip\nRemoving dir: " + studio.string() + "\n");
}

TEST_F(CleanAppData, NeverFollowsALinkOrLeavesTheEditionsFolder)
{
    const fs::path outside = root / "victim";
    file(outside / "dev_calib_x.zip");
    file(outside / "firmware-logs/keep.txt");
    // The edition folder is a link; a firmware-logs link; a .local link in another home.
    fs::create_directories(root / "eve/.local/share");
    // The edition folder is opened without following links, so this open fails and the matching
    // zip in victim is not reached.
    fs::create_directory_symlink(outside, root / "eve/.local/share/broadcast");
    fs::create_directories(root / "mal/.local/share/broadcast");
    // Here the edition folder is real but the entry is a link, which is neither a folder nor a
    // file name to be removed.
    fs::create_directory_symlink(outside / "firmware-logs", root / "mal/.local/share/broadcast/firmware-logs");
    fs::create_directories(root / "tom");
    fs::create_directory_symlink(outside, root / "tom/.local");
    std::ostringstream out;
    AppDataCleaner::cleanAppData("broadcast", {profile("eve"), profile("mal"), profile("tom")}, out);
    EXPECT_TRUE(fs::exists(outside / "dev_calib_x.zip"));
    EXPECT_TRUE(fs::exists(outside / "firmware-logs/keep.txt"));
    EXPECT_TRUE(fs::is_symlink(root / "mal/.local/share/broadcast/firmware-logs")) << "a link is no folder to remove";
    // Each of these is empty, a dot name or holds a slash, backslash or colon, so the call returns
    // before it looks at the profiles.
    for (const char* edition : {"", ".", "..", "../victim", "a/b", "a\\b", "c:"}) {
        std::ostringstream none;
        EXPECT_EQ(AppDataCleaner::cleanAppData(edition, {profile("eve")}, none), 0);
        EXPECT_EQ(none.str(), "") << edition;
    }
}

TEST_F(CleanAppData, AFolderOfSomeoneElseOnTheWayIsNotEntered)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    const fs::path share = root / "ann/.local/share";
    file(share / "broadcast/dev_calib_a.zip");
    // The folders made by the test belong to root, so share alone, now owned by 4242, stops the
    // walk for user 1000.
    ASSERT_EQ(chown(share.c_str(), 4242, 4242), 0);
    std::ostringstream out;
    AppDataCleaner::cleanAppData("broadcast", {userProfileOf("1000", (root / "ann").string())}, out);
    EXPECT_TRUE(fs::exists(share / "broadcast/dev_calib_a.zip"));
    EXPECT_EQ(out.str(), "");
}

TEST_F(CleanAppData, DirectorySizeCountsVisibleFilesAndFollowsNoLink)
{
    file(root / "a.bin", std::string(1500, 'a'));
    file(root / "sub/b.bin", std::string(2600, 'b'));
    file(root / "sub/deeper/c.bin", std::string(999, 'c'));
    file(root / ".hidden/d.bin", std::string(10000, 'd'));
    file(root / ".e.bin", std::string(10000, 'e'));
    // Followed, this link would lead the walk back into the root again and again.
    fs::create_directory_symlink(root, root / "sub/loop");
    fs::create_symlink(root / "a.bin", root / "alias.bin");
    std::ostringstream out;
    // 1500 + 2600 + 999 is 5099, and 5099 / 1000 gives 5. Rounding file by file would give 1 + 2 +
    // 0 = 3, and counting the alias 6599 and so 6.
    EXPECT_EQ(DirectorySize::computeDirSize(root.string(), out), 5u); // 5099 bytes
    EXPECT_EQ(out.str(), "Total size: 5KB\n");
    std::ostringstream missing;
    // The folder cannot be opened, so 0 bytes are counted and the line is still printed.
    EXPECT_EQ(DirectorySize::computeDirSize((root / "none").string(), missing), 0u);
    EXPECT_EQ(missing.str(), "Total size: 0KB\n");
}

TEST(HelperProgram, CommandsAndTheirExitCodes)
{
    struct Case
    {
        std::string command;
        int code;
        bool silent;
    };
    // The exit status of CompareVersions is the comparison's answer, hence 2 for 1_10_3 against
    // 1.9.9, as 10 is above 9. An argument too many is ignored.
    const Case cases[] = {{"", 1, true},
                          {"Bogus", 1, true},
                          {"checkminimumspecs studio", 1, true}, // case matters
                          {"CheckMinimumSpecs", 1, true},        // too few arguments
                          {"CompareVersions 1.2", 1, true},
                          {"CompareVersions 1_10_3 1.9.9", 2, true},
                          {"CompareVersions 1.2 1.2 extra", 0, true}};
    for (const Case& c : cases) {
        // Error output is merged in, so silent means that neither stream got a word.
        const std::string line = std::string(HELPER_PROGRAM) + " " + c.command + " 2>&1";
        FILE* pipe = popen(line.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        const int status = pclose(pipe);
        // pclose gives a wait status; the exit code has to be taken out of it.
        EXPECT_EQ(WEXITSTATUS(status), c.code) << c.command;
        EXPECT_EQ(output.empty(), c.silent) << c.command << ": " << output;
    }
}

TEST(HelperProgram, MinimumCheckOnThisMachineAsksForTheGpu)
{
    // Here the only compute device is the processor's OpenCL driver, which is no GPU of class 0-3.
    FILE* pipe = popen((std::string(HELPER_PROGRAM) + " CheckMinimumSpecs studio").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 1);
    // Searched for and not compared whole, because further lines depend on the machine's memory
    // and cores.
    EXPECT_NE(output.find("At least one NVIDIA GTX 970 is required.\n"), std::string::npos) << output;
}

} // namespace
