/*
 * Sends one block of plane-wave input through a SpacProcessor with tracing switched on and checks
 * the WAV files this leaves behind. The order of calls carries the test: traces are registered
 * again after init, selected, opened, written once after process, and the registry is destroyed
 * before the files are measured. The files live in a temporary directory that the last step
 * removes.
 */
#include "MicArrayFixture.h"
#include "framework/AudioSdk.h"
#include "processors/SpacProcessor.h"
#include "trace/TraceRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(SpacProcessor, RegistersTheAutomaticGainAndDirectionTracesWhichWriteOneBlockEach)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array; afterwards it
    // holds the real directory name, which remove_all uses at the end.
    char pattern[] = "/tmp/spac-traces-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = std::string(pattern) + "/";

    SpacProcessor processor;
    ProcessingConfig config;
    config.inputs = 8;
    config.outputs = 2;
    config.interleaved = 0;
    config.blockSize = 512;
    config.sampleRate = 48000;
    config.deviceName = "mk1";
    TraceRegistry* raw = nullptr;
    trace_registry_create(&raw);
    TraceRegistryPtr registry(raw);
    processor.registerTraces(registry.get());
    EXPECT_TRUE(registry->records.empty()) << "nothing to trace before init";
    ASSERT_EQ(processor.init(config), 0);
    processor.registerTraces(registry.get());
    ASSERT_EQ(registry->records.size(), 3u);
    EXPECT_EQ(trace_select(registry.get(), 'M', "*"), 0);
    EXPECT_EQ(trace_select(registry.get(), 'G', "*"), 0);
    std::string error;
    ASSERT_EQ(trace_open_all(registry.get(), dir, dir, error), 0) << error;

    std::vector<std::vector<float>> wave =
        MicArrayFixture(1, 4096).planeWave(30.0f, 0.0f, 1, 0.1f, MicArrayFixture::Order::CameraInputs);
    // These pointers refer to the samples inside wave, so wave must stay alive and unresized until
    // process has run.
    std::vector<float*> inputs;
    for (auto& channel : wave) {
        inputs.push_back(channel.data());
    }
    // Room for one block of both outputs: 2 x 512 = 1024 floats.
    std::vector<float> out(1024);
    float* outputs[] = {out.data()};
    processor.setInput(inputs.data());
    processor.setOutput(outputs);
    ASSERT_EQ(processor.process(), 0);
    EXPECT_EQ(trace_write_all(registry.get(), 0, error), 0) << error;
    // The registry goes away before the files are looked at, so the sizes below are those of
    // finished traces.
    registry.reset();

    for (const char* name : {".meta.azi.wav", ".meta.ele.wav", ".meta.rotatedAzi.wav", ".meta.rotatedEle.wav"}) {
        ASSERT_TRUE(std::filesystem::exists(dir + name)) << name;
        // A WAV head and one block of 32 floats.
        EXPECT_EQ(std::filesystem::file_size(dir + name), 44u + 32u * 4u) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(dir + ".agc.out.gain.wav"));
    std::filesystem::remove_all(pattern);
}

} // namespace
