// The temporal filter and the resampling algorithms find their kernels in the library's built-in
// program by name, as the application runs them; here they run from it once each.
#include "BuiltInKernelSource.h"
#include "DeviceFrames.h"
#include "ReferenceDewarp.h"
#include "ReferenceScaler.h"
#include "ReferenceTemporalNoiseFilter.h"

#include "Format.h"
#include "OpenClTestHandle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace IxaIsp;
using namespace IxaIspTest;

namespace {

// Runs each algorithm from the built-in program and compares it with its reference, so a kernel
// that is absent from that program or out of step with it fails here.
TEST(PrecompiledAlgorithms, TemporalFilterAndResamplingRunFromTheBuiltInProgram)
{
    IXAISP_REQUIRE_OPENCL();
    OpenClTestHandle device;
    const KernelSourceText source = builtInKernelSource();
    // The text is handed over before open(), so that the device opens with the built-in program
    // already in place.
    device.context->setPrecompiledSource(source.text, source.size);
    device.open();
    Handle& handle = *device.handle;
    auto make = [&](const std::string& type) {
        std::shared_ptr<Algorithm> made = handle.createAlgorithm(type);
        // The type name doubles as the instance name, and it is the key under which the frames
        // below file their settings.
        made->setInstanceName(type);
        made->initialize();
        return made;
    };
    std::shared_ptr<Algorithm> scaler = make("Scaler");
    std::shared_ptr<Algorithm> dewarp = make("Dewarp");
    std::shared_ptr<Algorithm> filter = make("TemporalNoiseFilter");
    // Nothing was filed beside the built-in text.
    EXPECT_EQ(device.context->getSources().size(), 1u);

    const HostImage input = smoothImage(32, 24, 1);
    for (const bool lanczos : {false, true}) {
        SCOPED_TRACE(lanczos ? "Lanczos" : "bilinear");
        // The output is narrower but taller than the 32 x 24 input, so one run covers both
        // shrinking and enlarging.
        auto scaled = processFrame(handle, *scaler, {{"Input", libraryImage(handle, input, DataType::RGBA32_FLOAT)}},
                                   {{"Scaler", {{"outputWidth", 20}, {"outputHeight", 30}, {"useLanczos", lanczos}}}});
        EXPECT_LE(maxDifference(hostImage(scaled["Output"]), IxaIspReference::scale(input, {20, 30, lanczos})), 1e-4);

        IxaIspReference::DewarpSettings settings;
        settings.enabled = true;
        settings.useLanczos = lanczos;
        // Settings not named here stay at their defaults on both sides, so those defaults have to
        // agree.
        auto dewarped = processFrame(handle, *dewarp, {{"Input", libraryImage(handle, input, DataType::RGBA32_FLOAT)}},
                                     {{"Dewarp", {{"enabled", true}, {"useLanczos", lanczos}}}});
        EXPECT_LE(maxDifference(hostImage(dewarped["Output"]), IxaIspReference::dewarp(input, settings)), 1e-4);
    }

    const HostImage earlier = randomImage(16, 16, 2, 0.4, 0.6);
    const HostImage later = randomImage(16, 16, 3, 0.4, 0.6);
    FrameValues frame = {{"GLOBAL", {{"sourceId", 0}, {"frameNumber", 0}, {"clipName", std::string("a")}}},
                         {"TemporalNoiseFilter", {{"frameCount", 2}, {"sigma", 200.0f}}}};
    // The result is dropped: this frame only gives the filter a history.
    processFrame(handle, *filter, {{"input", libraryImage(handle, earlier, DataType::RGBA32_FLOAT)}}, frame);
    // Clip and source stay the same and the number moves on by one, so the filter averages this
    // frame with the one before.
    frame["GLOBAL"]["frameNumber"] = 1;
    auto averaged =
        processFrame(handle, *filter, {{"input", libraryImage(handle, later, DataType::RGBA32_FLOAT)}}, frame);
    // Checked first because looking up a key that is absent would insert an empty entry.
    ASSERT_EQ(averaged.count("output"), 1u);
    EXPECT_LE(maxDifference(hostImage(averaged["output"]), IxaIspReference::temporalAverage({later, earlier}, 200.0)),
              1e-4);
    // Waits for all queued work to finish before the algorithms and the device go out of scope.
    clFinish(device.context->getQueue(-1)());
}

} // namespace
