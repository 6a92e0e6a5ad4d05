#include "GpuAdapterFacts.h"
#include "ComputingDeviceInfo.h"
#include "SharedLibrary.h"

#include <gtest/gtest.h>

using Ids = std::vector<std::string>;

TEST(GpuAdapterFacts, NvmlListsTheDisplayActiveGpusInLowerCase)
{
    // The stub spells its third GPU "0000:0A:00.0", so the lower-case "0a" is the query's work.
    // Its second GPU, on bus 02, is left out because its display flag is 0.
    EXPECT_EQ(queryNvidiaDisplayBusIds({STUB_NVML}), (Ids{"0000:01:00.0", "0000:0a:00.0"}));
}

TEST(GpuAdapterFacts, NvmlWithoutTheDisplayActiveEntryPointListsNothing)
{
    EXPECT_TRUE(queryNvidiaDisplayBusIds({STUB_NVML_NO_DISPLAY_ACTIVE}).empty());
}

TEST(GpuAdapterFacts, MissingLibrariesGiveEmptyFactsAndNoError)
{
    const Ids missing{"/nonexistent/libnvidia-ml.so.1", "libixa-no-such-library.so"};
    EXPECT_TRUE(queryNvidiaDisplayBusIds(missing).empty());
    EXPECT_TRUE(queryAmdDisplayBusIds(missing).empty());
    EXPECT_FALSE(queryAmdCrossfireEnabled(missing));
    EXPECT_TRUE(queryNvidiaDisplayBusIds({}).empty());
}

TEST(GpuAdapterFacts, AdlListsEachConnectedAdapterOnceWithUnsignedBusNumbers)
{
    // Adapter on bus 3 appears twice (one entry per output); bus 0x81 must print as "81";
    // the adapter whose display query fails is skipped.
    EXPECT_EQ(queryAmdDisplayBusIds({"libixa-no-such-library.so", STUB_ADL}), (Ids{"0000:03:00.0", "0000:81:00.0"}));
}

TEST(GpuAdapterFacts, AdlWhoseControlCreationFailsListsNothingAndIsNotDestroyed)
{
    EXPECT_TRUE(queryAmdDisplayBusIds({STUB_ADL_CREATE_FAILS}).empty());
    EXPECT_FALSE(queryAmdCrossfireEnabled({STUB_ADL_CREATE_FAILS}));

    // The stub's state is per loaded instance; keep it loaded to read its counter.
    SharedLibrary stub;
    ASSERT_TRUE(stub.open({STUB_ADL_CREATE_FAILS}));
    auto destroyCalls = stub.resolve<int (*)()>("adlStubDestroyCalls");
    ASSERT_NE(destroyCalls, nullptr);
    queryAmdDisplayBusIds({STUB_ADL_CREATE_FAILS});
    EXPECT_EQ(destroyCalls(), 0);
}

TEST(GpuAdapterFacts, AdlSessionIsDestroyedOnceAfterASuccessfulQuery)
{
    SharedLibrary stub;
    ASSERT_TRUE(stub.open({STUB_ADL}));
    auto destroyCalls = stub.resolve<int (*)()>("adlStubDestroyCalls");
    ASSERT_NE(destroyCalls, nullptr);
    // Compared as a difference, so the test holds whatever the counter already shows.
    const int before = destroyCalls();
    queryAmdDisplayBusIds({STUB_ADL});
    EXPECT_EQ(destroyCalls(), before + 1);
}

TEST(GpuAdapterFacts, CrossfireIsReportedFromTheActiveAdapter)
{
    // The stub marks only adapter 2 as active, and its Crossfire state is 1 unless the stub is
    // built with Crossfire off.
    EXPECT_TRUE(queryAmdCrossfireEnabled({STUB_ADL}));
    EXPECT_FALSE(queryAmdCrossfireEnabled({STUB_ADL_CROSSFIRE_OFF}));
}

TEST(GpuAdapterFacts, CudaIndicesGoToTheDevicesOnTheSameBus)
{
    auto make = [](const std::string& busId) {
        auto device = std::make_shared<ComputingDeviceInfo>();
        device->pciBusId = busId;
        return device;
    };
    // The stub has CUDA device 0 on "0000:81:00.0" and device 1 on "0000:0A:00.0". Index 1 must
    // therefore reach the first entry despite the different letter case, and the entry without a
    // bus id must stay at -1.
    ComputingDeviceList devices{make("0000:0a:00.0"), make(""), make("0000:81:00.0"), make("0000:81:00.0")};
    ComputingDeviceInfo::assignCudaIndices(devices, {STUB_CUDA});
    EXPECT_EQ(devices[0]->cudaIndex, 1);
    EXPECT_EQ(devices[1]->cudaIndex, -1);
    EXPECT_EQ(devices[2]->cudaIndex, 0);
    // Only the first device on a bus gets the index.
    EXPECT_EQ(devices[3]->cudaIndex, -1);

    ComputingDeviceList untouched{make("0000:81:00.0")};
    ComputingDeviceInfo::assignCudaIndices(untouched, {STUB_CUDA_INIT_FAILS});
    EXPECT_EQ(untouched[0]->cudaIndex, -1);
    ComputingDeviceInfo::assignCudaIndices(untouched, {"libixa-no-such-cuda.so"});
    EXPECT_EQ(untouched[0]->cudaIndex, -1);
}
