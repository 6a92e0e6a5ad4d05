/*
 * Checks the device list's filters and sorts, the rule for preferred devices, the choice of
 * display and compute device, and the record's own helpers. The records are made by hand with
 * device instead of being discovered, and names reduces a list to its device names, so that an
 * expectation shows both content and order. The table-driven tests print a field of the failing
 * case with the failure.
 */
#include "ComputingDeviceInfo.h"
#include "ComputingDeviceSelection.h"

#include <gtest/gtest.h>

namespace {

// Device records made by hand; the ids only need to be distinct.
std::shared_ptr<ComputingDeviceInfo> device(const std::string& name, uint64_t type, uint32_t clock, uint32_t units,
                                            bool display = false)
{
    // Shared by all calls, so ids stay distinct across the lists of all tests here. The first
    // record gets 0x1010, the next 0x1020.
    static uintptr_t nextId = 0x1000;
    auto d = std::make_shared<ComputingDeviceInfo>();
    d->deviceName = name;
    d->deviceType = type;
    d->clock = clock;
    d->computeUnits = units;
    d->displayConnected = display;
    d->deviceId = reinterpret_cast<cl_device_id>(nextId += 0x10);
    return d;
}

std::vector<std::string> names(const ComputingDeviceList& list)
{
    std::vector<std::string> result;
    for (const auto& d : list) {
        result.push_back(d->deviceName);
    }
    return result;
}

using Names = std::vector<std::string>;
constexpr uint64_t kGpu = CL_DEVICE_TYPE_GPU;
constexpr uint64_t kCpu = CL_DEVICE_TYPE_CPU;

} // namespace

TEST(ComputingDeviceList, OperationsReturnNewListsAndKeepTheirSource)
{
    const ComputingDeviceList all{device("A", kGpu, 1000, 10, true), device("b-Intel", kGpu, 500, 10),
                                  device("C", kCpu, 3000, 8), device("D", kGpu | kCpu, 100, 1),
                                  device("E", kGpu, 2000, 5, true)};
    // D has the GPU and the CPU bit and is left out, so gpus() wants the type to be exactly GPU.
    EXPECT_EQ(names(all.gpus()), (Names{"A", "b-Intel", "E"}));
    // The match ignores case and may lie anywhere in the name: INTEL removes b-Intel.
    EXPECT_EQ(names(all.withoutName("INTEL")), (Names{"A", "C", "D", "E"}));
    // The display flag alone decides, not the type, so the CPU device C counts as headless too.
    EXPECT_EQ(names(all.headless()), (Names{"b-Intel", "C", "D"}));
    EXPECT_EQ(names(all.displayAttached()), (Names{"A", "E"}));
    EXPECT_EQ(names(all.truncated(2)), (Names{"A", "b-Intel"}));
    // A limit beyond the length keeps the whole list.
    EXPECT_EQ(names(all.truncated(9)).size(), 5u);
    EXPECT_EQ(names(all.filtered([](const auto& d) { return d->clock > 900; })), (Names{"A", "C", "E"}));
    // Asked after all the operations above, to show that none of them changed the source list.
    EXPECT_EQ(names(all), (Names{"A", "b-Intel", "C", "D", "E"}));
    EXPECT_EQ(all.front()->deviceName, "A");
    EXPECT_THROW(ComputingDeviceList().front(), std::exception);
    // On an empty list front() throws, while frontOr hands back the given device.
    EXPECT_EQ(ComputingDeviceList().frontOr(all[2]), all[2]);
}

TEST(ComputingDeviceList, SortsAreStable)
{
    // Scores: A 10000, B 5000, C 10000, D 5000, E 10000.
    const ComputingDeviceList all{device("A", kGpu, 1000, 10, true), device("B", kGpu, 500, 10),
                                  device("C", kGpu, 2000, 5), device("D", kGpu, 1000, 5, true),
                                  device("E", kGpu, 100, 100)};
    // The score is clock times compute units, highest first. A, C and E tie at 10000 and keep
    // their source order, as do B and D at 5000.
    EXPECT_EQ(names(all.sortedByScore()), (Names{"A", "C", "E", "B", "D"}));
    // Devices with a display go last; within both groups the source order stays.
    EXPECT_EQ(names(all.sortedByDisplay()), (Names{"B", "C", "E", "A", "D"}));
    // The second sort keeps the score order within each group, so the best device without a
    // display comes first and the display devices A and D follow by score. An unstable sort would
    // lose this.
    EXPECT_EQ(names(all.sortedByScore().sortedByDisplay()), (Names{"C", "E", "B", "A", "D"}));
}

TEST(ComputingDeviceInfo, PreferredDevicesAreGpusOtherThanIntelWhenThereAreAny)
{
    struct Case
    {
        const char* what;
        ComputingDeviceList all;
        Names preferred;
    };
    // Beside another GPU the Intel one falls away, and beside a GPU the CPU does. The lone Intel
    // CPU shows that the name rule gives way when it would leave nothing.
    const std::vector<Case> cases = {
        {"intel and nvidia",
         {device("Intel(R) UHD 630", kGpu, 1, 1), device("NVIDIA RTX", kGpu, 1, 1)},
         {"NVIDIA RTX"}},
        {"only iris", {device("CPU", kCpu, 1, 1), device("Iris Xe", kGpu, 1, 1)}, {"Iris Xe"}},
        {"cpu beside a gpu", {device("pthread-cpu", kCpu, 1, 1), device("Radeon", kGpu, 1, 1)}, {"Radeon"}},
        // Without any GPU the other devices stand in, by the same rule and in their order.
        {"no gpu",
         {device("pthread-Ryzen", kCpu, 1, 1), device("FPGA", CL_DEVICE_TYPE_ACCELERATOR, 1, 1)},
         {"pthread-Ryzen", "FPGA"}},
        {"intel cpu only", {device("pthread-Intel Xeon", kCpu, 1, 1)}, {"pthread-Intel Xeon"}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(ComputingDeviceInfo::preferredOf(c.all)), c.preferred) << c.what;
    }
}

TEST(ComputingDeviceSelection, ChoosesDisplayAndComputeDevices)
{
    struct Case
    {
        const char* what;
        ComputingDeviceList preferred;
        std::string display;
        std::string compute;
        bool separate;
    };
    // By clock times units, slow scores 10000 and fast 30000. With a monitor on slow only, slow
    // displays and fast computes; with monitors on both, fast takes both roles and no separate
    // compute device is reported.
    const std::vector<Case> cases = {
        {"monitor on the slower gpu",
         {device("slow", kGpu, 1000, 10, true), device("fast", kGpu, 1500, 20)},
         "slow",
         "fast",
         true},
        {"both with monitors",
         {device("slow", kGpu, 1000, 10, true), device("fast", kGpu, 1500, 20, true)},
         "fast",
         "fast",
         false},
        {"only an intel gpu", ComputingDeviceInfo::preferredOf({device("Intel Iris", kGpu, 1100, 24)}), "Intel Iris",
         "Intel Iris", false},
        {"two equal gpus without display facts",
         {device("first", kGpu, 1000, 10), device("second", kGpu, 1000, 10)},
         "first",
         "first",
         false},
        {"no display facts, the fastest",
         {device("first", kGpu, 1000, 10), device("second", kGpu, 1000, 11)},
         "second",
         "second",
         false},
    };
    // Without any display facts the best score takes both roles: 1000 x 11 beats 1000 x 10, and at
    // equal scores the first device in the list wins.
    for (const Case& c : cases) {
        const ComputingDeviceSelection selection(c.preferred);
        EXPECT_EQ(selection.displayDevice()->deviceName, c.display) << c.what;
        EXPECT_EQ(selection.computeDevice()->deviceName, c.compute) << c.what;
        EXPECT_EQ(selection.hasSeparateComputeDevice(), c.separate) << c.what;
    }
}

TEST(ComputingDeviceSelection, ThrowsWithoutAnyPreferredDevice)
{
    const ComputingDeviceList none;
    // The braces matter: with parentheses the statement would declare a new variable called none
    // instead of constructing a selection from the empty list.
    EXPECT_THROW(ComputingDeviceSelection{none}, std::exception);
}

TEST(ComputingDeviceInfo, PciBusIdsFormatAsLowerCaseHex)
{
    struct NvCase
    {
        cl_uint bus, slot;
        const char* text;
    };
    // The slot packs the device in its upper five bits and the function in its lower three: 0x0b
    // is binary 01011, so device 1 and function 3. Of the bus only the low eight bits count, so
    // 0x1ff prints as ff.
    for (const NvCase& c :
         {NvCase{1, 0, "0000:01:00.0"}, NvCase{0x1a, 0x0b, "0000:1a:01.3"}, NvCase{0x1ff, 0xff, "0000:ff:1f.7"}}) {
        EXPECT_EQ(ComputingDeviceInfo::pciBusIdFromNvidia(c.bus, c.slot), c.text);
    }

    struct AmdCase
    {
        cl_uint type;
        int bus, device, function;
        const char* text;
    };
    // A topology of a type other than 1 gives an empty id, whatever its other fields hold.
    for (const AmdCase& c : {AmdCase{1, 3, 0, 0, "0000:03:00.0"}, AmdCase{1, 0x80, 0, 1, "0000:80:00.1"},
                             AmdCase{1, 0xc3, 0x1f, 7, "0000:c3:1f.7"}, AmdCase{2, 3, 0, 0, ""}}) {
        cl_device_topology_amd topology{};
        topology.pcie.type = c.type;
        // cl_char is signed, so bus 0x80 is stored as -128. It must still print as 80 and not as a
        // sign-extended ffffff80.
        topology.pcie.bus = static_cast<cl_char>(c.bus);
        topology.pcie.device = static_cast<cl_char>(c.device);
        topology.pcie.function = static_cast<cl_char>(c.function);
        EXPECT_EQ(ComputingDeviceInfo::pciBusIdFromAmdTopology(topology), c.text) << c.bus;
    }
}

TEST(ComputingDeviceInfo, ClassifiesVendorsAndFireProModels)
{
    // Case does not matter, and a text naming both Intel and NVIDIA counts as Intel. 3 stands for
    // a vendor that is none of the three.
    const std::vector<std::pair<std::string, int>> vendors = {{"Intel(R) Corporation", 0},
                                                              {"NVIDIA Corporation", 1},
                                                              {"Advanced Micro Devices, Inc.", 2},
                                                              {"ADVANCED MICRO DEVICES", 2},
                                                              {"AMD", 2},
                                                              {"The pocl project", 3},
                                                              {"intel nvidia", 0}};
    for (const auto& [text, vendor] : vendors) {
        EXPECT_EQ(ComputingDeviceInfo::classifyVendor(text), vendor) << text;
    }
    EXPECT_STREQ(ComputingDeviceInfo::vendorText(2), "amd");
    EXPECT_STREQ(ComputingDeviceInfo::vendorText(3), "unknown");
    // A number outside the vendor codes has a text of its own, distinct from the one for an
    // unknown vendor.
    EXPECT_STREQ(ComputingDeviceInfo::vendorText(9), "dunno");

    EXPECT_EQ(ComputingDeviceInfo::fireProModelOf("AMD FirePro D700 Compute Engine"), 0);
    EXPECT_EQ(ComputingDeviceInfo::fireProModelOf("AMD FirePro D500 Compute Engine"), 1);
    EXPECT_EQ(ComputingDeviceInfo::fireProModelOf("AMD FirePro D300 Compute Engine"), 2);
    // A name without a FirePro model gives the same 2 as the D300, so 2 alone does not prove a
    // FirePro.
    EXPECT_EQ(ComputingDeviceInfo::fireProModelOf("Radeon Pro"), 2);
}

TEST(ComputingDeviceInfo, ExtensionsScoreAndMemoryComeFromTheRecord)
{
    auto d = device("X", kGpu, 1200, 7);
    d->extensions = "cl_khr_fp64 cl_khr_gl_sharing";
    // 5 GiB and 123 bytes: the GiB figure below rounds down to 5.
    d->globalMemSize = (5ull << 30) + 123;
    EXPECT_TRUE(d->supportsGLSharing());
    EXPECT_TRUE(d->hasExtension("cl_khr_fp64"));
    // The name is not lower-cased for the comparison.
    EXPECT_FALSE(d->hasExtension("CL_KHR_FP64"));
    EXPECT_EQ(d->globalMemoryGiB(), 5u);
    // 1200 x 7, clock times compute units.
    EXPECT_EQ(d->score(), 8400);
    const std::string text = d->description();
    EXPECT_NE(text.find("Device: X\n"), std::string::npos);
    EXPECT_NE(text.find("Clock: 1200\nComputeUnits: 7\n"), std::string::npos);
    // The type is printed as its number; CL_DEVICE_TYPE_GPU is 4.
    EXPECT_NE(text.find("DeviceType: 4\n"), std::string::npos);
    EXPECT_NE(text.find("Vendor: unknown\nPCI Bus: \nDisplay connected: 0\n"), std::string::npos);
    // The expected last line is 21 characters long with its line break, so this also checks that
    // nothing follows it.
    EXPECT_EQ(text.substr(text.size() - 21), "Crossfire enabled: 0\n");
}
