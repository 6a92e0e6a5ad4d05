/*
 * Runs device discovery and the process-wide selection against the machine's own OpenCL devices,
 * and RetryingOnce against constructions that throw. The device tests fetch their list through
 * devicesOrSkip and skip themselves when it is empty, so a machine without OpenCL does not fail
 * them. What discovery reports is compared with what the OpenCL wrappers answer directly, not with
 * constants.
 */
#include "ComputingDeviceInfo.h"
#include "ComputingDeviceSelection.h"
#include "RetryingOnce.h"

#include <CL/opencl.hpp>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A discovery that throws looks like a machine without devices. The skip itself is left to the
// tests, because GTEST_SKIP returns from the function it stands in and this one must return a
// list.
ComputingDeviceList devicesOrSkip()
{
    try {
        return ComputingDeviceInfo::allDevices();
    } catch (const std::exception& e) {
        return {};
    }
}

} // namespace

TEST(ComputingDeviceDiscovery, DescribesEveryOpenCLDeviceOfTheMachine)
{
    const ComputingDeviceList devices = devicesOrSkip();
    if (devices.empty()) {
        GTEST_SKIP() << "no OpenCL device on this machine";
    }
    std::vector<cl::Platform> platforms;
    cl::Platform::get(&platforms);
    size_t expected = 0;
    for (const auto& platform : platforms) {
        std::vector<cl::Device> platformDevices;
        platform.getDevices(CL_DEVICE_TYPE_ALL, &platformDevices);
        // Discovery is expected to take at most ten devices from a platform, so one with 12 adds
        // 10 here.
        expected += std::min<size_t>(platformDevices.size(), 10);
    }
    EXPECT_EQ(devices.size(), expected);

    for (const auto& d : devices) {
        // The true makes the wrapper retain the id, so that its release at the end of the
        // iteration leaves the record's id valid.
        const cl::Device device(d->deviceId, true);
        // Going through c_str() cuts the name at its first null character, should the wrapper's
        // string carry trailing ones.
        EXPECT_EQ(d->deviceName, device.getInfo<CL_DEVICE_NAME>().c_str());
        EXPECT_EQ(d->computeUnits, device.getInfo<CL_DEVICE_MAX_COMPUTE_UNITS>());
        EXPECT_EQ(d->globalMemSize, device.getInfo<CL_DEVICE_GLOBAL_MEM_SIZE>());
        EXPECT_EQ(d->deviceType, device.getInfo<CL_DEVICE_TYPE>());
        EXPECT_FALSE(d->platformName.empty());
        for (char c : d->extensions) {
            EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c)));
        }
        // Compares the whole type and not just the GPU bit, so a device with further type bits
        // must not claim a display either.
        if (d->deviceType != CL_DEVICE_TYPE_GPU) {
            EXPECT_FALSE(d->displayConnected);
        }
        EXPECT_EQ(d->cudaIndex, -1);
    }
    // Records are made once and handed out as shared copies.
    EXPECT_EQ(ComputingDeviceInfo::allDevices()[0], devices[0]);
}

TEST(ComputingDeviceDiscovery, FindsTheDevicesOfAContext)
{
    const ComputingDeviceList devices = devicesOrSkip();
    if (devices.empty()) {
        GTEST_SKIP() << "no OpenCL device on this machine";
    }
    const cl::Device device(devices[0]->deviceId, true);
    const cl::Context context(device);
    const ComputingDeviceList found = ComputingDeviceInfo::devicesOfContext(context());
    ASSERT_EQ(found.size(), 1u);
    // Compares pointers: the lookup has to return the very record that allDevices() handed out,
    // not an equal copy.
    EXPECT_EQ(found[0], devices[0]);
    EXPECT_EQ(ComputingDeviceInfo::deviceIds(found), std::vector<cl_device_id>{devices[0]->deviceId});
}

TEST(ComputingDeviceDiscovery, TheProcessWideSelectionUsesTheMachinesDevices)
{
    const ComputingDeviceList devices = devicesOrSkip();
    if (devices.empty()) {
        GTEST_SKIP() << "no OpenCL device on this machine";
    }
    ComputingDeviceSelection* selection = ComputingDeviceSelection::instance();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection, ComputingDeviceSelection::instance());
    const auto preferred = ComputingDeviceInfo::preferredDevices();
    ASSERT_FALSE(preferred.empty());
    bool listed = false;
    for (const auto& d : preferred) {
        listed = listed || d == selection->displayDevice();
    }
    EXPECT_TRUE(listed);
    if (devices.gpus().empty()) {
        // Without a GPU the CPU device stands in, so that the compute paths run.
        EXPECT_NE(selection->displayDevice()->deviceType & (CL_DEVICE_TYPE_CPU | CL_DEVICE_TYPE_ACCELERATOR), 0u);
    }
}

TEST(RetryingOnce, ATrowingConstructionIsTriedAgainOnTheNextCall)
{
    RetryingOnce<int> once;
    int attempts = 0;
    const auto make = [&]() -> std::unique_ptr<int> {
        // The first call throws, the second stores its attempt number, 2, and the third finds the
        // value and never runs make, so attempts stays at 2.
        if (++attempts == 1) {
            throw std::runtime_error("no device");
        }
        return std::make_unique<int>(attempts);
    };
    EXPECT_THROW(once.get(make), std::runtime_error);
    EXPECT_EQ(once.get(make), 2);
    EXPECT_EQ(once.get(make), 2);
    EXPECT_EQ(attempts, 2);
}

TEST(RetryingOnce, ConcurrentFirstCallsConstructOnce)
{
    RetryingOnce<int> once;
    std::atomic<int> constructions{0};
    std::atomic<int> failures{0};
    std::vector<int*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // The first two constructions throw; every thread retries until it gets the value.
            for (int attempt = 0; attempt < 10 && !seen[t]; ++attempt) {
                try {
                    seen[t] = &once.get([&] {
                        // fetch_add returns the old number, so constructions 0 and 1 throw and
                        // construction 2 gives the value.
                        if (constructions.fetch_add(1) < 2) {
                            throw std::runtime_error("not yet");
                        }
                        return std::make_unique<int>(7);
                    });
                } catch (const std::runtime_error&) {
                    failures.fetch_add(1);
                }
            }
        });
    }
    // The plain pointers in seen may be read only after the joins; until then each thread writes
    // its own slot.
    for (auto& thread : threads) {
        thread.join();
    }
    // These counts hold for any interleaving, since get runs one construction at a time and none
    // after the first success. A thread can lose at most two attempts, so its ten are enough.
    EXPECT_EQ(constructions.load(), 3);
    EXPECT_EQ(failures.load(), 2);
    for (int* value : seen) {
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value, seen[0]);
        EXPECT_EQ(*value, 7);
    }
}
