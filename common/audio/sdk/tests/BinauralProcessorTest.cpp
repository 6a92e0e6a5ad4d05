/*
 * Renders seeded noise, or a single impulse, through the two binaural renderers one block at a
 * time and checks the result against a second computation. That is either the same stages called
 * directly, another rig given equivalent settings, or a property such as level, peak position or
 * the bytes of a trace file. The renderers carry state between blocks, so a comparison holds only
 * if both sides get the same blocks and control changes in the same order from the first block on.
 * Controls are set before the block they should affect. Most comparisons are exact, not within a
 * tolerance.
 */
#include "processors/BinauralProcessor.h"
#include "BinauralChain.h"
#include "ChannelRig.h"
#include "processors/BinauralProcessorLC.h"
#include "processors/SpacProcessor.h"

#include "binaural/DistanceGains.h"
#include "gain/GainStage.h"
#include "lowcomplexity/LcBinaural.h"
#include "trace/TraceRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Equals the default block size of channelConfig, so b * kBlock is the first sample of block b in
// the signals handed to a rig.
constexpr int kBlock = 512;

// One generator fills the channels one after the other, so they differ from each other, while the
// same seed gives the same signals again. Three sources and six blocks give three vectors of 3072
// samples.
Signals noiseSources(int sources, int blocks, float level, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-level, level);
    Signals s(static_cast<size_t>(sources), std::vector<float>(static_cast<size_t>(blocks * kBlock)));
    for (auto& channel : s) {
        for (float& v : channel) {
            v = uniform(random);
        }
    }
    return s;
}

// Sums the squares of one ear of a stereo block by stepping over the other: channel 1 reads
// samples 1, 3, 5 and so on. The sum is not divided by the length, so only totals over equally
// many blocks can be compared.
double energy(const std::vector<float>& interleaved, int channel)
{
    double e = 0.0;
    for (size_t n = static_cast<size_t>(channel); n < interleaved.size(); n += 2) {
        e += static_cast<double>(interleaved[n]) * interleaved[n];
    }
    return e;
}

// Angles are in degrees, positive azimuth to the left. Type 0 renders with the distance model; for
// type 1 the direct references below switch the model off and store distance 0.
struct Positioned
{
    double azimuth, elevation, distance;
    int type;
};

// Source i goes to channel i. A failed ASSERT here leaves only this function: the failure is
// recorded, but the calling test runs on.
void place(ChannelRig& rig, const std::vector<Positioned>& sources)
{
    vrprocessor::IInputSpatialControl* spatial = rig.base->inputSpatialControl();
    for (size_t i = 0; i < sources.size(); ++i) {
        ASSERT_EQ(spatial->setChannelType(static_cast<int>(i), sources[i].type), 0);
        ASSERT_EQ(spatial->setChannelDirection(static_cast<int>(i), sources[i].azimuth, sources[i].elevation,
                                               sources[i].distance),
                  0);
    }
}

// Blocks of two processors (or one processor and a reference) that differ; -1 when the first differs
// in size.
int differingBlocks(ChannelRig& a, ChannelRig& b, const Signals& inA, const Signals& inB, int blocks)
{
    int differing = 0;
    for (int k = 0; k < blocks; ++k) {
        const std::vector<float> x = a.run(inA, k * kBlock);
        // The comparison is exact, and a NaN equals nothing, not even another NaN, so a block
        // containing one counts as differing even when both sides have it.
        differing += x == b.run(inB, k * kBlock) ? 0 : 1;
    }
    return differing;
}

// ---- BinauralProcessor -------------------------------------------------------------------------

// The processor against the stages run directly in their order, every control mode through its
// mapping, with the listener turning and the sources placed on the way: equal to the last bit.
TEST(BinauralProcessor, RendersBitForBitAsTheStagesCalledDirectlyInEveryAutomaticGainMode)
{
    const Signals in = noiseSources(3, 6, 0.3f, 5);
    for (int controlMode : {0, 1, 2, 3, 7}) {
        ChannelRig rig(1, channelConfig(3, 2));
        ASSERT_EQ(rig.status, 0);
        rig.base->agcControl()->setMode(controlMode);
        // The processor receives the control mode as it is, the chain the mode that dspAgcMode
        // maps it to, so a change in the mapping on one side only shows up here.
        BinauralChain chain(3, SpacProcessor::dspAgcMode(controlMode));
        const std::vector<Positioned> placed = {{40, 10, 3, 0}, {-120, -5, 30, 0}, {170, 20, 0, 1}};
        place(rig, placed);
        for (size_t i = 0; i < placed.size(); ++i) {
            // The chain has no source types, so their effect is written out by hand: type 0 keeps
            // its distance and sets the distance model flag, type 1 gets distance 0 and no flag.
            direction_table_set(chain.directions(), static_cast<int>(i), static_cast<float>(placed[i].azimuth),
                                static_cast<float>(placed[i].elevation),
                                placed[i].type == 1 ? 0.0f : static_cast<float>(placed[i].distance));
            chain.buffers()->distanceModel[i] = placed[i].type == 0 ? 1 : 0;
        }
        std::vector<float> left(kBlock), right(kBlock);
        int differing = 0;
        for (int b = 0; b < 6; ++b) {
            // The head moves on every block, up to yaw 55 and pitch -15 in the last one, and the
            // gain drops from 1.0 to 0.6 at block 3, so changes in mid-stream are compared as well
            // as the steady state.
            const double yaw = 11.0 * b, pitch = -3.0 * b, gain = b < 3 ? 1.0 : 0.6;
            rig.base->listenerControl()->setYaw(yaw);
            rig.base->listenerControl()->setPitch(pitch);
            rig.base->outputControl()->setGain(gain);
            const std::vector<float>& got = rig.run(in, b * kBlock);
            const float* blockInputs[] = {in[0].data() + b * kBlock, in[1].data() + b * kBlock,
                                          in[2].data() + b * kBlock};
            chain.process(blockInputs, yaw, pitch, 0.0, static_cast<float>(gain), left.data(), right.data());
            for (int n = 0; n < kBlock; ++n) {
                // The rig's output is interleaved and the chain's planar: frame n is samples 2n
                // and 2n + 1 on one side, left[n] and right[n] on the other. Leaving at the first
                // mismatch makes the count one of blocks, not samples.
                if (got[static_cast<size_t>(2 * n)] != left[static_cast<size_t>(n)] ||
                    got[static_cast<size_t>(2 * n + 1)] != right[static_cast<size_t>(n)]) {
                    ++differing;
                    break;
                }
            }
        }
        EXPECT_EQ(differing, 0) << "control mode " << controlMode;
    }
}

TEST(BinauralProcessor, OnlyModeOffLeavesTheOutputUnlimited)
{
    // Noise up to 40 times full scale, so that the unlimited output is sure to pass 1.0 after the
    // gains of the renderer.
    const Signals loud = noiseSources(2, 4, 40.0f, 9);
    for (int controlMode : {0, 1}) {
        ChannelRig rig(1, channelConfig(2, 2));
        rig.base->agcControl()->setMode(controlMode);
        float peak = 0.0f;
        for (int b = 0; b < 4; ++b) {
            for (float v : rig.run(loud, b * kBlock)) {
                peak = std::max(peak, std::fabs(v));
            }
        }
        if (controlMode == 0) {
            EXPECT_GT(peak, 1.0f) << "the output analysis (and its limiter) is skipped in mode off";
        } else {
            EXPECT_LE(peak, 1.0f);
        }
    }
}

TEST(BinauralProcessor, TwoSourcesStartAtTheStereoPresetAndDirectionsReadBackInDegrees)
{
    ChannelRig rig(1, channelConfig(2, 2));
    ASSERT_EQ(rig.status, 0);
    vrprocessor::IInputSpatialControl* spatial = rig.base->inputSpatialControl();
    // The starting values differ from the expected 30 and 0 degrees, so a read that returns 0
    // without writing its results would fail.
    double azimuth = 0.0, elevation = 1.0, distance = 0.0;
    ASSERT_EQ(spatial->channelDirection(0, &azimuth, &elevation, &distance), 0);
    // With positive azimuth to the left, source 0 is the left loudspeaker and source 1 the right
    // one.
    EXPECT_NEAR(azimuth, 30.0, 1e-4);
    EXPECT_NEAR(elevation, 0.0, 1e-6);
    ASSERT_EQ(spatial->channelDirection(1, &azimuth, &elevation, &distance), 0);
    EXPECT_NEAR(azimuth, -30.0, 1e-4);

    ASSERT_EQ(spatial->setChannelType(1, 0), 0);
    ASSERT_EQ(spatial->setChannelDirection(1, 123.5, -17.25, 200.0), 0);
    ASSERT_EQ(spatial->channelDirection(1, &azimuth, &elevation, &distance), 0);
    EXPECT_NEAR(azimuth, 123.5, 1e-4);
    EXPECT_NEAR(elevation, -17.25, 1e-4);
    EXPECT_EQ(distance, 200.0) << "stored as given; the gains clamp it";
    EXPECT_EQ(spatial->setChannelDirection(2, 0.0, 0.0, 1.0), 1) << "beyond the sources";

    // Three sources have no preset: all ahead.
    ChannelRig three(1, channelConfig(3, 2));
    // The azimuth still holds about 123.5 from the read above, so the 0 expected next has to come
    // from this call.
    three.base->inputSpatialControl()->channelDirection(2, &azimuth, &elevation, &distance);
    EXPECT_EQ(azimuth, 0.0);
}

TEST(BinauralProcessor, AZeroOrMutedChannelIsLeftOutWithoutBeingAnalysedAndUnmutingRestoresItsGain)
{
    Signals in = noiseSources(2, 6, 0.3f, 13);
    Signals silent = in;
    std::fill(silent[1].begin(), silent[1].end(), 0.0f);
    // Not finite: a transform of it would reach both ears.
    Signals poisoned = in;
    std::fill(poisoned[1].begin(), poisoned[1].end(), std::numeric_limits<float>::quiet_NaN());
    for (bool mute : {false, true}) {
        // The cut rig gets NaN in channel 1, the reference true zeros at gain 1. Multiplying by a
        // zero gain would not be enough, since 0 times NaN is NaN: the channel has to be skipped,
        // and skipping it has to equal feeding silence.
        ChannelRig cut(1, channelConfig(2, 2)), reference(1, channelConfig(2, 2));
        if (mute) {
            ASSERT_EQ(cut.base->inputControl()->setChannelMute(1, true), 0);
        } else {
            ASSERT_EQ(cut.base->inputControl()->setChannelGain(1, 0.0), 0);
        }
        EXPECT_EQ(differingBlocks(cut, reference, poisoned, silent, 6), 0) << (mute ? "muted" : "gain 0");
    }

    ChannelRig muted(1, channelConfig(2, 2)), zeroed(1, channelConfig(2, 2));
    vrprocessor::IInputChannelControl* control = muted.base->inputControl();
    // The gain is stored before the mute, so the reads below can show that muting leaves it at 0.5
    // and is kept as a separate flag.
    control->setChannelGain(1, 0.5);
    control->setChannelMute(1, true);
    zeroed.base->inputControl()->setChannelGain(1, 0.0);
    double gain = 0.0;
    bool isMuted = false;
    control->channelGain(1, &gain);
    control->channelMute(1, &isMuted);
    EXPECT_EQ(gain, 0.5);
    EXPECT_TRUE(isMuted);
    // Besides comparing muted with gain 0, this gives both rigs the same history, which the
    // comparison after unmuting depends on.
    EXPECT_EQ(differingBlocks(muted, zeroed, in, in, 3), 0);
    control->setChannelMute(1, false);
    zeroed.base->inputControl()->setChannelGain(1, 0.5);
    control->channelMute(1, &isMuted);
    EXPECT_FALSE(isMuted);
    // The signals start again at their first sample here, but neither processor is reset: both go
    // on from the state the first three blocks left.
    EXPECT_EQ(differingBlocks(muted, zeroed, in, in, 3), 0) << "unmuted at the stored gain";
}

// Distances outside [0.25, 100] take the gains of the nearest end, and the air absorption of a far
// source its last curve, so that they render exactly as the ends do.
TEST(BinauralProcessor, DistancesBeyondTheModelsRangeRenderAsItsEnds)
{
    const Signals in = noiseSources(1, 4, 0.3f, 17);
    // The first distance of each row has to render as the second: 200 m and 1e6 m as 100 m, 0.1 m
    // as 0.25 m.
    const std::pair<double, double> table[] = {{200.0, 100.0}, {0.1, 0.25}, {1e6, 100.0}};
    for (const auto& row : table) {
        ChannelRig beyond(1, channelConfig(1, 2)), end(1, channelConfig(1, 2));
        // Type 0 is essential here, because it is what makes the distance count.
        place(beyond, {{60, 0, row.first, 0}});
        place(end, {{60, 0, row.second, 0}});
        EXPECT_EQ(differingBlocks(beyond, end, in, in, 4), 0) << row.first << " m";
    }
    // Within the range the distance is heard, and air absorption only beyond 10 m: 99 and 100 m share
    // the last curve but not the gains.
    ChannelRig near(1, channelConfig(1, 2)), far(1, channelConfig(1, 2));
    place(near, {{60, 0, 0.25, 0}});
    place(far, {{60, 0, 100.0, 0}});
    double eNear = 0.0, eFar = 0.0;
    for (int b = 0; b < 4; ++b) {
        eNear += energy(near.run(in, b * kBlock), 0);
        eFar += energy(far.run(in, b * kBlock), 0);
    }
    // A loose bound. The direct gains checked below go with the 0.74th power of 1 / distance,
    // about 2.79 at 0.25 m and 0.033 at 100 m, a ratio of some 84 in amplitude and far more in
    // energy.
    EXPECT_GT(eNear, 10.0 * eFar);

    float direct[2], diffuse[2];
    const float ratio[] = {0.83f, 0.83f}, distance[] = {200.0f, 0.1f};
    const uint8_t model[] = {1, 1};
    // Calls the gain function alone to pin the clamping in numbers: 200 m counts as 100 m, so 1 /
    // 100 = 0.01 is raised to 0.74, and 0.1 m counts as 0.25 m, so 1 / 0.25 = 4 is.
    distance_gains(ratio, distance, model, direct, diffuse, 12, 2, nullptr);
    EXPECT_FLOAT_EQ(direct[0], 0.8952f * std::pow(0.01f, 0.74f));
    EXPECT_FLOAT_EQ(direct[1], 0.8952f * std::pow(4.0f, 0.74f));
}

TEST(BinauralProcessor, ASourceOnTheLeftIsLouderAtTheLeftEarAndAQuarterTurnBringsItAhead)
{
    const Signals in = noiseSources(1, 12, 0.2f, 21);
    ChannelRig still(1, channelConfig(1, 2)), turned(1, channelConfig(1, 2));
    place(still, {{90, 0, 1, 1}});
    place(turned, {{90, 0, 1, 1}});
    // A positive yaw turns the head to the left, towards the source, so its azimuth relative to
    // the head becomes 90 - 90 = 0.
    turned.base->listenerControl()->setYaw(90.0);
    double stillL = 0, stillR = 0, turnedL = 0, turnedR = 0;
    for (int b = 0; b < 12; ++b) {
        const std::vector<float>& s = still.run(in, b * kBlock);
        const std::vector<float>& t = turned.run(in, b * kBlock);
        // The first four of the twelve blocks are left out, so that the start of the rendering
        // does not weigh on the ratios.
        if (b >= 4) {
            stillL += energy(s, 0);
            stillR += energy(s, 1);
            turnedL += energy(t, 0);
            turnedR += energy(t, 1);
        }
    }
    // These are energies, hence 10 and not 20 times the logarithm: 6 dB is about four times the
    // energy at the left ear, and 1 dB allows a factor of about 1.26 between the ears.
    EXPECT_GT(10.0 * std::log10(stillL / stillR), 6.0);
    EXPECT_LT(std::fabs(10.0 * std::log10(turnedL / turnedR)), 1.0);
}

TEST(BinauralProcessor, ANewInitResetsTheSourcesAndObservesTheNewControls)
{
    for (int type : {1, 2}) {
        ChannelRig rig(type, channelConfig(2, 2));
        vrprocessor::IInputSpatialControl* spatial = rig.base->inputSpatialControl();
        spatial->setChannelDirection(0, 100.0, 0.0, 0.0);
        rig.base->inputControl()->setChannelGain(1, 0.25);
        // The rig keeps the buffers and pointers it made for two channels, so after this init for
        // five the test only uses the controls and must not call run.
        ASSERT_EQ(rig.processor->init(channelConfig(5, 2)), 0);
        // The control is asked for again after init instead of reusing the earlier pointer; as the
        // end of the loop shows, inputControl is null once the processor is deinitialised.
        spatial = rig.base->inputSpatialControl();
        double azimuth = 0.0, elevation = 0.0, distance = 0.0, gain = 0.0;
        ASSERT_EQ(spatial->channelDirection(0, &azimuth, &elevation, &distance), 0);
        // The layout gives radians and the control degrees, hence the conversion.
        EXPECT_NEAR(azimuth, SpeakerLayout(5).channelDirections()[0].azimuth * 180.0 / M_PI, 1e-3) << type;
        ASSERT_EQ(rig.base->inputControl()->channelGain(1, &gain), 0);
        EXPECT_EQ(gain, 1.0) << type;
        // Channel 4 exists only in the new configuration of five inputs.
        ASSERT_EQ(rig.base->inputControl()->setChannelGain(4, 0.5), 0);
        rig.base->inputControl()->channelGain(4, &gain);
        EXPECT_EQ(gain, 0.5) << type;
        rig.processor->deinit();
        EXPECT_EQ(rig.base->inputControl(), nullptr);
    }
}

TEST(BinauralProcessor, RegistersTheAutomaticGainAndSourceTracesWhichWriteOneBlockEach)
{
    char pattern[] = "/tmp/binaural-traces-XXXXXX";
    // mkdtemp writes the name it made over the X characters, so pattern has to be a writable array
    // and holds the real directory from here on.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = std::string(pattern) + "/";
    BinauralProcessor processor;
    TraceRegistry* raw = nullptr;
    trace_registry_create(&raw);
    // The registry gets its owner at once, so that a failing ASSERT further down, which returns
    // from the test, still frees it.
    TraceRegistryPtr registry(raw);
    processor.registerTraces(registry.get());
    EXPECT_TRUE(registry->records.empty()) << "nothing to trace before init";
    ASSERT_EQ(processor.init(channelConfig(3, 2)), 0);
    processor.registerTraces(registry.get());
    ASSERT_EQ(registry->records.size(), 3u);
    EXPECT_EQ(trace_select(registry.get(), 'M', "*"), 0);
    std::string error;
    ASSERT_EQ(trace_open_all(registry.get(), dir, dir, error), 0) << error;
    Signals in = noiseSources(3, 1, 0.1f, 3);
    std::vector<float*> inputs;
    for (auto& channel : in) {
        inputs.push_back(channel.data());
    }
    std::vector<float> out(2 * kBlock);
    float* outputs[] = {out.data()};
    processor.setInput(inputs.data());
    processor.setOutput(outputs);
    ASSERT_EQ(processor.process(), 0);
    EXPECT_EQ(trace_write_all(registry.get(), 0, error), 0) << error;
    // The registry is released before the files are measured, so that nothing still waiting to be
    // written can make them look short.
    registry.reset();
    for (const char* name : {".meta.azi.wav", ".meta.ele.wav", ".meta.rotatedAzi.wav", ".meta.rotatedEle.wav"}) {
        ASSERT_TRUE(std::filesystem::exists(dir + name)) << name;
        // A WAV head and one block of the three sources.
        EXPECT_EQ(std::filesystem::file_size(dir + name), 44u + 3u * 4u) << name;
    }
    std::filesystem::remove_all(pattern);
}

// A file that cannot be opened gives an empty vector, which the callers notice by asserting the
// size first. The empty braces stand for the end-of-stream iterator.
std::vector<unsigned char> fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Copies the bytes instead of casting the pointer, since an offset need not be aligned for T. The
// value is read in the byte order of the host, which has to be little-endian, and `at + sizeof(T)`
// must lie within the vector.
template <typename T>
T little(const std::vector<unsigned char>& b, size_t at)
{
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

TEST(BinauralProcessor, TracesItsInputCountRawAndTheSourceDirectionsTurnedByTheListenerEachBlock)
{
    constexpr int kSources = 5;
    constexpr int kBlocks = 4;
    char pattern[] = "/tmp/binaural-meta-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = std::string(pattern) + "/";
    BinauralProcessor processor;
    ASSERT_EQ(processor.init(channelConfig(kSources, 2)), 0);
    const double azimuths[kSources] = {10.0, -45.0, 120.0, 170.0, 0.0};
    const double elevations[kSources] = {0.0, 20.0, -30.0, 5.0, 60.0};
    for (int i = 0; i < kSources; ++i) {
        processor.inputSpatialControl()->setChannelDirection(i, azimuths[i], elevations[i], 1.0);
    }
    processor.listenerControl()->setYaw(90.0);
    TraceRegistry* raw = nullptr;
    trace_registry_create(&raw);
    TraceRegistryPtr registry(raw);
    processor.registerTraces(registry.get());
    ASSERT_EQ(trace_select(registry.get(), 'M', "*"), 0);
    std::string error;
    ASSERT_EQ(trace_open_all(registry.get(), dir, dir, error), 0) << error;
    Signals in = noiseSources(kSources, kBlocks, 0.1f, 5);
    std::vector<float> out(2 * kBlock);
    float* outputs[] = {out.data()};
    processor.setOutput(outputs);
    for (int block = 0; block < kBlocks; ++block) {
        std::vector<float*> inputs;
        for (auto& channel : in) {
            // Points into the signals themselves instead of copying a block out. The pointers move
            // with every block, so setInput is repeated, while the one output buffer is set once
            // before the loop.
            inputs.push_back(channel.data() + block * kBlock);
        }
        processor.setInput(inputs.data());
        ASSERT_EQ(processor.process(), 0);
        ASSERT_EQ(trace_write_all(registry.get(), block, error), 0) << error;
    }
    registry.reset();

    // The input count as one raw int32 per block: no header, whatever the name says.
    const std::vector<unsigned char> count = fileBytes(dir + ".meta.inputchannels.wav");
    ASSERT_EQ(count.size(), kBlocks * sizeof(int32_t));
    for (int block = 0; block < kBlocks; ++block) {
        EXPECT_EQ(little<int32_t>(count, 4 * static_cast<size_t>(block)), kSources) << block;
    }

    // Each direction trace: a float WAV of one channel, the sources' values of one block per frame run,
    // 94 blocks a second; a yaw of 90 degrees turns every source 90 degrees to the right.
    constexpr float kRadians = 3.1415927f / 180.0f;
    const struct
    {
        const char* name;
        double (*expected)(double azimuth, double elevation);
    } traces[] = {
        {".meta.azi.wav", [](double a, double) { return a; }},
        {".meta.ele.wav", [](double, double e) { return e; }},
        {".meta.rotatedAzi.wav", [](double a, double) { return std::remainder(a - 90.0, 360.0); }},
        {".meta.rotatedEle.wav", [](double, double e) { return e; }},
    };
    for (const auto& trace : traces) {
        SCOPED_TRACE(trace.name);
        const std::vector<unsigned char> wav = fileBytes(dir + trace.name);
        // 4 blocks of 5 floats are 80 bytes, so the file has 124, and its RIFF size field, which
        // leaves out the first 8 bytes, reads 116.
        const size_t dataBytes = kBlocks * kSources * sizeof(float);
        ASSERT_EQ(wav.size(), 44u + dataBytes);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(little<uint32_t>(wav, 4), 36u + dataBytes);
        EXPECT_EQ(little<uint16_t>(wav, 20), 3) << "IEEE float";
        EXPECT_EQ(little<uint16_t>(wav, 22), 1) << "one channel for the one source table";
        // 48000 / 512 is 93.75 blocks a second, rounded to 94; with five values per block the
        // header states a rate of 470.
        EXPECT_EQ(little<uint32_t>(wav, 24), 94u * kSources);
        EXPECT_EQ(little<uint32_t>(wav, 40), dataBytes);
        for (int block = 0; block < kBlocks; ++block) {
            for (int i = 0; i < kSources; ++i) {
                // The values lie block after block, within a block by source: source 3 of block 2
                // is value 13, at byte 44 + 52 = 96.
                const size_t at = 44 + 4 * static_cast<size_t>(block * kSources + i);
                EXPECT_NEAR(little<float>(wav, at), trace.expected(azimuths[i], elevations[i]) * kRadians, 1e-5)
                    << "block " << block << " source " << i;
            }
        }
    }
    std::filesystem::remove_all(pattern);
}

// ---- BinauralProcessorLC -----------------------------------------------------------------------

// The low-complexity renderer, the distance gains and the gain stage driven directly, as the
// processor drives them.
class LcDirect
{
public:
    // Each create function hands back a raw pointer that goes straight to its owner. The distance
    // model starts switched off for every source; the test fills in the table and the model before
    // the first block.
    LcDirect(int sources)
        : count(sources)
    {
        LcBinaural* lc = nullptr;
        lc_binaural_create(&lc, 48000, kBlock, sources);
        renderer.reset(lc);
        direction_table* d = nullptr;
        direction_table_create(&d, sources);
        table.reset(d);
        GainStage* g = nullptr;
        gain_stage_create(&g, 48000, 2);
        stage.reset(g);
        model.assign(static_cast<size_t>(sources), 0);
    }

    void process(const float* const* in, double yaw, float gain, bool limit, float* out)
    {
        // The rotation has to come first, because the loop below reads the rotated angles it
        // leaves in the table.
        direction_table_rotate(table.get(), yaw, 0.0, 0.0, count, &yawOut);
        std::vector<float> direct(static_cast<size_t>(count)), diffuse(static_cast<size_t>(count));
        distance_gains(table->directness.data(), table->distance.data(), model.data(), direct.data(), diffuse.data(),
                       12, count, nullptr);
        for (int i = 0; i < count; ++i) {
            const size_t k = static_cast<size_t>(i);
            // The table holds radians and the renderer takes degrees. The float constants and the
            // order of the operations are part of the comparison: a form equal on paper could
            // round differently and break the match to the last bit.
            lc_binaural_set_direction(renderer.get(), i, table->rotatedAzimuth[k] * (180.0f / 3.1415927f),
                                      table->rotatedElevation[k] * (180.0f / 3.1415927f), direct[k] * 1.0976427f,
                                      diffuse[k] * 4.8507123f);
        }
        float* ears[] = {left.data(), right.data()};
        lc_binaural_process(renderer.get(), in, count, ears);
        // Works in place on left and right, which is why the interleaving comes after it. An
        // output gain of 2.5 arrives as 0.65 * 2.5 = 1.625.
        gain_stage_process(stage.get(), ears, 0.65f * gain, kBlock, limit);
        for (int n = 0; n < kBlock; ++n) {
            out[2 * n] = left[static_cast<size_t>(n)];
            out[2 * n + 1] = right[static_cast<size_t>(n)];
        }
    }

    struct Free
    {
        void operator()(LcBinaural* r) const { lc_binaural_free(r); }
    };
    int count;
    std::unique_ptr<LcBinaural, Free> renderer;
    DirectionTablePtr table;
    GainStagePtr stage;
    // One flag per source, 1 where the distance counts. distance_gains is told to handle `count`
    // sources, so an assignment from outside has to keep that many entries.
    std::vector<uint8_t> model;
    std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);
    float yawOut = 0.0f;
};

TEST(BinauralProcessorLC, RendersBitForBitAsTheLowComplexityRendererDrivenDirectly)
{
    const Signals in = noiseSources(3, 6, 0.3f, 25);
    ChannelRig rig(2, channelConfig(3, 2));
    ASSERT_EQ(rig.status, 0);
    LcDirect direct(3);
    place(rig, {{50, 5, 4, 0}, {-100, 0, 0.5, 0}, {0, 30, 1, 1}});
    // The same positions as placed in the rig, except that the third source, being type 1, has
    // distance 0 here instead of 1, matching its 0 in the model.
    direction_table_set(direct.table.get(), 0, 50, 5, 4);
    direction_table_set(direct.table.get(), 1, -100, 0, 0.5f);
    direction_table_set(direct.table.get(), 2, 0, 30, 0);
    direct.model = {1, 1, 0};
    std::vector<float> expected(2 * kBlock);
    int differing = 0;
    for (int b = 0; b < 6; ++b) {
        // The gain changes at block 2 and the limiter goes off at block 4, so a mismatch can be
        // traced to one of the two by the block where it begins.
        const double yaw = 15.0 * b, gain = b < 2 ? 1.0 : 2.5;
        const int mode = b < 4 ? 1 : 0;
        rig.base->listenerControl()->setYaw(yaw);
        rig.base->outputControl()->setGain(gain);
        rig.base->agcControl()->setMode(mode);
        const float* blockInputs[] = {in[0].data() + b * kBlock, in[1].data() + b * kBlock, in[2].data() + b * kBlock};
        direct.process(blockInputs, yaw, static_cast<float>(gain), mode != 0, expected.data());
        differing += rig.run(in, b * kBlock) == expected ? 0 : 1;
    }
    EXPECT_EQ(differing, 0);
}

TEST(BinauralProcessorLC, AnImpulseAheadReachesBothEarsAfterTheReportedLatency)
{
    ChannelRig rig(2, channelConfig(1, 2, kBlock, "any device"));
    ASSERT_EQ(rig.status, 0);
    EXPECT_EQ(rig.processor->latency(), 1152);
    // Without the limiter the peaks are those of the renderer itself.
    rig.base->agcControl()->setMode(0);
    Signals impulse(1, std::vector<float>(6 * kBlock, 0.0f));
    impulse[0][0] = 1.0f;
    int peakAt[2] = {-1, -1};
    float peak[2] = {0.0f, 0.0f};
    for (int b = 0; b < 6; ++b) {
        const std::vector<float>& out = rig.run(impulse, b * kBlock);
        for (int n = 0; n < kBlock; ++n) {
            for (int ear = 0; ear < 2; ++ear) {
                const float v = std::fabs(out[static_cast<size_t>(2 * n + ear)]);
                // The strict comparison keeps the first of several equal peaks. The expected 1152
                // is 2 * 512 + 128, so the peak falls in block 2 at frame 128.
                if (v > peak[ear]) {
                    peak[ear] = v;
                    peakAt[ear] = b * kBlock + n;
                }
            }
        }
    }
    EXPECT_EQ(peakAt[0], 1152);
    EXPECT_EQ(peakAt[1], 1152);
    EXPECT_FLOAT_EQ(peak[0], peak[1]) << "ahead is symmetric";
}

TEST(BinauralProcessorLC, ObserverCallsBeforeInitDoNothing)
{
    BinauralProcessorLC processor;
    // Starting from 7 and true shows that the reads before init do write: they give 0 and false
    // instead of leaving the variables alone.
    double gain = 7.0, azimuth = 7.0, elevation = 7.0, distance = 7.0;
    bool muted = true;
    processor.setChannelGain(0, 0.5);
    processor.setChannelMute(0, true);
    processor.setChannelDirection(0, 10.0, 10.0, 10.0);
    processor.setChannelType(0, 0);
    processor.channelGain(0, &gain);
    processor.channelMute(0, &muted);
    processor.channelDirection(0, &azimuth, &elevation, &distance);
    EXPECT_EQ(gain, 0.0);
    EXPECT_FALSE(muted);
    EXPECT_EQ(azimuth, 0.0);
    EXPECT_EQ(distance, 0.0);
    ASSERT_EQ(processor.init(channelConfig(2, 2)), 0);
    processor.channelGain(0, &gain);
    // Neither the 0.5 nor the mute set before init is kept for later: the gain starts at 1.
    EXPECT_EQ(gain, 1.0);
    processor.channelGain(5, &gain);
    EXPECT_EQ(gain, 0.0) << "beyond the channels";
}

} // namespace
