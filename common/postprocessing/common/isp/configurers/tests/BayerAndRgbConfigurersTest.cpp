/*
 * Checks the pipes of three processing modes against a table written out by hand. The
 * parameterised tests take one table row at a time and compare it with the configurer made for
 * that mode: its algorithm map, stage order, connections, fused members, kernels and default
 * switches. The plain tests after them cover what the table cannot express: what adjustSettings()
 * does to a ticket, and the two tone curves of RgbToRgb. A change to a chain in configure() has to
 * be repeated in the row here, in the stages, the links and often the switches.
 */
#include "PipeChainBuilder.h"
#include "PipeConfigurer_PostStitch.h"
#include "PipeConfigurer_RawToBayer.h"
#include "PipeConfigurer_RgbToRgb.h"

#include "BuiltInChains.h"
#include "ConfigurerTestSupport.h"
#include "Pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace IxaIsp;
using IxaIspTest::failsWith;
using namespace ConfigurerTest;

namespace {

// One mode: the pipe's stages in the order they are added, the members of each combined stage,
// every connection the pipe must hold (and no other), which instances a frame may switch and how
// they start, and the stages that run a generated kernel of the built-in source named after them.
struct Mode
{
    // Compared with getName() and also used to look the mode up through the handle, so it has to
    // be the exact string the factory class registers.
    std::string name;
    // Makes a new factory on each call, which gives the first test a configurer that did not come
    // through the handle.
    std::function<std::shared_ptr<PipeConfigurerFactory>()> factory;
    // Written as instance name, then type name, the reverse of the argument order of addStage().
    // The order of the entries matters, as it is compared with the order of the pipe.
    std::vector<Stage> stages;
    // Keyed by the instance name of the combined stage. Stages and members share one algorithm
    // map, so a member's name must differ from all other names of its mode.
    std::map<std::string, std::vector<Stage>> combined;
    // A link with two names joins two stages whatever their pins; one with four also fixes the
    // output pin and the input pin, in that order.
    std::vector<Link> links;
    // The value is the state in the default settings: true for an instance that starts on, false
    // for one that a frame has to enable, such as Dewarp.
    std::map<std::string, bool> switchable;
    // Holds fused stages as well as single-function ones that run alone, such as RgbToHsv in
    // PostStitch.
    std::vector<std::string> builtInKernels;
};

// GoogleTest prints a parameter through this operator; without it, a failing case would show the
// raw bytes of the struct instead of the mode's name.
std::ostream& operator<<(std::ostream& stream, const Mode& mode)
{
    return stream << mode.name;
}

// The table is a local static built on the first call, so it does not depend on the order in which
// other static objects are initialised.
const std::vector<Mode>& modes()
{
    // An unbranched chain of n stages has n + 1 links, counting those from Input and to Output:
    // RawToBayer has 8 stages and 9 links, PostStitch 5 and 6. RgbToRgb has 14 stages but 16
    // links, because the luma takes a second path around the two chroma stages.
    static const std::vector<Mode> all = {
        {"RawToBayer",
         [] { return std::make_shared<PipeConfigurerFactory_RawToBayer>(); },
         {{"TemporalFrameHandler", "TemporalFrameHandler"},
          {"DeadPixelRemoval", "DeadPixelRemoval"},
          {"ConvertInput", "DataConversion"},
          {"TemporalNoiseFilter", "TemporalNoiseFilter"},
          {"InvEncodingFpn", "CombinedAlgorithm"},
          {"SeparateComponents", "SeparateComponents"},
          {"ConvertOutput", "DataConversion"},
          {"ConvertEndianness", "EndiannessConversion"}},
         {{"InvEncodingFpn",
           {{"InverseEncodingMapping", "InverseEncodingMapping"}, {"FixedPatternNoise", "FixedPatternNoise"}}}},
         {{"Input", "TemporalFrameHandler"},
          {"TemporalFrameHandler", "DeadPixelRemoval"},
          {"DeadPixelRemoval", "ConvertInput"},
          {"ConvertInput", "TemporalNoiseFilter"},
          {"TemporalNoiseFilter", "InvEncodingFpn"},
          {"InvEncodingFpn", "SeparateComponents"},
          {"SeparateComponents", "ConvertOutput"},
          {"ConvertOutput", "ConvertEndianness"},
          {"ConvertEndianness", "Output"}},
         {{"TemporalFrameHandler", true},
          {"DeadPixelRemoval", true},
          {"ConvertInput", true},
          {"TemporalNoiseFilter", true},
          {"SeparateComponents", true},
          {"ConvertOutput", true},
          {"ConvertEndianness", false}},
         {"InvEncodingFpn"}},
        {"RgbToRgb",
         [] { return std::make_shared<PipeConfigurerFactory_RgbToRgb>(); },
         {{"TemporalFrameHandler", "TemporalFrameHandler"},
          {"ConvertInput", "DataConversion"},
          {"InverseGamma", "Gamma"},
          {"TemporalNoiseFilter", "TemporalNoiseFilter"},
          {"SpatialNoiseFilter", "SpatialNoiseFilter"},
          {"GammaRgbToYuv", "CombinedAlgorithm"},
          {"ChromaSubsample", "ChromaSubsample"},
          {"ChromaNoiseFilter", "ChromaNoiseFilter"},
          {"YuvToRgbHsvRgb", "CombinedAlgorithm"},
          {"Sharpen", "Sharpen"},
          {"HsvToRgbRgb", "CombinedAlgorithm"},
          {"Dewarp", "Dewarp"},
          {"Scaler", "Scaler"},
          {"ConvertOutput", "DataConversion"}},
         {{"GammaRgbToYuv", {{"Gamma", "Gamma"}, {"RgbToYuv", "RgbToYuv"}}},
          {"YuvToRgbHsvRgb",
           {{"YuvToRgb", "YuvToRgb"}, {"RgbToHsv", "RgbToHsv"}, {"HueSaturationValue", "HueSaturationValue"}}},
          {"HsvToRgbRgb",
           {{"HsvToRgb", "HsvToRgb"}, {"RgbToYCbCr", "RgbToYCbCr"}, {"ConvertImageOutput", "ImageDataConversion"}}}},
         // Only the chroma passes the chroma stages: the luma goes from the split straight to the join.
         {{"Input", "TemporalFrameHandler"},
          {"TemporalFrameHandler", "ConvertInput"},
          {"ConvertInput", "InverseGamma"},
          {"InverseGamma", "TemporalNoiseFilter"},
          {"TemporalNoiseFilter", "SpatialNoiseFilter"},
          {"SpatialNoiseFilter", "GammaRgbToYuv"},
          {"GammaRgbToYuv", "ChromaSubsample", "UV", "UV"},
          {"ChromaSubsample", "ChromaNoiseFilter"},
          {"ChromaNoiseFilter", "YuvToRgbHsvRgb", "UV", "UV"},
          {"GammaRgbToYuv", "YuvToRgbHsvRgb", "Y", "Y"},
          {"YuvToRgbHsvRgb", "Sharpen"},
          {"Sharpen", "HsvToRgbRgb"},
          {"HsvToRgbRgb", "Dewarp"},
          {"Dewarp", "Scaler"},
          {"Scaler", "ConvertOutput"},
          {"ConvertOutput", "Output"}},
         {{"TemporalFrameHandler", true},
          {"ConvertInput", true},
          {"InverseGamma", true},
          {"TemporalNoiseFilter", true},
          {"SpatialNoiseFilter", true},
          {"Gamma", true},
          {"ChromaSubsample", true},
          {"ChromaNoiseFilter", true},
          {"Sharpen", true},
          {"Scaler", true},
          {"ConvertOutput", true},
          {"RgbToYCbCr", false},
          {"Dewarp", false}},
         {"InverseGamma", "GammaRgbToYuv", "YuvToRgbHsvRgb", "HsvToRgbRgb"}},
        {"PostStitch",
         [] { return std::make_shared<PipeConfigurerFactory_PostStitch>(); },
         {{"ConvertInput", "DataConversion"},
          {"RgbToHsv", "RgbToHsv"},
          {"Sharpen", "Sharpen"},
          {"HsvToRgb", "HsvToRgb"},
          {"ConvertOutput", "DataConversion"}},
         {},
         {{"Input", "ConvertInput"},
          {"ConvertInput", "RgbToHsv"},
          {"RgbToHsv", "Sharpen"},
          {"Sharpen", "HsvToRgb"},
          {"HsvToRgb", "ConvertOutput"},
          {"ConvertOutput", "Output"}},
         {{"ConvertInput", true}, {"Sharpen", true}, {"ConvertOutput", true}},
         {"RgbToHsv", "HsvToRgb"}},
    };
    return all;
}

using BayerAndRgbConfigurer = ModeTest<Mode>;

TEST_P(BayerAndRgbConfigurer, FactoryNamesTheConfigurerAndLeavesThePipeUnbuilt)
{
    const std::shared_ptr<PipeConfigurer> fresh = GetParam().factory()->create(&handle());
    // An ASSERT inside a helper ends only that helper, so this wrapper is what stops the test when
    // the helper fails fatally.
    ASSERT_NO_FATAL_FAILURE(expectUnbuilt(fresh, GetParam().name));
    // The factory hands out the interface, while the next helper needs the base class. The cast
    // gives null for an object of another kind, hence the assertion before it is dereferenced.
    auto orphan = std::dynamic_pointer_cast<PipeConfigurerBase>(fresh);
    ASSERT_TRUE(orphan);
    expectNoPipeWithoutAHandle(*orphan);
    // The handle finds the mode under its registered name.
    EXPECT_EQ(handle().createPipeConfigurer(GetParam().name)->getName(), GetParam().name);
}

TEST_P(BayerAndRgbConfigurer, AlgorithmMapHoldsEveryStageAndEveryMemberUnderItsType)
{
    const Mode& mode = GetParam();
    // Stages and members go into one flat map, because the configurer keeps them that way.
    // RawToBayer gives 8 + 2 = 10 entries and RgbToRgb 14 + 8 = 22. Whole maps are compared, so an
    // algorithm too many fails just as a missing one does.
    std::map<std::string, std::string> expected;
    for (const Stage& stage : mode.stages) {
        expected[stage.instanceName] = stage.typeName;
    }
    for (const auto& entry : mode.combined) {
        for (const Stage& member : entry.second) {
            expected[member.instanceName] = member.typeName;
        }
    }
    EXPECT_EQ(algorithmTypes(*made()), expected);
    expectOneSourceAndOneSink(*made());
}

TEST_P(BayerAndRgbConfigurer, PipeHoldsTheStagesInOrderWithExactlyTheChainsConnections)
{
    const Mode& mode = GetParam();
    const std::shared_ptr<Pipe> pipe = made()->getPipe();
    ASSERT_TRUE(pipe);
    // Input is no stage, but the first link starts there, so it has to be among the sources
    // searched for links. The order check below skips it by starting at begin() + 1.
    std::vector<std::string> sources = {"Input"};
    for (const Stage& stage : mode.stages) {
        sources.push_back(stage.instanceName);
    }
    EXPECT_EQ(instanceOrder(*pipe), std::vector<std::string>(sources.begin() + 1, sources.end()));

    // Stage-level links are matched by their ends, pin-level ones by their pins too; each of the
    // pipe's connections answers exactly one expected link.
    ASSERT_TRUE(pipe->getSink("Output"));
    // A working list: matched links are taken out of it, and what is left at the end was not
    // expected.
    std::vector<Link> actual = linksOf(*pipe, sources, "Output");
    for (const Link& want : mode.links) {
        // An expected link without an output pin is matched by its two ends alone. A row should
        // therefore not list a link with pins and one without between the same two stages, as the
        // one without could take the other's match.
        const auto hit = std::find_if(actual.begin(), actual.end(), [&](const Link& link) {
            return link.from == want.from && link.to == want.to &&
                   (want.outputPin.empty() || (link.outputPin == want.outputPin && link.inputPin == want.inputPin));
        });
        if (hit == actual.end()) {
            // Records the failure and goes on, so that one run reports all the differences of a
            // chain and not just the first.
            ADD_FAILURE() << "missing " << want.from << " " << want.outputPin << " -> " << want.to << " "
                          << want.inputPin;
            continue;
        }
        // Erasing lets a connection answer one expected link only; a connection made twice leaves
        // its second copy behind and is reported below.
        actual.erase(hit);
    }
    for (const Link& extra : actual) {
        ADD_FAILURE() << "unexpected " << extra.from << " " << extra.outputPin << " -> " << extra.to << " "
                      << extra.inputPin;
    }
}

// A mode with no combined stages, such as PostStitch, passes here without a check, as the loop has
// nothing to visit.
TEST_P(BayerAndRgbConfigurer, CombinedStagesChainTheirMembersAndTheFirstHasNoFeed)
{
    for (const auto& entry : GetParam().combined) {
        SCOPED_TRACE(entry.first);
        const std::shared_ptr<Algorithm> fused = made()->getAlgorithms()->at(entry.first);
        std::vector<std::string> names;
        for (const Stage& member : entry.second) {
            names.push_back(member.instanceName);
        }
        EXPECT_EQ(instanceOrder(*fused), names);
        // The members are those of the built-in table's chain, so the stage finds its kernel.
        const BuiltInChain& chain = PipeChainBuilder::builtInChain(entry.first);
        // Fatal on purpose: the loop below indexes both lists with one counter and would read past
        // the shorter one if the sizes differed.
        ASSERT_EQ(chain.members.size(), entry.second.size());
        for (size_t i = 0; i < chain.members.size(); ++i) {
            EXPECT_EQ(chain.members[i].instanceName, entry.second[i].instanceName);
            EXPECT_EQ(chain.members[i].typeName, entry.second[i].typeName);
        }
        // Collects the receiving end of each internal link. Names can repeat, since two members
        // may be joined by more than one pin.
        std::multiset<std::string> targets;
        for (const Link& link : linksOf(*fused, names)) {
            targets.insert(link.to);
            const auto from = std::find(names.begin(), names.end(), link.from);
            const auto to = std::find(names.begin(), names.end(), link.to);
            // A link may lead only to the very next member. In YuvToRgbHsvRgb, RgbToHsv at 1 to
            // HueSaturationValue at 2 gives 1; a link from YuvToRgb at 0 straight to position 2
            // would give 2, and a backward one a negative number.
            EXPECT_EQ(std::distance(from, to), 1) << link.from << " -> " << link.to;
        }
        // The first member must take its input from outside the fused stage, so no internal link
        // may end there.
        EXPECT_EQ(targets.count(names.front()), 0u);
        for (size_t i = 1; i < names.size(); ++i) {
            // At least one and not exactly one, because a pair joined by several pins counts once
            // per link.
            EXPECT_GE(targets.count(names[i]), 1u) << names[i];
        }
    }
}

TEST_P(BayerAndRgbConfigurer, KernelsGeneratedHereAreTheBuiltInBlocksByteForByte)
{
    // Stops at the first stage whose kernel differs, so later names in the list are not compared
    // in that run.
    for (const std::string& name : GetParam().builtInKernels) {
        ASSERT_NO_FATAL_FAILURE(expectBuiltInBlock(*made(), name));
    }
}

TEST_P(BayerAndRgbConfigurer, DefaultSettingsSwitchOnlyTheListedInstances)
{
    const Mode& mode = GetParam();
    // A ticket made without a source carries the default settings, which is the state the table's
    // true and false values describe.
    const std::shared_ptr<ImageSettings> settings = made()->createTicket(nullptr)->getSettings();
    ASSERT_TRUE(settings);
    // The names of all algorithms are passed next to the switchable ones, so that an instance
    // absent from the row can be checked too.
    expectDefaultSwitches(*made(), settings, algorithmNames(*made()), mode.switchable);
    expectSwitchesTurnForOneFrame(*made(), settings, mode.switchable);
    // No row has an instance called Levels, so asking for it must throw with the name in the
    // message, not quietly answer false.
    EXPECT_TRUE(failsWith<Exceptions::NotFound>([&] { made()->isAlgorithmEnabled(settings, "Levels"); },
                                                "Algorithm Levels not found from pipe"));
}

// Three rows and six parameterised tests give 18 cases. They are numbered by row, as no name
// generator is given.
INSTANTIATE_TEST_SUITE_P(BayerAndRgbModes, BayerAndRgbConfigurer, ::testing::ValuesIn(modes()));

// The modes without a rule of their own hand the adapter's settings on untouched, whatever a
// frame switched.
TEST(BayerAndRgbConfigurers, ModesWithoutARuleLeaveTheTicketAsTheAdapterLeftIt)
{
    // RgbToRgb is left out because its adjustSettings() applies the shared full-quality rule,
    // which has its own test below.
    for (const std::string name : {"RawToBayer", "PostStitch"}) {
        SCOPED_TRACE(name);
        const std::shared_ptr<Ticket> ticket = configurer(name)->createTicket(nullptr);
        const std::shared_ptr<ImageSettings> settings = ticket->getSettings();
        // Both conversions start switched on in these modes, so turning them off moves the ticket
        // away from its defaults; a hook that restored defaults would then be noticed.
        configurer(name)->setAlgorithmEnabled(settings, "ConvertOutput", false);
        configurer(name)->setAlgorithmEnabled(settings, "ConvertInput", false);
        expectAdjustLeavesTheTicket(*configurer(name), ticket);
    }
}

TEST(BayerAndRgbConfigurers, RgbToRgbSubsamplesTheChromaOnlyWhenItIsAlsoDenoised)
{
    struct Case
    {
        bool chromaNoiseFilter;
        bool chromaSubsampleBefore;
        // The expected result is the logical AND of the two states above: filter on and
        // subsampling off stays off, filter off and subsampling on turns off.
        bool chromaSubsampleAfter;
    };
    // The rule switches the subsampling off, never on.
    const Case cases[] = {{false, true, false}, {false, false, false}, {true, true, true}, {true, false, false}};
    const std::shared_ptr<PipeConfigurerBase> rgb = configurer("RgbToRgb");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("ChromaNoiseFilter ") + (c.chromaNoiseFilter ? "on" : "off") + ", ChromaSubsample " +
                     (c.chromaSubsampleBefore ? "on" : "off"));
        // A new ticket for each case keeps the switches of one case out of the next, although the
        // configurer itself is shared.
        const std::shared_ptr<Ticket> ticket = rgb->createTicket(nullptr);
        const std::shared_ptr<ImageSettings> settings = ticket->getSettings();
        rgb->setAlgorithmEnabled(settings, "ChromaNoiseFilter", c.chromaNoiseFilter);
        rgb->setAlgorithmEnabled(settings, "ChromaSubsample", c.chromaSubsampleBefore);
        rgb->adjustSettings(ticket);
        EXPECT_EQ(rgb->isAlgorithmEnabled(settings, "ChromaSubsample"), c.chromaSubsampleAfter);
        // The rule may read the noise filter's switch but must not change it.
        EXPECT_EQ(rgb->isAlgorithmEnabled(settings, "ChromaNoiseFilter"), c.chromaNoiseFilter);
    }
    // With the defaults every algorithm exports, both stay on.
    const std::shared_ptr<Ticket> ticket = rgb->createTicket(nullptr);
    rgb->adjustSettings(ticket);
    // Guards against a rule that turns the subsampling off regardless: both switches start on in
    // the default settings, so it must survive.
    EXPECT_TRUE(rgb->isAlgorithmEnabled(ticket->getSettings(), "ChromaSubsample"));
}

TEST(BayerAndRgbConfigurers, RgbToRgbKeepsItsTwoToneCurvesApart)
{
    const std::shared_ptr<PipeConfigurerBase> rgb = configurer("RgbToRgb");
    const std::shared_ptr<Algorithm> inverse = rgb->getAlgorithms()->at("InverseGamma");
    const std::shared_ptr<Algorithm> forward = rgb->getAlgorithms()->at("Gamma");
    // Both instances have the type Gamma, so only the instance name keeps them apart; if one
    // object served both names, both curves would share their state.
    EXPECT_NE(inverse, forward);
    EXPECT_EQ(inverse->getTypeName(), "Gamma");
    EXPECT_EQ(forward->getTypeName(), "Gamma");
    // The inverse curve runs alone in the pipe, the forward one inside the fused split.
    EXPECT_EQ(rgb->getPipe()->getAlgorithm("InverseGamma"), inverse);
    // Looked up through the fused stage, since the forward curve is a member there and not a stage
    // of the pipe.
    EXPECT_EQ(rgb->getAlgorithms()->at("GammaRgbToYuv")->getAlgorithm("Gamma"), forward);
    // The kernel bears the instance name and not the type name, which sets it apart from a kernel
    // named after the type.
    EXPECT_EQ(std::dynamic_pointer_cast<KernelAlgorithm>(inverse)->getKernel()->getName(true), "InverseGamma");

    // Each has its own settings pool: switching one leaves the other as it was.
    const std::shared_ptr<ImageSettings> settings = rgb->createTicket(nullptr)->getSettings();
    EXPECT_NE(settings->getAlgorithmSettings("InverseGamma"), settings->getAlgorithmSettings("Gamma"));
    // Runs in both directions, since a link between the two switches could work one way only.
    for (const auto& names : {std::make_pair("InverseGamma", "Gamma"), std::make_pair("Gamma", "InverseGamma")}) {
        SCOPED_TRACE(names.first);
        // Needs a new ticket on each pass: with a shared one, InverseGamma would still be off from
        // the first pass when the second expects it on.
        const std::shared_ptr<ImageSettings> frame = rgb->createTicket(nullptr)->getSettings();
        rgb->disableAlgorithm(frame, names.first);
        EXPECT_FALSE(rgb->isAlgorithmEnabled(frame, names.first));
        EXPECT_TRUE(rgb->isAlgorithmEnabled(frame, names.second));
    }
}

} // namespace
