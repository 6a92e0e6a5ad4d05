#include "framework/AudioSdk.h"
#include "framework/BaseProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

// Which controls each processor type offers, in the order Input, InputSpatial, Output, Listener,
// AnalysisMetadata, SynthesisMetadata, Agc, Vbap, GainEstimation.
using Offers = std::array<bool, 9>;
constexpr bool T = true, F = false;

struct TypeCase
{
    int type;
    Offers offers;
    // A configuration the type accepts and its latency after init; inputs 0 for none here.
    int inputs, outputs, block;
    const char* device;
    int latency;
};

const std::vector<TypeCase>& typeCases()
{
    static const std::vector<TypeCase> cases = {
        {0, {T, F, T, F, F, F, T, F, F}, 0, 0, 0, "", 0},
        {1, {T, T, T, T, F, F, T, F, F}, 0, 0, 0, "", 0},
        {2, {T, T, T, T, F, F, T, F, F}, 0, 0, 0, "", 0},
        {3, {T, F, T, T, F, F, T, F, F}, 8, 2, 512, "mk1", 512},
        {4, {T, F, T, T, F, F, T, F, F}, 8, 2, 512, "mk1", 3712},
        {5, {T, F, T, F, F, F, T, F, F}, 8, 5, 512, "mk1", 512},
        {6, {F, F, T, F, F, F, T, F, F}, 4, 5, 1024, "ixa-phone-a4", 512},
        {7, {T, F, T, F, F, F, T, F, F}, 0, 0, 0, "", 0},
        {8, {T, F, T, F, F, F, T, F, F}, 0, 0, 0, "", 0},
        {9, {T, T, T, F, F, F, T, F, F}, 0, 0, 0, "", 0},
        {10, {T, F, T, F, T, F, T, F, F}, 8, 2, 512, "mk1", 512},
        {11, {F, F, T, F, T, F, F, F, F}, 5, 2, 512, "", 603},
        {12, {F, F, T, T, F, T, T, F, F}, 8, 2, 512, "", 512},
        {13, {F, F, T, F, F, T, T, F, F}, 2, 5, 512, "", 512},
        {14, {T, F, T, F, T, F, F, F, F}, 4, 2, 1024, "ixa-phone-a4", 0},
        {15, {F, F, T, T, F, T, T, F, F}, 2, 2, 512, "", 3712},
        {16, {F, F, T, T, F, F, T, F, F}, 0, 0, 0, "", 0},
        {17, {T, T, T, F, F, F, T, T, F}, 8, 5, 512, "", 512},
        {18, {F, F, F, F, F, F, F, F, T}, 2, 2, 512, "", 0},
    };
    return cases;
}

Offers offersOf(BaseProcessor* p)
{
    return {p->hasInputControl(),
            p->hasInputSpatialControl(),
            p->hasOutputControl(),
            p->hasListenerControl(),
            p->hasAnalysisMetadataControl(),
            p->hasSynthesisMetadataControl(),
            p->hasAgcControl(),
            p->hasVbapControl(),
            p->hasGainEstimationControl()};
}

class ProcessorTypes : public testing::TestWithParam<TypeCase>
{
};

TEST_P(ProcessorTypes, OfferTheirControlsAndStateTheirLatency)
{
    const TypeCase& c = GetParam();
    audioSdkInitialize();
    std::unique_ptr<vrprocessor::IProcessor> p(audioSdkCreateProcessor(nullptr, c.type));
    if (!p && c.inputs == 0) {
        GTEST_SKIP() << "type " << c.type << " is not registered in this build";
    }
    ASSERT_NE(p, nullptr);
    auto* base = dynamic_cast<BaseProcessor*>(p.get());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(offersOf(base), c.offers);
    p->latency(); // answers before init without touching state that is not there
    if (c.inputs == 0) {
        return;
    }
    ProcessingConfig config;
    config.inputs = c.inputs;
    config.outputs = c.outputs;
    config.interleaved = 0;
    config.blockSize = c.block;
    config.sampleRate = 48000;
    config.deviceName = c.device;
    ASSERT_EQ(p->init(config), 0);
    EXPECT_EQ(p->latency(), c.latency);
    // Every control offered is there after init, and none that is not.
    EXPECT_EQ(base->inputControl() != nullptr, c.offers[0]);
    EXPECT_EQ(base->inputSpatialControl() != nullptr, c.offers[1]);
    EXPECT_EQ(base->outputControl() != nullptr, c.offers[2]);
    EXPECT_EQ(base->listenerControl() != nullptr, c.offers[3]);
    EXPECT_EQ(base->analysisMetadataControl() != nullptr, c.offers[4]);
    EXPECT_EQ(base->synthesisMetadataControl() != nullptr, c.offers[5]);
    EXPECT_EQ(base->agcControl() != nullptr, c.offers[6]);
    EXPECT_EQ(base->vbapControl() != nullptr, c.offers[7]);
    EXPECT_EQ(base->gainEstimationControl() != nullptr, c.offers[8]);
}

INSTANTIATE_TEST_SUITE_P(Registry, ProcessorTypes, testing::ValuesIn(typeCases()),
                         [](const testing::TestParamInfo<TypeCase>& info) {
                             return "Type" + std::to_string(info.param.type);
                         });

TEST(ProcessorTypes, FullArrayAnalysisHasNoLatency)
{
    std::unique_ptr<vrprocessor::IProcessor> p(audioSdkCreateProcessor(nullptr, 10));
    ProcessingConfig config;
    config.inputs = 8;
    config.outputs = 8;
    config.interleaved = 0;
    config.blockSize = 512;
    config.sampleRate = 48000;
    config.deviceName = "mk1";
    ASSERT_EQ(p->init(config), 0);
    EXPECT_EQ(p->latency(), 0);
}

} // namespace
