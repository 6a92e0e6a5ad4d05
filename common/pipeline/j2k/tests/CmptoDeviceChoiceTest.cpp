/*
 * Checks which computing device the decode engine adds to its decoder configuration, with a test
 * seam in place of the machine's own device lists. The table-driven test turns a row into a device
 * list and a set of facts, lets chooseDevice fill a configuration, and compares the recorded
 * device and the log lines with the row. A list given to the seam stays in force until it is
 * cleared, so the tests that set one also take it away. The other tests check the thread rule
 * alone and the state of engines built without a device or on limited cores.
 */
#include "CmptoEngine.h"
#include "CmptoLoaderThread.h"
#include "ComputingDeviceInfo.h"
#include "J2kDecoder.h"
#include "J2kDecoderTestSeam.h"

#include <CL/cl.h>
#include <gtest/gtest.h>

#include <memory>
#include <sched.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using Added = j2kdecodertest::AddedDevice;

// Device tokens: 'P' the machine's real OpenCL device (the only one the driver may be asked
// about), 'F' a made-up id; lower case: listed but not usable.
struct Preferred
{
    // A token as in the OpenCL lists, or 0 for an entry without an OpenCL id, as the CUDA rows
    // use.
    char key;
    // The CUDA number, -1 in the rows that are about OpenCL.
    int cuda;
    // Passed on as the clock of a device with one compute unit, so the compute units do not change
    // the ranking the row describes.
    uint32_t score;
    bool display;
    const char* pci;
};

struct ChoiceCase
{
    const char* what;
    bool separate;
    // Goes both to the device list and to chooseDevice, so the two agree on whether the CPU may be
    // used.
    bool cpuAllowed;
    std::vector<std::string> openCl; // one string of tokens per platform
    // CUDA number and whether the device is usable: {3, false}, {5, true} must end at number 5.
    std::vector<std::pair<int, bool>> cuda;
    std::vector<Preferred> preferred;
    // The zero-based query that is made to fail, -1 for none; the same holds for failingDevice.
    int failingPlatform;
    int failingDevice;
    // What is added: nothing, or one device of kind with its key ('P', 'F', or the CUDA number).
    bool expectDevice;
    Added::Kind kind;
    char openClKey;
    int cudaNumber;
    std::vector<const char*> log;
};

const char* const cpuLine = "Comprimato decoder: CPU, dedicated GPU is NOT found";
const char* const openClLine = "Comprimato decoder: OpenCL, dedicated GPU found";
const char* const cudaLine = "Comprimato decoder: Cuda, dedicated GPU found";

// Finds one real OpenCL device for the 'P' token. It has to be real because the engine asks the
// driver for the platform of the device it picks, and the test compares that answer.
class DeviceChoice : public ::testing::TestWithParam<ChoiceCase>
{
protected:
    void SetUp() override
    {
        cl_uint count = 0;
        if (clGetPlatformIDs(1, &platform, &count) != CL_SUCCESS || count == 0 ||
            clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS) {
            GTEST_SKIP() << "no OpenCL device on this machine";
        }
    }
    // Runs even when an assertion ended the test body early, so the row's list does not reach the
    // next test.
    void TearDown() override { j2kdecodertest::setDevices(nullptr); }

    // Ignores the token's case: 'p' and 'P' are the same device, and whether it is usable is told
    // separately where the list is built.
    void* idOf(char token) const
    {
        // The address of a static serves as an id that is not null and not the real device's. All
        // 'F' tokens share it, so a row cannot tell two of them apart.
        static int madeUp;
        return std::toupper(token) == 'P' ? static_cast<void*>(device) : static_cast<void*>(&madeUp);
    }

    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
};

TEST_P(DeviceChoice, AddsTheDeviceOfItsBranch)
{
    const ChoiceCase& c = GetParam();
    j2kdecodertest::DeviceList list;
    list.cpuAllowed = c.cpuAllowed;
    for (const std::string& tokens : c.openCl) {
        std::vector<j2kdecodertest::OpenClDevice> platformDevices;
        for (char token : tokens) {
            // Upper case means usable, so "FP" lists two usable devices on one platform, the
            // made-up one first.
            platformDevices.push_back({idOf(token), bool(std::isupper(token))});
        }
        list.openClPlatforms.push_back(platformDevices);
    }
    for (const auto& entry : c.cuda) {
        list.cudaDevices.push_back({entry.first, entry.second});
    }
    list.failingPlatformQuery = c.failingPlatform;
    list.failingDeviceQuery = c.failingDevice;
    j2kdecodertest::setDevices(&list);

    CmptoEngine::DeviceFacts facts;
    facts.separateComputeDevice = c.separate;
    for (const Preferred& p : c.preferred) {
        auto info = std::make_shared<ComputingDeviceInfo>();
        info->deviceId = p.key ? static_cast<cl_device_id>(idOf(p.key)) : nullptr;
        info->cudaIndex = p.cuda;
        info->clock = p.score;
        info->computeUnits = 1;
        info->displayConnected = p.display;
        info->pciBusId = p.pci;
        facts.preferred.push_back(info);
    }
    cmpto_j2k_dec_ctx_cfg* cfg = nullptr;
    ASSERT_EQ(cmpto_j2k_dec_ctx_cfg_create(&cfg), 0);
    QStringList log;
    CmptoEngine::chooseDevice(cfg, c.cpuAllowed, facts, &log);
    // Copied out before the configuration is destroyed, since the checks below come after that.
    const std::vector<Added> added = j2kdecodertest::addedDevices(cfg);
    cmpto_j2k_dec_ctx_cfg_destroy(cfg);

    QStringList expectedLog;
    for (const char* line : c.log) {
        expectedLog << line;
    }
    EXPECT_EQ(log, expectedLog);
    // A fatal check, because the lines below read added[0].
    ASSERT_EQ(added.size(), c.expectDevice ? 1u : 0u);
    if (!c.expectDevice) {
        return;
    }
    EXPECT_EQ(added[0].kind, c.kind);
    switch (c.kind) {
    case Added::Cpu:
        EXPECT_EQ(added[0].threads, CmptoEngine::cpuThreadsFor(CmptoEngine::coresPresent()));
        break;
    case Added::OpenCl:
        EXPECT_EQ(added[0].device, idOf(c.openClKey));
        // The row gives no platform, so this value can only be right if it was looked up from the
        // device.
        EXPECT_EQ(added[0].platform, static_cast<void*>(platform)) << "the platform is the driver's answer";
        // 1024 * 1024 * 1024 bytes, one GiB; the CUDA branch expects the same limit.
        EXPECT_EQ(added[0].memoryLimit, 1073741824u);
        break;
    case Added::Cuda:
        EXPECT_EQ(added[0].cudaNumber, c.cudaNumber);
        EXPECT_EQ(added[0].memoryLimit, 1073741824u);
        break;
    }
}

// The rows fill ChoiceCase by position. In opencl_headless_preferred_by_score the entry with 1000
// is passed over because a display is connected to it, and 50 beats 10 among the other two, so 'P'
// is added although 'F' is listed first; the bus line is logged only when a preferred entry
// decided. A preferred entry that is not in the list, as in opencl_unpreferred_takes_first_listed,
// changes nothing. Without a separate device the CPU computes, unless it is forbidden, and then
// the GPU is used after all.
INSTANTIATE_TEST_SUITE_P(
    CmptoEngine, DeviceChoice,
    ::testing::Values(
        ChoiceCase{"display_device_computes_on_cpu",
                   false,
                   true,
                   {"P"},
                   {{1, true}},
                   {},
                   -1,
                   -1,
                   true,
                   Added::Cpu,
                   0,
                   -1,
                   {cpuLine}},
        ChoiceCase{
            "opencl_first_listed", true, true, {"P"}, {}, {}, -1, -1, true, Added::OpenCl, 'P', -1, {openClLine}},
        ChoiceCase{"opencl_headless_preferred_by_score",
                   true,
                   true,
                   {"FP"},
                   {},
                   {{'F', -1, 1000, true, "0000:01:00.0"},
                    {'F', -1, 10, false, "0000:03:00.0"},
                    {'P', -1, 50, false, "0000:02:00.0"}},
                   -1,
                   -1,
                   true,
                   Added::OpenCl,
                   'P',
                   -1,
                   {openClLine, "    Using GPU at pci bus: 0000:02:00.0"}},
        ChoiceCase{"opencl_unpreferred_takes_first_listed",
                   true,
                   true,
                   {"P"},
                   {},
                   {{'F', -1, 100, false, "x"}},
                   -1,
                   -1,
                   true,
                   Added::OpenCl,
                   'P',
                   -1,
                   {openClLine}},
        ChoiceCase{"unusable_opencl_then_cuda",
                   true,
                   true,
                   {"p"},
                   {{3, false}, {5, true}},
                   {},
                   -1,
                   -1,
                   true,
                   Added::Cuda,
                   0,
                   5,
                   {cudaLine}},
        ChoiceCase{"cuda_preferred_by_score",
                   true,
                   true,
                   {},
                   {{5, true}, {2, true}},
                   {{0, 5, 2, false, "0000:05:00.0"}, {0, 2, 9, false, "0000:02:00.0"}},
                   -1,
                   -1,
                   true,
                   Added::Cuda,
                   0,
                   2,
                   {cudaLine, "    Using GPU at pci bus: 0000:02:00.0"}},
        ChoiceCase{"nothing_listed_cpu", true, true, {}, {}, {}, -1, -1, true, Added::Cpu, 0, -1, {cpuLine}},
        ChoiceCase{"nothing_listed_cpu_forbidden", true, false, {}, {}, {}, -1, -1, false, Added::Cpu, 0, -1, {}},
        ChoiceCase{"platform_query_fails", true, true, {"P"}, {}, {}, 0, -1, true, Added::Cpu, 0, -1, {cpuLine}},
        ChoiceCase{"device_query_fails_keeps_earlier",
                   true,
                   true,
                   {"P", "F"},
                   {},
                   {},
                   -1,
                   1,
                   true,
                   Added::OpenCl,
                   'P',
                   -1,
                   {openClLine}},
        ChoiceCase{"display_device_cpu_forbidden_uses_gpu",
                   false,
                   false,
                   {"P"},
                   {},
                   {},
                   -1,
                   -1,
                   true,
                   Added::OpenCl,
                   'P',
                   -1,
                   {openClLine}}),
    [](const auto& info) { return std::string(info.param.what); });

// With no GPU listed and the CPU forbidden the constructor must still finish, leaving no decoder
// context and no full-resolution configuration.
TEST(CmptoEngine, FailsEveryPartWithoutADevice)
{
    j2kdecodertest::DeviceList none;
    none.cpuAllowed = false;
    j2kdecodertest::setDevices(&none);
    CmptoEngine engine;
    // The empty list is needed only while the engine is constructed; clearing it before the checks
    // keeps it from later tests.
    j2kdecodertest::setDevices(nullptr);
    EXPECT_EQ(engine.context, nullptr);
    EXPECT_EQ(engine.loader->fullConfig, nullptr);
}

TEST(CmptoEngine, CpuThreadsFollowTheCoresAndNeverDropBelowOne)
{
    // cores, threads
    const std::pair<int, int> cases[] = {{-1, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 3}, {8, 8}, {15, 15}, {16, 16}, {64, 16}};
    // The result is the core count held between 1 and 16: -1 and 0 give 1, 15 stays 15, 64 gives
    // 16.
    for (const auto& c : cases) {
        EXPECT_EQ(CmptoEngine::cpuThreadsFor(c.first), c.second) << c.first << " cores";
    }
}

// The engine made on a thread allowed one core, then two, gives the CPU device that many threads.
TEST(CmptoEngine, GivesTheCpuDeviceAThreadForEachCoreTheProcessMayUse)
{
    // The mask the thread starts with. It supplies the cores to choose from and is what the test
    // puts back at the end.
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &original)) {
            cpus.push_back(cpu);
        }
    }
    if (cpus.size() < 2) {
        GTEST_SKIP() << "the process may run on one core only";
    }
    // The thread's own cores again, whatever the checks find.
    struct Restore
    {
        // A reference is enough, since original is declared earlier and so outlives this object.
        const cpu_set_t& set;
        // A destructor does this because a failed ASSERT returns from the middle of the loop.
        ~Restore() { sched_setaffinity(0, sizeof(set), &set); }
    } restore{original};
    for (int cores : {1, 2}) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int i = 0; i < cores; ++i) {
            // Takes cores from the collected list, as the allowed ones need not start at 0 or be
            // adjacent: with 4 and 6 allowed, the second round sets both.
            CPU_SET(cpus[size_t(i)], &some);
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof(some), &some), 0);
        EXPECT_EQ(CmptoEngine::coresPresent(), cores);
        {
            // The inner scope ends this engine before the next round changes the thread's cores.
            CmptoEngine engine;
            const std::vector<Added> added = j2kdecodertest::addedDevices(engine.contextConfig);
            ASSERT_EQ(added.size(), 1u);
            EXPECT_EQ(added[0].kind, Added::Cpu);
            EXPECT_EQ(added[0].threads, cores);
            EXPECT_NE(engine.context, nullptr);
        }
    }
}

} // namespace
