/*
 * Creates SDK processors by type number and checks which controls they offer, which configurations
 * they accept and which latency they report. One table drives both parameterised suites: the first
 * compares each row with a live processor, the second takes a row as a working configuration,
 * changes it and compares the code that init returns. Code 0 means accepted; the refusals here are
 * 1, or 9 for some layouts with low-frequency channels. Controls are fetched after init, and the
 * has calls are answered before it.
 */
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

// Ties a type number to the controls it offers and, where inputs is not 0, to a configuration that
// init must accept. ruleCases starts from the same rows, so changing one affects both suites.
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

// Asks the nine has calls in the order of Offers. Position is the only link between a call and its
// column, so a new control needs the same place here, in the rows and in the index checks after
// init.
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
    ASSERT_NE(p, nullptr) << "type " << c.type << " is not registered";
    // The factory returns the interface while the control queries are made on BaseProcessor, hence
    // the cast.
    auto* base = dynamic_cast<BaseProcessor*>(p.get());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(offersOf(base), c.offers);
    p->latency(); // answers before init without touching state that is not there
    // Types 0, 1, 2, 7, 8, 9 and 16 stop here: their rows hold no configuration, so registration
    // and offers are what gets compared for them.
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
                             // gtest needs a unique alphanumeric name per parameter, so a type can
                             // have one row only; type 4 becomes Type4.
                             return "Type" + std::to_string(info.param.type);
                         });

// Type 10 has a latency of 512 in the table, with two outputs. With eight outputs and the same
// device and block it must report 0, which a table of one row per type cannot hold.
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

// Each rule of the configuration checks broken in turn, from a configuration the type accepts.
struct RuleCase
{
    // Type plus rule, for example Type4Block256, used as the gtest name and so unique. The type
    // prefix lets types 11, 12 and 15 share the rule name Named.
    std::string name;
    int type;
    ProcessingConfig config;
    int code;
};

// Looks the type up in the table. An unlisted type yields a default ProcessingConfig and a row
// with inputs 0 yields zero counts, so ruleCases must keep to types whose rows are filled in.
ProcessingConfig accepted(int type)
{
    for (const TypeCase& c : typeCases()) {
        if (c.type == type) {
            ProcessingConfig config;
            config.inputs = c.inputs;
            config.outputs = c.outputs;
            config.interleaved = 0;
            config.blockSize = c.block;
            config.sampleRate = 48000;
            config.deviceName = c.device;
            return config;
        }
    }
    return {};
}

// channels may be at most 7, the length of azimuths, and lfeChannels at most channels.
// Low-frequency channels are taken from the end: (6, 2) marks channels 5 and 4, (6, 1) marks
// channel 5 alone.
std::unique_ptr<SpeakerLayout> layoutWithLfe(int channels, int lfeChannels)
{
    auto layout = std::make_unique<SpeakerLayout>(channels);
    const double azimuths[] = {30, -30, 0, 110, -110, 0, 0};
    for (int i = 0; i < channels; ++i) {
        layout->setChannelDirection(i, azimuths[i], 0.0);
    }
    for (int i = 0; i < lfeChannels; ++i) {
        layout->setChannelType(channels - 1 - i, SpeakerLayout::kLowFrequency);
    }
    return layout;
}

std::vector<RuleCase> ruleCases()
{
    std::vector<RuleCase> cases;
    // change is a plain function pointer, so the lambdas passed in cannot capture. Each call
    // starts from a new accepted configuration, so one case's change does not reach the next.
    auto add = [&cases](const std::string& name, int type, void (*change)(ProcessingConfig&), int code) {
        ProcessingConfig config = accepted(type);
        change(config);
        cases.push_back({"Type" + std::to_string(type) + name, type, std::move(config), code});
    };
    // Accepted is the control case: it shows that a refusal among its neighbours comes from the
    // one field they change. Type 17 takes 44100 and blocks of 256, which the other nine types
    // refuse.
    for (int type : {4, 6, 10, 11, 12, 13, 14, 15, 17, 18}) {
        add(
            "Accepted", type, [](ProcessingConfig&) {}, 0);
        add(
            "Rate44100", type, [](ProcessingConfig& c) { c.sampleRate = 44100; }, type == 17 ? 0 : 1);
        add(
            "Block256", type, [](ProcessingConfig& c) { c.blockSize = 256; }, type == 17 ? 0 : 1);
        add(
            "SampleFormat0", type, [](ProcessingConfig& c) { c.sampleFormat = 0; }, 1);
        add(
            "Interleaved", type, [](ProcessingConfig& c) { c.interleaved = 1; }, type == 18 ? 0 : 1);
    }
    // Types 4, 6, 10, 12, 14, 15: device names and channel counts.
    add(
        "NoName", 4, [](ProcessingConfig& c) { c.deviceName.clear(); }, 1);
    add(
        "TwoOutputs5", 4, [](ProcessingConfig& c) { c.outputs = 5; }, 1);
    add(
        "Block1024", 4, [](ProcessingConfig& c) { c.blockSize = 1024; }, 0);
    add(
        "UnknownPhone", 6, [](ProcessingConfig& c) { c.deviceName = "ixa-phone-zz"; }, 1);
    add(
        "WrongCount", 6, [](ProcessingConfig& c) { c.inputs = 3; }, 1);
    // Type 6 allows one low-frequency channel but not two. outputs rises to 6 with the layout so
    // that the counts agree and the 9 comes from the channel types.
    add(
        "TwoLfe", 6,
        [](ProcessingConfig& c) {
            c.outputs = 6;
            c.layout = layoutWithLfe(6, 2);
        },
        9);
    add(
        "OneLfe", 6,
        [](ProcessingConfig& c) {
            c.outputs = 6;
            c.layout = layoutWithLfe(6, 1);
        },
        0);
    add(
        "EightOutputs", 10, [](ProcessingConfig& c) { c.outputs = 8; }, 0);
    add(
        "FourOutputs", 10, [](ProcessingConfig& c) { c.outputs = 4; }, 1);
    add(
        "PhoneName", 10, [](ProcessingConfig& c) { c.deviceName = "ixa-phone-a4"; }, 1);
    add(
        "SevenInputs", 10, [](ProcessingConfig& c) { c.inputs = 7; }, 1);
    add(
        "Named", 11, [](ProcessingConfig& c) { c.deviceName = "mk1"; }, 1);
    add(
        "FourOutputs", 11, [](ProcessingConfig& c) { c.outputs = 4; }, 1);
    // The row has five inputs and two outputs, so refusing a layout of six and accepting one of
    // five shows that the layout describes the inputs of type 11.
    add(
        "LayoutOfSix", 11, [](ProcessingConfig& c) { c.layout = std::make_unique<SpeakerLayout>(6); }, 1);
    add(
        "LayoutOfFive", 11, [](ProcessingConfig& c) { c.layout = std::make_unique<SpeakerLayout>(5); }, 0);
    add(
        "Named", 12, [](ProcessingConfig& c) { c.deviceName = "mk1"; }, 1);
    add(
        "TwoInputs", 12, [](ProcessingConfig& c) { c.inputs = 2; }, 1);
    add(
        "Block1024", 12, [](ProcessingConfig& c) { c.blockSize = 1024; }, 1);
    add(
        "Block1024", 13, [](ProcessingConfig& c) { c.blockSize = 1024; }, 0);
    add(
        "AnyInputs", 13, [](ProcessingConfig& c) { c.inputs = 7; }, 0);
    add(
        "ThreeOutputs", 13, [](ProcessingConfig& c) { c.outputs = 3; }, 1);
    add(
        "TwoLfe", 13,
        [](ProcessingConfig& c) {
            c.outputs = 6;
            c.layout = layoutWithLfe(6, 2);
        },
        9);
    add(
        "FourOutputs", 14, [](ProcessingConfig& c) { c.outputs = 4; }, 1);
    add(
        "Block512", 14, [](ProcessingConfig& c) { c.blockSize = 512; }, 1);
    add(
        "WrongCount", 14, [](ProcessingConfig& c) { c.inputs = 3; }, 1);
    // Two inputs are in the row, four pass and three fail, so the rule is not a simple minimum.
    add(
        "FourInputs", 15, [](ProcessingConfig& c) { c.inputs = 4; }, 0);
    add(
        "ThreeInputs", 15, [](ProcessingConfig& c) { c.inputs = 3; }, 1);
    add(
        "Named", 15, [](ProcessingConfig& c) { c.deviceName = "mk1"; }, 1);
    add(
        "Block1024", 15, [](ProcessingConfig& c) { c.blockSize = 1024; }, 0);
    // Type 17: rate, block and inputs first, then the layout's own code, then the format.
    add(
        "NoInputs", 17, [](ProcessingConfig& c) { c.inputs = 0; }, 1);
    add(
        "ThreeOutputs", 17, [](ProcessingConfig& c) { c.outputs = 3; }, 1);
    add(
        "Lfe", 17,
        [](ProcessingConfig& c) {
            c.outputs = 6;
            c.layout = layoutWithLfe(6, 1);
        },
        9);
    // Breaks two rules at once. The layout alone gives 9, as in the Lfe case, so a result of 1
    // shows that the rate is checked first.
    add(
        "RateBeforeLayout", 17,
        [](ProcessingConfig& c) {
            c.sampleRate = 0;
            c.outputs = 6;
            c.layout = layoutWithLfe(6, 1);
        },
        1);
    // A sampleFormat of 0 alone gives 1, so getting 9 with both rules broken shows that the layout
    // is checked before the format.
    add(
        "LayoutBeforeFormat", 17,
        [](ProcessingConfig& c) {
            c.sampleFormat = 0;
            c.outputs = 6;
            c.layout = layoutWithLfe(6, 1);
        },
        9);
    add(
        "NoInputs", 18, [](ProcessingConfig& c) { c.inputs = 0; }, 1);
    add(
        "AnyOutputs", 18, [](ProcessingConfig& c) { c.outputs = 0; }, 0);
    return cases;
}

class ProcessorRules : public testing::TestWithParam<RuleCase>
{
};

TEST_P(ProcessorRules, RefuseEachBrokenRuleWithItsCode)
{
    audioSdkInitialize();
    std::unique_ptr<vrprocessor::IProcessor> p(audioSdkCreateProcessor(nullptr, GetParam().type));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->init(GetParam().config), GetParam().code);
    // The processor is new for each case, so a refused init must also leave isInitialized false.
    EXPECT_EQ(dynamic_cast<BaseProcessor*>(p.get())->isInitialized(), GetParam().code == 0);
}

INSTANTIATE_TEST_SUITE_P(Configs, ProcessorRules, testing::ValuesIn(ruleCases()),
                         [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

} // namespace
