/*
 * Checks three preview configurers against one hand-written table: a row names a mode, its fused
 * stage and its optional parts, and the helpers derive from it the expected chain of stages and
 * the expected fused members. The parameterized tests run once per row and, except for the factory
 * test, read the configurer that is made once for the program. Switches and settings are changed
 * on tickets made inside the test, which keeps one test's changes out of the next. The last test
 * stands apart from the table: it feeds broken chains to the builder through a configurer class of
 * its own and checks which exception comes out.
 */
#include "PipeChainBuilder.h"
#include "PipeConfigurer_RawToRgbLowRes.h"
#include "PipeConfigurer_RawToRgbLowResHq.h"
#include "PipeConfigurer_Remote.h"

#include "BuiltInChains.h"
#include "ConfigurerTestSupport.h"
#include "Pipe.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace IxaIsp;
using IxaIspTest::failsWith;
using namespace ConfigurerTest;

namespace {

struct PreviewMode
{
    std::string name;
    // Serves as the combined stage's instance name, as the key of its chain in the built-in table
    // and as the name of its kernel, so the three must stay equal.
    std::string fused;
    bool temporalNoiseFilter;
    // Adds four members to the fused stage: RgbToHsv, HueSaturationValue, HsvToRgb and RgbToYCbCr.
    bool hsvAndYCbCr;
    // Whether the frame is copied into an image before the fused stage, or read by it as it is.
    bool copiesInput;
};

// GoogleTest prints a failing test's parameter through this operator; without it the message would
// show the raw bytes of the struct.
std::ostream& operator<<(std::ostream& stream, const PreviewMode& mode)
{
    return stream << mode.name;
}

const std::vector<PreviewMode>& previewModes()
{
    static const std::vector<PreviewMode> modes = {
        {"RawToRgbLowRes", "PreviewPipePlanar", false, true, false},
        {"RawToRgbLowResHq", "HqPreviewPipe", true, true, true},
        {"Remote", "RemotePipe", true, false, true},
    };
    return modes;
}

// The order counts, because the link test compares this list with the fused stage as a sequence.
// RawToRgbLowRes gives ten members, Remote six.
std::vector<std::string> fusedMembers(const PreviewMode& mode)
{
    if (mode.hsvAndYCbCr) {
        return {"InverseEncodingMapping", "Levels",   "GainMap",    "ColorMatrix",       "Gamma", "RgbToHsv",
                "HueSaturationValue",     "HsvToRgb", "RgbToYCbCr", "ConvertImageOutput"};
    }
    return {"InverseEncodingMapping", "Levels", "GainMap", "ColorMatrix", "Gamma", "ConvertImageOutput"};
}

// The pipe's stages from the source on, by the stage-level connections the procedure made.
std::vector<std::string> pipeStages(const PreviewMode& mode)
{
    // With no optional stage, RawToRgbLowRes comes to five names: these two, PreviewPipePlanar,
    // Scaler and ConvertOutput. The other two modes add ConvertInput and TemporalNoiseFilter and
    // come to seven.
    std::vector<std::string> stages = {"TemporalFrameHandler", "DeadPixelRemoval"};
    if (mode.copiesInput) {
        stages.push_back("ConvertInput");
    }
    if (mode.temporalNoiseFilter) {
        stages.push_back("TemporalNoiseFilter");
    }
    stages.push_back(mode.fused);
    stages.push_back("Scaler");
    stages.push_back("ConvertOutput");
    return stages;
}

using PreviewConfigurer = ModeTest<PreviewMode>;

TEST_P(PreviewConfigurer, FactoryNamesTheConfigurerAndLeavesThePipeUnbuilt)
{
    // Goes through the factory itself, since the configurer shared by the other tests already has
    // its pipe.
    std::shared_ptr<PipeConfigurerFactory> factory;
    if (GetParam().name == "RawToRgbLowRes") {
        factory = std::make_shared<PipeConfigurerFactory_RawToRgbLowRes>();
    } else if (GetParam().name == "RawToRgbLowResHq") {
        factory = std::make_shared<PipeConfigurerFactory_RawToRgbLowResHq>();
    } else {
        factory = std::make_shared<PipeConfigurerFactory_Remote>();
    }
    const std::shared_ptr<PipeConfigurer> fresh = factory->create(&handle());
    // An ASSERT inside a helper returns from the helper only; the wrapper makes it end this test
    // too.
    ASSERT_NO_FATAL_FAILURE(expectUnbuilt(fresh, GetParam().name));
    auto orphan = std::dynamic_pointer_cast<PipeConfigurerBase>(fresh);
    ASSERT_TRUE(orphan);
    // Takes the handle away from the configurer, so it must run on this fresh one and not on the
    // shared one.
    expectNoPipeWithoutAHandle(*orphan);
}

TEST_P(PreviewConfigurer, AlgorithmMapHoldsEveryStageAndEveryFusedMember)
{
    const PreviewMode& mode = GetParam();
    // The configurer's map is flat, with the fused stage and its members side by side.
    // RawToRgbLowRes therefore expects 5 + 10 = 15 names, RawToRgbLowResHq 7 + 10 = 17 and Remote
    // 7 + 6 = 13.
    std::set<std::string> expected;
    for (const std::string& stage : pipeStages(mode)) {
        expected.insert(stage);
    }
    for (const std::string& member : fusedMembers(mode)) {
        expected.insert(member);
    }
    std::set<std::string> names;
    for (const auto& entry : algorithmTypes(*made())) {
        names.insert(entry.first);
    }
    EXPECT_EQ(names, expected);
    // at() throws on an absent key, so this stage is looked up only in the modes that have it.
    if (mode.copiesInput) {
        EXPECT_EQ(made()->getAlgorithms()->at("ConvertInput")->getTypeName(), "DataConversion");
    }
    EXPECT_EQ(made()->getAlgorithms()->at("ConvertOutput")->getTypeName(), "DataConversion");
    EXPECT_EQ(made()->getAlgorithms()->at("ConvertImageOutput")->getTypeName(), "ImageDataConversion");
    EXPECT_EQ(made()->getAlgorithms()->at(mode.fused)->getTypeName(), "CombinedAlgorithm");
    EXPECT_EQ(made()->getSources()->count("Input"), 1u);
    EXPECT_EQ(made()->getSinks()->count("Output"), 1u);
}

TEST_P(PreviewConfigurer, StagesAreConnectedInChainOrderAndTheFusedStageAsAWhole)
{
    const PreviewMode& mode = GetParam();
    const std::shared_ptr<Pipe> pipe = made()->getPipe();
    ASSERT_TRUE(pipe);
    // Only the pipe's own stages are its stages: the members live inside the fused one.
    std::set<std::string> pipeNames;
    for (const auto& entry : *pipe->getAlgorithms()) {
        pipeNames.insert(entry.second);
    }
    const std::vector<std::string> stages = pipeStages(mode);
    // Compared without regard to order; the walk along the links below settles the order.
    EXPECT_EQ(pipeNames, std::set<std::string>(stages.begin(), stages.end()));

    std::string outputPin;
    std::string inputPin;
    ASSERT_EQ(pipe->getConnectionCount("Input"), 1u);
    // Each stage must have exactly one outgoing link, and it must lead to the next name, which
    // rules out branches and skipped stages.
    for (size_t i = 0; i + 1 < stages.size(); ++i) {
        ASSERT_EQ(pipe->getConnectionCount(stages[i]), 1u) << stages[i];
        EXPECT_EQ(pipe->getConnection(stages[i], 0, outputPin, inputPin)->getInstanceName(), stages[i + 1]);
    }
    // Only counted: this link ends at the sink, which is not an algorithm, so looking up its
    // target would throw.
    ASSERT_EQ(pipe->getConnectionCount(stages.back()), 1u);

    // Inside the fused stage each member is fed by the one before; nothing feeds the first.
    const std::shared_ptr<Algorithm> fused = made()->getAlgorithms()->at(mode.fused);
    const std::vector<std::string> members = fusedMembers(mode);
    EXPECT_EQ(instanceOrder(*fused), members);
    // A multiset, so that a member fed twice counts as 2 and fails the check for exactly one; a
    // plain set would hide it.
    std::multiset<std::string> targets;
    for (size_t i = 0; i < members.size(); ++i) {
        for (uint32_t c = 0; c < fused->getConnectionCount(members[i]); ++c) {
            targets.insert(fused->getConnection(members[i], c, outputPin, inputPin)->getInstanceName());
        }
    }
    EXPECT_EQ(targets.count(members.front()), 0u);
    for (size_t i = 1; i < members.size(); ++i) {
        EXPECT_EQ(targets.count(members[i]), 1u) << members[i];
    }
}

TEST_P(PreviewConfigurer, FusedMembersAreThoseOfTheBuiltInChainTable)
{
    const BuiltInChain& chain = PipeChainBuilder::builtInChain(GetParam().fused);
    const std::shared_ptr<Algorithm> fused = made()->getAlgorithms()->at(GetParam().fused);
    // Must stop the test on a mismatch, because the loop indexes both lists by the table's length.
    ASSERT_EQ(fused->getAlgorithms()->size(), chain.members.size());
    for (size_t i = 0; i < chain.members.size(); ++i) {
        const auto& entry = (*fused->getAlgorithms())[i];
        EXPECT_EQ(entry.second, chain.members[i].instanceName);
        EXPECT_EQ(entry.first->getTypeName(), chain.members[i].typeName);
    }
}

TEST_P(PreviewConfigurer, FusedKernelGeneratedHereIsTheBuiltInBlockByteForByte)
{
    expectBuiltInBlock(*made(), GetParam().fused);
}

TEST_P(PreviewConfigurer, DefaultSettingsSwitchOnlyTheListedInstances)
{
    const PreviewMode& mode = GetParam();
    const std::shared_ptr<Ticket> ticket = made()->createTicket(nullptr);
    const std::shared_ptr<ImageSettings> settings = ticket->getSettings();
    ASSERT_TRUE(settings);
    // ConvertInput may stay listed for RawToRgbLowRes, which lacks it: the check walks the names
    // in the configurer's map and only looks them up here.
    std::map<std::string, bool> switchable = {
        {"TemporalFrameHandler", true},
        {"DeadPixelRemoval", true},
        {"ConvertInput", true},
        {"Gamma", true},
        {"Scaler", true},
        {"ConvertOutput", true},
    };
    if (mode.temporalNoiseFilter) {
        switchable["TemporalNoiseFilter"] = true;
    }
    if (mode.hsvAndYCbCr) {
        // The one switch in this table that starts off.
        switchable["RgbToYCbCr"] = false;
    }
    expectDefaultSwitches(*made(), settings, algorithmNames(*made()), switchable);
    // A switchable member is switched by its instance name for this frame only.
    made()->disableAlgorithm(settings, "Gamma");
    EXPECT_FALSE(made()->isAlgorithmEnabled(settings, "Gamma"));
    EXPECT_TRUE(made()->isAlgorithmEnabled(made()->createTicket(nullptr)->getSettings(), "Gamma"));
    // Remote has no such member, so even asking for its state fails with NotFound, unlike a member
    // that exists but cannot be disabled.
    if (!mode.hsvAndYCbCr) {
        EXPECT_TRUE(failsWith<Exceptions::NotFound>([&] { made()->isAlgorithmEnabled(settings, "RgbToYCbCr"); },
                                                    "Algorithm RgbToYCbCr not found from pipe"));
    }
}

TEST_P(PreviewConfigurer, AdjustSettingsLeavesTheTicketAsTheAdapterLeftIt)
{
    const std::shared_ptr<Ticket> ticket = made()->createTicket(nullptr);
    const std::shared_ptr<ImageSettings> settings = ticket->getSettings();
    // A value set after the ticket was made must also come through adjustSettings untouched.
    settings->getAlgorithmSettings("Scaler")->set("outputWidth", 17);
    expectAdjustLeavesTheTicket(*made(), ticket);
}

// A new row in the table runs through all seven tests, but it also needs its own branch in the
// factory test, where any unlisted name falls to the Remote factory.
INSTANTIATE_TEST_SUITE_P(PreviewModes, PreviewConfigurer, ::testing::ValuesIn(previewModes()));

TEST(PipeChainBuilder, FailuresOfTheStepsReachTheCaller)
{
    // A chain the built-in table does not hold, a second stage of one name, a pipe not yet made.
    class Broken : public PipeConfigurerBase
    {
    public:
        int variant = 0;
        void configure() override
        {
            PipeChainBuilder chain(*this);
            if (variant == 0) {
                chain.addBuiltInCombined("NoSuchPipe");
            } else if (variant == 1) {
                chain.addStage("Scaler", "Scaler");
                chain.addStage("Scaler", "Scaler");
            } else {
                // The first argument is the type and the second the instance name, the reverse of
                // a name-and-type listing; the error names the type.
                chain.addStage("NoSuchType", "Anything");
            }
        }
    };
    // Returns the configurer before its pipe is made, so that the failure arises in createPipe,
    // inside the failsWith check. The handle has to be set, or createPipe would stop at "Handle
    // not set" first.
    const auto make = [](int variant) {
        auto broken = std::make_shared<Broken>();
        broken->setName("Broken");
        broken->setHandle(&handle());
        broken->variant = variant;
        return broken;
    };
    EXPECT_TRUE(failsWith<Exceptions::NotFound>([&] { make(0)->createPipe(); }, "Chain NoSuchPipe not found"));
    EXPECT_TRUE(failsWith<Exceptions::InvalidState>([&] { make(1)->createPipe(); },
                                                    "Algorithm with same instance name exists"));
    EXPECT_TRUE(failsWith<Exceptions::NotFound>([&] { make(2)->createPipe(); }, "Algorithm NoSuchType not found"));
    // Calls configure directly, without createPipe. Variant 0 would ask for an unknown chain, yet
    // the missing pipe is reported first.
    auto unmade = make(0);
    EXPECT_TRUE(failsWith<Exceptions::InvalidState>([&] { unmade->configure(); }, "Pipe not created"));
    EXPECT_TRUE(failsWith<Exceptions::InternalError>([&] { unmade->popContainer(); }, "Internal error"));
}

} // namespace
