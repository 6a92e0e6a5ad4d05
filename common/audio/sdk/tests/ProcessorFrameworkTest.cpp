/*
 * Checks the life of a processor from outside: the registry makes one by number, init validates a
 * configuration and builds the controls and stages, process runs a block, and deinit takes it back
 * to the uninitialised state. Most tests start from a configuration that is known to be accepted
 * and change one thing, so that a refusal can have only one cause. The same create helper feeds
 * the framework tests and the table of configurations at the end, where a row pairs a processor
 * type with the code init must return. Code 0 means accepted; after any other code the processor
 * must be as it was before the call.
 */
#include "framework/AudioSdk.h"
#include "framework/BaseProcessor.h"
#include "framework/ProcessingConfig.h"
#include "processors/SpacProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ProcessorPtr = std::unique_ptr<vrprocessor::IProcessor>;

// The baseline that type 3 accepts as it stands with "mk1" or "mk0". Tests copy it and alter
// single fields, so a change here moves the ground under nearly all of them.
ProcessingConfig arrayConfig(const std::string& device = "mk1")
{
    ProcessingConfig config;
    config.inputs = 8;
    config.outputs = 2;
    config.sampleFormat = 1;
    // A fresh ProcessingConfig has interleaved at 1, which type 3 refuses, so this has to be
    // cleared explicitly.
    config.interleaved = 0;
    config.blockSize = 512;
    config.sampleRate = 48000;
    config.deviceName = device;
    return config;
}

// Leaves the layout unset, so only the output count describes the loudspeakers. Tests that need
// low frequency channels attach a SpeakerLayout themselves.
ProcessingConfig speakerConfig(int outputs)
{
    ProcessingConfig config = arrayConfig("mk1");
    config.outputs = outputs;
    return config;
}

// Hands back an uninitialised processor, or an empty pointer for a number that is not registered.
// Initialising the SDK each time is fine, since repeated calls succeed. The AudioSdk object ends
// with this call while the processor lives on, so no test may count on that object later.
ProcessorPtr create(int type)
{
    audioSdkInitialize();
    AudioSdk sdk;
    return ProcessorPtr(audioSdkCreateProcessor(&sdk, type));
}

// Reaches isInitialized and the control getters, which the tests call on the implementation class.
// The result is borrowed from the owning pointer, and an empty pointer gives null.
BaseProcessor* base(const ProcessorPtr& p)
{
    return dynamic_cast<BaseProcessor*>(p.get());
}

// First in the file, so that a run of the whole program also meets the registry unmade here.
TEST(AudioSdk, ProcessorsAreMadeOnSeveralThreadsAtOnceFromTheFirstCall)
{
    // Atomic because four threads add to it. They hold it by reference, so they must be joined
    // before it goes out of scope.
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&made, t] {
            // Threads 0 and 2 initialise explicitly while 1 and 3 go straight to creating, so the
            // first creation may race with an initialisation and must still work.
            if (t % 2 == 0) {
                audioSdkInitialize();
            }
            for (int i = 0; i < 50; ++i) {
                // Even rounds make type 3 and odd rounds type 5. The processor dies at the end of
                // its round, so destruction overlaps with creation on other threads too.
                ProcessorPtr p(audioSdkCreateProcessor(nullptr, i % 2 == 0 ? 3 : 5));
                made += p != nullptr ? 1 : 0;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Four threads of 50 rounds each give 200, so a single null result shows up in the count.
    EXPECT_EQ(made.load(), 200);
}

TEST(AudioSdk, TheRegistryMakesTheRegisteredTypesAndNullForEveryOtherNumber)
{
    EXPECT_TRUE(audioSdkInitialize());
    // The second call must also report success, because the create helper repeats it for every
    // processor.
    EXPECT_TRUE(audioSdkInitialize());
    EXPECT_EQ(audioSdkVersion(), "IxaAudioSDK-1.2.1-HEAD-967aa64");
    // Pairs of type and latency. The latency is read before any init, so it belongs to the type
    // and not to the configuration.
    const std::pair<int, int> latencies[] = {{0, 0},   {1, 512}, {2, 1152}, {3, 512},
                                             {5, 512}, {7, 512}, {9, 0},    {16, 50}};
    for (const auto& [type, latency] : latencies) {
        ProcessorPtr p = create(type);
        ASSERT_NE(p, nullptr) << type;
        EXPECT_EQ(p->latency(), latency) << type;
        // The processor object as a whole, not its interface part, is what sits on the boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(dynamic_cast<void*>(p.get())) % 32, 0u) << type;
        EXPECT_FALSE(base(p)->isInitialized());
    }
    // Numbers outside the registered set, one negative and two above the highest type used here,
    // must give null.
    for (int type : {-1, 19, 20}) {
        EXPECT_EQ(create(type), nullptr) << type;
    }
}

TEST(AudioSdk, ForwardersAnswerForTheProcessorAndSafelyForNull)
{
    AudioSdk sdk;
    EXPECT_EQ(processorControl::acquire(&sdk), &sdk);
    // The AudioSdk is a local variable and is used again below, so release must neither destroy it
    // nor make it unusable.
    processorControl::release(&sdk);
    using namespace processorControl;
    // With a null processor every query answers false and every getter null, so a caller may ask
    // without checking the processor first.
    EXPECT_FALSE(hasInputControl(&sdk, nullptr));
    EXPECT_FALSE(hasInputSpatialControl(&sdk, nullptr));
    EXPECT_FALSE(hasOutputControl(&sdk, nullptr));
    EXPECT_FALSE(hasListenerControl(&sdk, nullptr));
    EXPECT_FALSE(hasAnalysisMetadataControl(&sdk, nullptr));
    EXPECT_FALSE(hasSynthesisMetadataControl(&sdk, nullptr));
    EXPECT_FALSE(hasAgcControl(&sdk, nullptr));
    EXPECT_FALSE(hasVbapControl(&sdk, nullptr));
    EXPECT_FALSE(hasGainEstimationControl(&sdk, nullptr));
    EXPECT_EQ(inputControl(&sdk, nullptr), nullptr);
    EXPECT_EQ(inputSpatialControl(&sdk, nullptr), nullptr);
    EXPECT_EQ(outputControl(&sdk, nullptr), nullptr);
    EXPECT_EQ(listenerControl(&sdk, nullptr), nullptr);
    EXPECT_EQ(analysisMetadataControl(&sdk, nullptr), nullptr);
    EXPECT_EQ(synthesisMetadataControl(&sdk, nullptr), nullptr);
    EXPECT_EQ(agcControl(&sdk, nullptr), nullptr);
    EXPECT_EQ(vbapControl(&sdk, nullptr), nullptr);
    EXPECT_EQ(gainEstimationControl(&sdk, nullptr), nullptr);

    // Type 3 offers input, output, listener and automatic gain; type 5 no listener.
    ProcessorPtr spac = create(3), speakers = create(5);
    // The controls are made by init, and a getter gives null before it, so both processors are
    // initialised before they are asked.
    ASSERT_EQ(spac->init(arrayConfig()), 0);
    ASSERT_EQ(speakers->init(speakerConfig(5)), 0);
    // The order must match expected3 entry by entry, as a failure prints only the index: 3 is the
    // listener control and 6 the automatic gain control.
    const bool offers3[] = {hasInputControl(&sdk, spac.get()),
                            hasInputSpatialControl(&sdk, spac.get()),
                            hasOutputControl(&sdk, spac.get()),
                            hasListenerControl(&sdk, spac.get()),
                            hasAnalysisMetadataControl(&sdk, spac.get()),
                            hasSynthesisMetadataControl(&sdk, spac.get()),
                            hasAgcControl(&sdk, spac.get()),
                            hasVbapControl(&sdk, spac.get()),
                            hasGainEstimationControl(&sdk, spac.get())};
    const bool expected3[] = {true, false, true, true, false, false, true, false, false};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(offers3[i], expected3[i]) << i;
    }
    EXPECT_NE(inputControl(&sdk, spac.get()), nullptr);
    EXPECT_NE(outputControl(&sdk, spac.get()), nullptr);
    EXPECT_NE(listenerControl(&sdk, spac.get()), nullptr);
    EXPECT_NE(agcControl(&sdk, spac.get()), nullptr);
    EXPECT_EQ(inputSpatialControl(&sdk, spac.get()), nullptr);
    EXPECT_EQ(vbapControl(&sdk, spac.get()), nullptr);
    EXPECT_EQ(gainEstimationControl(&sdk, spac.get()), nullptr);
    EXPECT_EQ(analysisMetadataControl(&sdk, spac.get()), nullptr);
    EXPECT_EQ(synthesisMetadataControl(&sdk, spac.get()), nullptr);
    EXPECT_FALSE(hasListenerControl(&sdk, speakers.get()));
    EXPECT_EQ(listenerControl(&sdk, speakers.get()), nullptr);
    EXPECT_NE(agcControl(&sdk, speakers.get()), nullptr);
    EXPECT_NE(inputControl(&sdk, speakers.get()), nullptr);
}

// Controls belong to one init. The test fetches them anew through the processor each time, because
// a pointer kept from before a successful init or a deinit must not be used.
TEST(ProcessorFramework, InitOffersControlsAtTheirDefaultsAndAnotherInitMakesThemAfresh)
{
    ProcessorPtr p = create(3);
    BaseProcessor* b = base(p);
    EXPECT_EQ(b->agcControl(), nullptr);
    ASSERT_EQ(p->init(arrayConfig()), 0);
    EXPECT_TRUE(b->isInitialized());
    EXPECT_EQ(*p->config(), arrayConfig());
    // Starts at a value that is not the default, so a getter that writes nothing cannot pass for
    // one that answers 1.
    int mode = -1;
    b->agcControl()->mode(&mode);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(b->vbapControl(), nullptr);
    b->agcControl()->setMode(3);
    b->outputControl()->setGain(0.25);
    b->listenerControl()->setYaw(45.0);

    // Initialises again without a deinit between. Mode 3, gain 0.25 and yaw 45 set above must all
    // be gone, back at 1, 1.0 and 0.0.
    ASSERT_EQ(p->init(arrayConfig("mk0")), 0);
    b->agcControl()->mode(&mode);
    EXPECT_EQ(mode, 1);
    double value = 0.0;
    b->outputControl()->gain(&value);
    EXPECT_EQ(value, 1.0);
    // The variable still holds the gain of 1.0 here, so reading 0.0 proves that the yaw was really
    // written.
    b->listenerControl()->yaw(&value);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(p->config()->deviceName, "mk0");

    p->deinit();
    EXPECT_FALSE(b->isInitialized());
    EXPECT_EQ(b->agcControl(), nullptr);
    // A second deinit on an uninitialised processor must do no harm, and init must still work
    // after it.
    p->deinit();
    ASSERT_EQ(p->init(arrayConfig()), 0);
}

// Covers a refusal both before and after a successful init. In the second case the earlier
// configuration and controls stay in force.
TEST(ProcessorFramework, ARefusedInitReturnsItsCodeAndLeavesTheProcessorAsItWas)
{
    ProcessorPtr p = create(3);
    ProcessingConfig bad = arrayConfig();
    bad.inputs = 7;
    EXPECT_EQ(p->init(bad), 1);
    EXPECT_FALSE(base(p)->isInitialized());
    ASSERT_EQ(p->init(arrayConfig()), 0);
    vrprocessor::IAgcControl* control = base(p)->agcControl();
    EXPECT_EQ(p->init(bad), 1);
    EXPECT_TRUE(base(p)->isInitialized());
    // The same address shows that the refused init did not remake the controls, so pointers a
    // caller already holds stay usable.
    EXPECT_EQ(base(p)->agcControl(), control);
    EXPECT_EQ(p->config()->inputs, 8);

    ProcessorPtr speakers = create(5);
    ASSERT_EQ(speakers->init(speakerConfig(5)), 0);
    ProcessingConfig twoLfe = speakerConfig(6);
    twoLfe.layout = std::make_unique<SpeakerLayout>(6);
    twoLfe.layout->setChannelType(2, SpeakerLayout::kLowFrequency);
    twoLfe.layout->setChannelType(4, SpeakerLayout::kLowFrequency);
    // Two low frequency channels have a code of their own, 9, where the other refusals here give
    // 1.
    EXPECT_EQ(speakers->init(twoLfe), 9);
    EXPECT_TRUE(base(speakers)->isInitialized());
}

TEST(ProcessorFramework, ProcessBeforeInitOrWithoutOutputWritesNothing)
{
    ProcessorPtr p = create(3);
    // 512 frames for two ears make 1024 samples. The value 5.0 is a marker: any write by process,
    // even of silence, would change it.
    std::vector<float> out(1024, 5.0f);
    float* outputs[] = {out.data()};
    p->setOutput(outputs);
    EXPECT_EQ(p->process(), 1);
    EXPECT_EQ(out, std::vector<float>(1024, 5.0f));
    ASSERT_EQ(p->init(arrayConfig()), 0);
    // Initialised but no input given and the output pointer cleared by init.
    EXPECT_EQ(p->process(), 1);
    p->setOutput(outputs);
    // The output is now in place and only the input is missing, which is enough for process to
    // refuse with 1.
    EXPECT_EQ(p->process(), 1);
    EXPECT_EQ(out, std::vector<float>(1024, 5.0f));
}

// A SPAC processor whose validation lets through what the DSP stages cannot be made for.
class PermissiveSpacProcessor : public SpacProcessor
{
protected:
    // Code 0 accepts everything, so init goes past validation and has to cope with the failure
    // while making its stages.
    int validateConfig(const ProcessingConfig&) override { return 0; }
};

TEST(ProcessorFramework, AStageThatCannotBeMadeFailsTheInitAndFreesWhatWasMade)
{
    PermissiveSpacProcessor p;
    ProcessingConfig config = arrayConfig();
    config.inputs = 9; // no SPAC configuration for nine microphones
    // A stage that cannot be made gives the same code 1 as a refused configuration, so a caller
    // cannot tell them apart by the code.
    EXPECT_EQ(p.init(config), 1);
    EXPECT_FALSE(p.isInitialized());
    std::vector<float> out(1024, 5.0f);
    float* outputs[] = {out.data()};
    p.setOutput(outputs);
    EXPECT_EQ(p.process(), 1);
    EXPECT_EQ(out[0], 5.0f);
    // The same object must initialise with a good configuration after the failure, so nothing half
    // made may stand in the way.
    EXPECT_EQ(p.init(arrayConfig()), 0);
}

TEST(ProcessingConfig, CopiesAreDeepAndEqualityComparesEveryField)
{
    ProcessingConfig a = arrayConfig();
    EXPECT_EQ(a, arrayConfig());
    a.layout = std::make_unique<SpeakerLayout>(5);
    ProcessingConfig b(a);
    EXPECT_EQ(a, b);
    // Equal contents at different addresses: the copy owns its own layout, and turning channel 0
    // of b leaves a untouched.
    EXPECT_NE(a.layout.get(), b.layout.get());
    b.layout->setChannelDirection(0, 10.0, 0.0);
    EXPECT_NE(a, b);
    ProcessingConfig c;
    c = a;
    EXPECT_EQ(c, a);
    c.layout->setChannelType(1, SpeakerLayout::kLowFrequency);
    // Unlike a changed direction, a changed channel type leaves the two equal, so equality must
    // not be used to detect a different choice of low frequency channels.
    EXPECT_EQ(c, a);
    // Walks the six integer fields through member pointers. A new integer field has to be added
    // here to be covered.
    const int ProcessingConfig::*fields[] = {&ProcessingConfig::inputs,       &ProcessingConfig::outputs,
                                             &ProcessingConfig::sampleFormat, &ProcessingConfig::interleaved,
                                             &ProcessingConfig::blockSize,    &ProcessingConfig::sampleRate};
    for (auto field : fields) {
        ProcessingConfig d(a);
        // Raises one field by one, for example inputs from 8 to 9, and leaves the rest equal. The
        // cast is allowed because d itself is not const; only the member pointer adds const.
        const_cast<int&>(d.*field) += 1;
        EXPECT_NE(d, a);
    }
    ProcessingConfig named(a);
    named.deviceName = "mk0";
    EXPECT_NE(named, a);
    ProcessingConfig moved(std::move(named));
    EXPECT_EQ(moved.deviceName, "mk0");
    // The layout must travel with the move, so the five channels are still there.
    EXPECT_EQ(moved.layoutChannels(), 5);
    // The defaults of an untouched configuration; without a layout the channel count is 0 and
    // needs no null check by the caller.
    ProcessingConfig fresh;
    EXPECT_EQ(fresh.sampleFormat, 1);
    EXPECT_EQ(fresh.interleaved, 1);
    EXPECT_EQ(fresh.layoutChannels(), 0);
}

// Matching is by the whole name: a different case, a trailing blank or an empty name falls to kind
// 3. Being recognised does not mean being accepted, as "mk1AnalysisMicEq" has kind 2 here but type
// 3 refuses it below.
TEST(ProcessingConfig, ArrayKindsComeFromExactDeviceNames)
{
    const std::pair<const char*, int> table[] = {{"mk1", 1}, {"mk0", 0},  {"mk1AnalysisMicEq", 2},
                                                 {"MK1", 3}, {"mk0 ", 3}, {"", 3}};
    for (const auto& row : table) {
        EXPECT_EQ(microphoneArrayKind(row.first), row.second) << '"' << row.first << '"';
    }
}

// One row of the validation table. It holds its configuration by value, and as copies are deep,
// later changes to the builder's variables do not reach rows already added.
struct ValidationCase
{
    // Becomes part of the test's name, so it must be unique in the table and use only letters,
    // digits and underscores, as GoogleTest requires.
    std::string name;
    int type;
    ProcessingConfig config;
    int code;
};

std::vector<ValidationCase> validationCases()
{
    std::vector<ValidationCase> cases;
    // Adds a type 3 row that is valid except for one change and expects code 1. The change is a
    // plain function pointer, so the lambdas passed in cannot capture anything.
    auto broken = [&cases](const std::string& name, void (*change)(ProcessingConfig&)) {
        ProcessingConfig config = arrayConfig("mk0");
        change(config);
        cases.push_back({name, 3, config, 1});
    };
    cases.push_back({"Mk0", 3, arrayConfig("mk0"), 0});
    cases.push_back({"Mk1", 3, arrayConfig("mk1"), 0});
    broken("Block1024", [](ProcessingConfig& c) { c.blockSize = 1024; });
    broken("Rate44100", [](ProcessingConfig& c) { c.sampleRate = 44100; });
    broken("UpperCase", [](ProcessingConfig& c) { c.deviceName = "MK0"; });
    broken("TrailingBlank", [](ProcessingConfig& c) { c.deviceName = "mk0 "; });
    broken("EqualisedName", [](ProcessingConfig& c) { c.deviceName = "mk1AnalysisMicEq"; });
    broken("SevenInputs", [](ProcessingConfig& c) { c.inputs = 7; });
    broken("OneOutput", [](ProcessingConfig& c) { c.outputs = 1; });
    broken("SampleFormat0", [](ProcessingConfig& c) { c.sampleFormat = 0; });
    broken("Interleaved", [](ProcessingConfig& c) { c.interleaved = 1; });
    // Six outputs without a layout give 1, while the six outputs with two low frequency channels
    // further down give 9.
    for (int outputs : {3, 6, 9, 11, 12, 1, 15}) {
        cases.push_back({"Speakers" + std::to_string(outputs), 5, speakerConfig(outputs), 1});
    }
    cases.push_back({"Speakers5", 5, speakerConfig(5), 0});
    ProcessingConfig named = speakerConfig(5);
    // Type 5 does not look at the device name, in contrast to type 3.
    named.deviceName = "phone";
    cases.push_back({"AnyDeviceName", 5, named, 0});
    ProcessingConfig twoLfe = speakerConfig(6);
    twoLfe.layout = std::make_unique<SpeakerLayout>(6);
    const double azimuths[] = {30, -30, 0, 0, 110, -110};
    for (int i = 0; i < 6; ++i) {
        twoLfe.layout->setChannelDirection(i, azimuths[i], 0.0);
    }
    // Channels 2 and 3 are both marked, which is one low frequency channel too many and gives code
    // 9.
    twoLfe.layout->setChannelType(2, SpeakerLayout::kLowFrequency);
    twoLfe.layout->setChannelType(3, SpeakerLayout::kLowFrequency);
    cases.push_back({"TwoLfe", 5, twoLfe, 9});
    ProcessingConfig interleaved = speakerConfig(5);
    interleaved.interleaved = 1;
    cases.push_back({"SpeakersInterleaved", 5, interleaved, 1});
    ProcessingConfig sixInputs = speakerConfig(5);
    sixInputs.inputs = 6;
    cases.push_back({"SpeakersSixInputs", 5, sixInputs, 1});
    // The device defaults to empty here rather than to the "mk1" of arrayConfig, because types 0,
    // 1, 9 and 16 refuse a named device.
    auto channels = [](int inputs, int outputs, const std::string& device = "") {
        ProcessingConfig config = arrayConfig(device);
        config.inputs = inputs;
        config.outputs = outputs;
        return config;
    };
    cases.push_back({"BypassStereo", 0, channels(2, 2), 0});
    cases.push_back({"BypassTwoToSix", 0, channels(2, 6), 0});
    cases.push_back({"BypassNamed", 0, channels(2, 2, "mk0"), 1});
    cases.push_back({"BypassNoInputs", 0, channels(0, 2), 1});
    cases.push_back({"BypassNoOutputs", 0, channels(2, 0), 1});
    cases.push_back({"BinauralSix", 1, channels(6, 2), 0});
    cases.push_back({"BinauralNamed", 1, channels(6, 2, "mk1"), 1});
    cases.push_back({"BinauralOneOutput", 1, channels(6, 1), 1});
    cases.push_back({"BinauralNoInputs", 1, channels(0, 2), 1});
    // Type 2 takes any device name, where type 1 with the same six channels refuses one.
    cases.push_back({"LowComplexityNamed", 2, channels(6, 2, "anything"), 0});
    cases.push_back({"LowComplexityOneOutput", 2, channels(6, 1), 1});
    for (int type : {0, 1, 2}) {
        const std::string prefix = "Channels" + std::to_string(type);
        ProcessingConfig c = channels(2, 2);
        c.blockSize = 1024;
        cases.push_back({prefix + "Block1024", type, c, 1});
        // Starting again from a good configuration keeps the previous fault out, so each row has
        // exactly one reason to be refused.
        c = channels(2, 2);
        c.sampleRate = 44100;
        cases.push_back({prefix + "Rate44100", type, c, 1});
        c = channels(2, 2);
        c.interleaved = 1;
        cases.push_back({prefix + "Interleaved", type, c, 1});
        c = channels(2, 2);
        c.sampleFormat = 0;
        cases.push_back({prefix + "SampleFormat0", type, c, 1});
    }
    // Ambisonics to two ears: four channels of 512 at 48 kHz, nothing named.
    cases.push_back({"Ambisonic", 16, channels(4, 2), 0});
    cases.push_back({"AmbisonicThreeInputs", 16, channels(3, 2), 1});
    cases.push_back({"AmbisonicNamed", 16, channels(4, 2, "mk1"), 1});
    ProcessingConfig ambisonic = channels(4, 2);
    ambisonic.blockSize = 1024;
    cases.push_back({"AmbisonicBlock1024", 16, ambisonic, 1});
    ambisonic = channels(4, 2);
    ambisonic.sampleRate = 44100;
    cases.push_back({"AmbisonicRate44100", 16, ambisonic, 1});
    // Positioned channels to first order: any block size, one or four outputs.
    for (int outputs : {1, 4}) {
        cases.push_back({"EncodeTo" + std::to_string(outputs), 9, channels(6, outputs), 0});
    }
    for (int outputs : {2, 3, 0}) {
        cases.push_back({"EncodeTo" + std::to_string(outputs), 9, channels(6, outputs), 1});
    }
    ProcessingConfig odd = channels(3, 4);
    // Neither 512 nor 1024, to show that type 9 does not tie itself to a fixed block size.
    odd.blockSize = 100;
    cases.push_back({"EncodeBlock100", 9, odd, 0});
    cases.push_back({"EncodeNamed", 9, channels(3, 4, "mk0"), 1});
    // The camera's array to first order through the 14 virtual loudspeakers.
    cases.push_back({"ArrayToFirstOrder", 7, channels(8, 4, "mk0"), 0});
    cases.push_back({"ArrayToW", 7, channels(8, 1, "mk1"), 0});
    cases.push_back({"ArrayToTwo", 7, channels(8, 2, "mk1"), 1});
    cases.push_back({"ArrayOtherName", 7, channels(8, 4, "phone"), 1});
    cases.push_back({"ArraySixInputs", 7, channels(6, 4, "mk1"), 1});
    ProcessingConfig laidOut = channels(8, 4, "mk1");
    // Two layout entries against four outputs are refused; the row below with four entries is
    // accepted, so a layout that is given must fit the outputs.
    laidOut.layout = std::make_unique<SpeakerLayout>(2);
    cases.push_back({"ArrayTwoEntryLayout", 7, laidOut, 1});
    laidOut.layout = std::make_unique<SpeakerLayout>(4);
    cases.push_back({"ArrayFourEntryLayout", 7, laidOut, 0});
    // A small array to first order: a known array's name, 3 or 4 microphones, blocks of 1024.
    auto phone = [&channels](int inputs, const std::string& device) {
        ProcessingConfig config = channels(inputs, 4, device);
        // Type 8 needs this block size, where the baseline's 512 is refused, as the PhoneBlock512
        // row shows.
        config.blockSize = 1024;
        return config;
    };
    cases.push_back({"PhoneFour", 8, phone(4, "ixa-phone-a4"), 0});
    cases.push_back({"PhoneThree", 8, phone(3, "ixa-phone-c3"), 0});
    cases.push_back({"PhoneUnknown", 8, phone(4, "ixa-phone-zz"), 1});
    cases.push_back({"PhoneCamera", 8, phone(4, "mk0"), 1});
    cases.push_back({"PhoneFiveInputs", 8, phone(5, "ixa-phone-a4"), 1});
    ProcessingConfig phoneCase = phone(4, "ixa-phone-a4");
    phoneCase.blockSize = 512;
    cases.push_back({"PhoneBlock512", 8, phoneCase, 1});
    phoneCase = phone(4, "ixa-phone-a4");
    phoneCase.outputs = 1;
    cases.push_back({"PhoneOneOutput", 8, phoneCase, 1});
    return cases;
}

class Validation : public testing::TestWithParam<ValidationCase>
{
};

// Each row gets a new processor, so a refusal must leave it uninitialised and code 0 must leave it
// initialised.
TEST_P(Validation, RefusesOrAccepts)
{
    ProcessorPtr p = create(GetParam().type);
    EXPECT_EQ(p->init(GetParam().config), GetParam().code);
    EXPECT_EQ(base(p)->isInitialized(), GetParam().code == 0);
}

// The row's name replaces GoogleTest's running index, so a failure reads as
// Configs/Validation.RefusesOrAccepts/TwoLfe.
INSTANTIATE_TEST_SUITE_P(Configs, Validation, testing::ValuesIn(validationCases()),
                         [](const testing::TestParamInfo<ValidationCase>& info) { return info.param.name; });

} // namespace
