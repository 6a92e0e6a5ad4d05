/*
 * Checks how the selector turns platform names and device descriptions into chosen indexes,
 * working from made-up lists instead of queried hardware. Table rows feed one parameterised body
 * for devices and one for platforms; each body copies the row's preferences into a fresh selector,
 * calls it with stdout captured, and compares both the result and the printed text. The text
 * matters because a fallback to index 0 and a real match at index 0 return the same value. Plain
 * tests cover the defaults, empty input and the name comparison.
 */
#include "Context_OpenCl_DeviceSelector.h"
#include "Exception.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using IxaIsp::Context_OpenCl_DeviceSelector;

namespace {

using DeviceInfo = Context_OpenCl_DeviceSelector::DeviceInfo;

const DeviceInfo gpuGtx{"GeForce GTX 1080", CL_DEVICE_TYPE_GPU};
const DeviceInfo gpuQuadro{"Quadro P4000", CL_DEVICE_TYPE_GPU};
const DeviceInfo gpuRtx{"GeForce RTX 3090", CL_DEVICE_TYPE_GPU};
const DeviceInfo cpu{"pthread-Intel(R) Xeon(R)", CL_DEVICE_TYPE_CPU};
const DeviceInfo accelerator{"FPGA card", CL_DEVICE_TYPE_ACCELERATOR};

// Compared with the whole captured output, so the missing line break counts; the platform message
// expected further down does end in one.
const char* const deviceFallback = "No matching devices found, falling back to first";

struct DeviceCase
{
    const char* name;
    std::vector<DeviceInfo> devices;
    // Bit sets in the selector's own numbering, not CL_DEVICE_TYPE values: the rows show 1
    // accepting GPUs, 2 CPUs and 3 both. A later entry is tried when an earlier one finds nothing.
    std::vector<int> deviceTypes;
    std::vector<std::string> deviceNames;
    uint32_t maxDevices;
    // Indexes into devices as passed in, not into the candidates left after the type filter: with
    // {cpu, gpuGtx, gpuQuadro} and a limit of 1 the answer is 1.
    std::set<uint32_t> expected;
    bool fallback;
};

class DeviceSelection : public testing::TestWithParam<DeviceCase>
{
};

TEST_P(DeviceSelection, ChoosesByTypeThenNameWithinTheLimit)
{
    const DeviceCase& c = GetParam();
    Context_OpenCl_DeviceSelector selector;
    selector.deviceTypes = c.deviceTypes;
    selector.deviceNames = c.deviceNames;
    selector.maxDevices = c.maxDevices;

    // The capture is closed before the expectations run, so a failure report is neither swallowed
    // nor mixed into the compared text.
    testing::internal::CaptureStdout();
    const std::set<uint32_t> chosen = selector.selectDevices(c.devices);
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(chosen, c.expected);
    EXPECT_EQ(output, c.fallback ? deviceFallback : "");
}

const uint32_t all = Context_OpenCl_DeviceSelector::NoDeviceLimit;

// A limit of zero still lets one candidate be examined. With {cpu, gpuGtx, gpuQuadro} the first
// GPU is index 1, so "gtx" gives {1}; "quadro" is not found there and falls back to {0}, although
// index 2 would match.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceSelection,
    testing::Values(
        DeviceCase{"DefaultsTakeEveryGpuInOrder", {gpuGtx, cpu, gpuQuadro}, {}, {}, all, {0, 2}, false},
        DeviceCase{"DefaultsTakeTheCpuWhenThereIsNoGpu", {cpu}, {}, {}, all, {0}, false},
        DeviceCase{"DefaultsTakeEveryDeviceWithoutGpu", {cpu, accelerator}, {}, {}, all, {0, 1}, false},
        DeviceCase{"LimitOfOneTakesTheLowerGpu", {cpu, gpuGtx, gpuQuadro}, {}, {}, 1, {1}, false},
        DeviceCase{"LimitOfZeroTakesAMatchingFirstCandidate", {cpu, gpuGtx, gpuQuadro}, {}, {"gtx"}, 0, {1}, false},
        DeviceCase{"LimitOfZeroLooksAtTheFirstCandidateOnly", {cpu, gpuGtx, gpuQuadro}, {}, {"quadro"}, 0, {0}, true},
        DeviceCase{
            "FirstNameThatMatchesEndsTheSearch", {gpuQuadro, gpuGtx, gpuRtx}, {}, {"GTX", "Quadro"}, all, {1}, false},
        DeviceCase{"NextNameIsTriedWhenOneMatchesNothing", {gpuQuadro, gpuRtx}, {}, {"gtx", "QUADRO"}, all, {0}, false},
        DeviceCase{"BothTypeBitsAcceptGpusAndCpus", {cpu, accelerator, gpuRtx}, {3}, {}, all, {0, 2}, false},
        DeviceCase{"CpuBitAloneSkipsGpus", {gpuRtx, cpu}, {2}, {}, all, {1}, false},
        DeviceCase{"TypeZeroAcceptsNothing", {gpuRtx, cpu}, {0}, {}, all, {0}, true},
        DeviceCase{"LaterTypeIsTriedWhenTheFirstFindsNothing", {cpu, accelerator}, {1, 2}, {}, all, {0}, false},
        DeviceCase{"UnmatchedNameFallsBackToTheFirstDevice", {cpu, gpuRtx}, {}, {"radeon"}, all, {0}, true}),
    [](const testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

TEST(DeviceSelection, EmptyListsGetTheirDefaultsAndKeepThem)
{
    // The selector writes its defaults back into its public lists. In the default types, 1 asks
    // for GPUs first and -1, with all bits set, then accepts whatever device there is, such as the
    // lone CPU here.
    Context_OpenCl_DeviceSelector selector;
    selector.selectPlatform({"Any"});
    selector.selectDevices({cpu});
    EXPECT_EQ(selector.platformNames, std::vector<std::string>{""});
    EXPECT_EQ(selector.deviceTypes, (std::vector<int>{1, -1}));
    EXPECT_EQ(selector.deviceNames, std::vector<std::string>{""});
}

TEST(DeviceSelection, NothingToChooseFromIsAnError)
{
    Context_OpenCl_DeviceSelector selector;
    // FAIL returns from the test, so the platform half runs only after the device half has thrown.
    // An exception of another type leaves the try block and fails the test as well.
    try {
        selector.selectDevices({});
        FAIL() << "an empty device list was accepted";
    } catch (const IxaIsp::Exceptions::InternalError& error) {
        EXPECT_STREQ(error.what(), "No OpenCL devices found");
    }
    try {
        selector.selectPlatform({});
        FAIL() << "an empty platform list was accepted";
    } catch (const IxaIsp::Exceptions::InternalError& error) {
        EXPECT_STREQ(error.what(), "No OpenCL platforms found");
    }
}

struct PlatformCase
{
    const char* name;
    std::vector<std::string> platforms;
    std::vector<std::string> preferences;
    uint32_t expected;
    bool fallback;
};

class PlatformSelection : public testing::TestWithParam<PlatformCase>
{
};

TEST_P(PlatformSelection, TakesTheFirstPreferenceThatMatches)
{
    const PlatformCase& c = GetParam();
    Context_OpenCl_DeviceSelector selector;
    selector.platformNames = c.preferences;

    testing::internal::CaptureStdout();
    const uint32_t chosen = selector.selectPlatform(c.platforms);
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(chosen, c.expected);
    EXPECT_EQ(output, c.fallback ? "No matching platforms found, falling back to first\n" : "");
}

// The outer search runs over preferences: {"cuda", "amd"} against {"AMD APP", "NVIDIA CUDA"} gives
// 1, because "cuda" is looked for in both platforms before "amd" is considered.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformSelection,
    testing::Values(
        PlatformCase{"CaseDoesNotMatter", {"Intel(R) OpenCL", "NVIDIA CUDA"}, {"nvidia"}, 1, false},
        PlatformCase{"EmptyNameMatchesTheFirstPlatform", {"Portable", "NVIDIA CUDA"}, {"intel", ""}, 0, false},
        PlatformCase{"PreferenceOrderWinsOverPlatformOrder", {"AMD APP", "NVIDIA CUDA"}, {"cuda", "amd"}, 1, false},
        PlatformCase{"NoMatchFallsBackToTheFirst", {"Portable", "NVIDIA CUDA"}, {"amd"}, 0, true}),
    [](const testing::TestParamInfo<PlatformCase>& info) { return std::string(info.param.name); });

TEST(DeviceSelection, ContainsIgnoreCaseLowersOnlyAsciiLetters)
{
    EXPECT_TRUE(Context_OpenCl_DeviceSelector::containsIgnoreCase("NVIDIA CUDA", "nvidia c"));
    EXPECT_TRUE(Context_OpenCl_DeviceSelector::containsIgnoreCase("anything", ""));
    EXPECT_TRUE(Context_OpenCl_DeviceSelector::containsIgnoreCase("", ""));
    EXPECT_FALSE(Context_OpenCl_DeviceSelector::containsIgnoreCase("", "a"));
    EXPECT_FALSE(Context_OpenCl_DeviceSelector::containsIgnoreCase("GTX", "gtx 1080"));
    // Bytes outside A to Z stay as they are, so "\xC4" and "\xE4" stay different.
    EXPECT_FALSE(Context_OpenCl_DeviceSelector::containsIgnoreCase("\xC4", "\xE4"));
}

} // namespace
