/*
 * Checks four short pipe configurers against a table that gives each one's name, factory, stage
 * chain, switchable stages and stand-alone kernels. The parameterised tests run once per table row
 * and take what they expect from that row, so a change to a configurer's chain has to be matched
 * in the table. Two plain tests then look at the registries: one name may yield a configurer or an
 * algorithm, and the default factory lists every mode once.
 */
#include "PipeConfigurer_DataConversion.h"
#include "PipeConfigurer_DepthToYCbCr.h"
#include "PipeConfigurer_SolidColor.h"
#include "PipeConfigurer_Yuv420Subsample.h"

#include "ConfigurerTestSupport.h"
#include "ItemFactory.h"
#include "Pipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace IxaIsp;
using IxaIspTest::failsWith;
using namespace ConfigurerTest;

namespace {

// One short mode: its stages in chain order, which of them a frame may switch and how they start,
// and the per-pixel stages that run alone as the built-in kernel named after them.
struct UtilityMode
{
    // Doubles as the name the configurer must report and the one the default factory must list.
    std::string name;
    std::function<std::shared_ptr<PipeConfigurerFactory>()> factory;
    // Order counts here: the chain test links neighbours in this order, and the last entry is
    // taken with back(), so the list must not be empty.
    std::vector<Stage> stages;
    // Keyed by instance name, not type. A stage missing from the map, such as ConvertImageOutput
    // in SolidColor, is one that a frame may not switch.
    std::map<std::string, bool> switchable;
    std::vector<std::string> loneKernels;
};

// GoogleTest prints parameters through this operator; without it a failing case would show the raw
// bytes of the struct instead of the mode's name.
std::ostream& operator<<(std::ostream& stream, const UtilityMode& mode)
{
    return stream << mode.name;
}

const std::vector<UtilityMode>& utilityModes()
{
    // Built on first call, so test registration during static initialisation can use it whatever
    // the order of other globals. In a stage the instance name comes first and the type second:
    // DataConversion runs two stages of one type, kept apart only by the names ConvertInput and
    // ConvertOutput.
    static const std::vector<UtilityMode> modes = {
        {"SolidColor",
         [] { return std::make_shared<PipeConfigurerFactory_SolidColor>(); },
         {{"TemporalFrameHandler", "TemporalFrameHandler"},
          {"SolidColor", "SolidColor"},
          {"RgbToYCbCr", "RgbToYCbCr"},
          {"ConvertImageOutput", "ImageDataConversion"},
          {"ConvertOutput", "DataConversion"}},
         {{"TemporalFrameHandler", true}, {"SolidColor", true}, {"ConvertOutput", true}, {"RgbToYCbCr", false}},
         {"RgbToYCbCr", "ConvertImageOutput"}},
        {"Yuv420Subsample",
         [] { return std::make_shared<PipeConfigurerFactory_Yuv420Subsample>(); },
         {{"TemporalFrameHandler", "TemporalFrameHandler"}, {"Subsample", "Subsample"}},
         {{"TemporalFrameHandler", true}, {"Subsample", true}},
         {}},
        {"DepthToYCbCr",
         [] { return std::make_shared<PipeConfigurerFactory_DepthToYCbCr>(); },
         {{"ConvertInput", "DataConversion"}, {"DepthToYCbCr", "DepthToYCbCr"}, {"ConvertOutput", "DataConversion"}},
         {{"ConvertInput", true}, {"ConvertOutput", true}, {"DepthToYCbCr", false}},
         {"DepthToYCbCr"}},
        {"DataConversion",
         [] { return std::make_shared<PipeConfigurerFactory_DataConversion>(); },
         {{"ConvertInput", "DataConversion"}, {"ConvertOutput", "DataConversion"}},
         {{"ConvertInput", true}, {"ConvertOutput", true}},
         {}},
    };
    return modes;
}

using UtilityConfigurer = ModeTest<UtilityMode>;

TEST_P(UtilityConfigurer, FactoryNamesTheConfigurerAndLeavesThePipeUnbuilt)
{
    const std::shared_ptr<PipeConfigurer> fresh = GetParam().factory()->create(&handle());
    // A fatal assertion inside a helper leaves only the helper; this wrapper ends the test as
    // well, so the steps below never work on a configurer that failed here.
    ASSERT_NO_FATAL_FAILURE(expectUnbuilt(fresh, GetParam().name));
    auto orphan = std::dynamic_pointer_cast<PipeConfigurerBase>(fresh);
    ASSERT_TRUE(orphan);
    expectNoPipeWithoutAHandle(*orphan);
    // configure() before the pipe exists fails rather than building into nothing.
    EXPECT_TRUE(failsWith<Exceptions::InvalidState>([&] { orphan->configure(); }, "Pipe not created"));
}

TEST_P(UtilityConfigurer, AlgorithmMapHoldsExactlyTheChainsStagesUnderTheirTypes)
{
    std::map<std::string, std::string> expected;
    for (const Stage& stage : GetParam().stages) {
        // Keyed by instance, so a repeated type keeps its own entries: DepthToYCbCr expects
        // ConvertInput and ConvertOutput both mapped to DataConversion, plus DepthToYCbCr mapped
        // to itself. The map loses the chain order, which the next test covers.
        expected[stage.instanceName] = stage.typeName;
    }
    EXPECT_EQ(algorithmTypes(*made()), expected);
    EXPECT_EQ(made()->getSources()->count("Input"), 1u);
    EXPECT_EQ(made()->getSinks()->count("Output"), 1u);
}

TEST_P(UtilityConfigurer, StagesAreConnectedInChainOrderFromInputToOutput)
{
    const std::shared_ptr<Pipe> pipe = made()->getPipe();
    ASSERT_TRUE(pipe);
    std::vector<std::string> chain;
    for (const Stage& stage : GetParam().stages) {
        chain.push_back(stage.instanceName);
    }
    EXPECT_EQ(instanceOrder(*pipe), chain);

    // Input feeds one stage, each stage the next, the last one the sink; nothing branches, and no
    // stage feeds the first.
    std::string outputPin;
    std::string inputPin;
    EXPECT_EQ(pipe->getConnectionCount("Input"), 1u);
    std::multiset<std::string> targets;
    // Writing i + 1 on the left avoids the wrap-around that size() - 1 would give on an empty
    // chain. With the three stages of DepthToYCbCr, i takes 0 and 1 and checks ConvertInput to
    // DepthToYCbCr, then DepthToYCbCr to ConvertOutput.
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        ASSERT_EQ(pipe->getConnectionCount(chain[i]), 1u) << chain[i];
        // Index 0 is the sole link, as the count above has just proved. The call needs both pin
        // strings as output arguments, but their values are not compared.
        const std::shared_ptr<Algorithm> next = pipe->getConnection(chain[i], 0, outputPin, inputPin);
        ASSERT_TRUE(next) << chain[i];
        EXPECT_EQ(next->getInstanceName(), chain[i + 1]) << chain[i];
        targets.insert(next->getInstanceName());
    }
    EXPECT_EQ(pipe->getConnectionCount(chain.back()), 1u);
    EXPECT_EQ(targets.count(chain.front()), 0u);
}

TEST_P(UtilityConfigurer, DefaultSettingsSwitchOnlyTheListedInstances)
{
    const UtilityMode& mode = GetParam();
    const std::shared_ptr<ImageSettings> settings = made()->createTicket(nullptr)->getSettings();
    ASSERT_TRUE(settings);
    std::vector<std::string> names;
    for (const Stage& stage : mode.stages) {
        names.push_back(stage.instanceName);
    }
    // The full list of names goes along with the map so that stages absent from the map are
    // covered too.
    expectDefaultSwitches(*made(), settings, names, mode.switchable);
    expectSwitchesTurnForOneFrame(*made(), settings, mode.switchable);
    // A stage of another mode is not in this pipe.
    EXPECT_TRUE(failsWith<Exceptions::NotFound>([&] { made()->isAlgorithmEnabled(settings, "Scaler"); },
                                                "Algorithm Scaler not found from pipe"));
}

TEST_P(UtilityConfigurer, LoneKernelStagesRunTheBuiltInKernelNamedAfterThem)
{
    // Modes with an empty list, Yuv420Subsample and DataConversion, pass through without a check.
    for (const std::string& name : GetParam().loneKernels) {
        ASSERT_NO_FATAL_FAILURE(expectBuiltInBlock(*made(), name));
    }
}

TEST_P(UtilityConfigurer, AdjustSettingsLeavesTheTicketAsTheAdapterLeftIt)
{
    const std::shared_ptr<Ticket> ticket = made()->createTicket(nullptr);
    const std::shared_ptr<ImageSettings> settings = ticket->getSettings();
    const std::string last = GetParam().stages.back().instanceName;
    // In all four rows the last stage starts enabled, so switching it off gives the ticket a value
    // that differs from the default; an adjust step that restored defaults would be noticed.
    made()->setAlgorithmEnabled(settings, last, false);
    expectAdjustLeavesTheTicket(*made(), ticket);
}

// Four rows times six parameterised tests give 24 cases. No name generator is passed, so cases end
// in the row's index: /0 is SolidColor and /3 is DataConversion.
INSTANTIATE_TEST_SUITE_P(UtilityModes, UtilityConfigurer, ::testing::ValuesIn(utilityModes()));

TEST(UtilityConfigurers, OneNameInTwoRegistriesYieldsTheConfigurerOrTheAlgorithm)
{
    // Yuv420Subsample is left out because only its configurer has that name; the stage inside it
    // is of type Subsample, and the check after the loop relies on this.
    for (const std::string name : {"SolidColor", "DepthToYCbCr", "DataConversion"}) {
        const std::shared_ptr<PipeConfigurer> asConfigurer = handle().createPipeConfigurer(name);
        ASSERT_TRUE(asConfigurer) << name;
        EXPECT_EQ(asConfigurer->getName(), name);
        // A configurer obtained through the handle already has its pipe, unlike one taken straight
        // from its factory in the first test.
        EXPECT_TRUE(asConfigurer->getPipe()) << name;
        const std::shared_ptr<Algorithm> asAlgorithm = handle().createAlgorithm(name);
        ASSERT_TRUE(asAlgorithm) << name;
        EXPECT_EQ(asAlgorithm->getTypeName(), name);
        EXPECT_FALSE(std::dynamic_pointer_cast<PipeConfigurer>(asAlgorithm)) << name;
    }
    EXPECT_TRUE(failsWith<Exceptions::NotFound>([&] { handle().createAlgorithm("Yuv420Subsample"); },
                                                "Algorithm Yuv420Subsample not found"));
}

TEST(UtilityConfigurers, DefaultFactoryListsTheModesInByteOrder)
{
    const std::shared_ptr<ItemFactory> factory = createDefaultFactory();
    const std::shared_ptr<Handle> own = createHandle(factory);
    const NameList names = *factory->getPipeConfigurerNames();
    // Strings compare byte by byte, so upper-case letters sort ahead of lower-case ones. Sorting
    // alone would let duplicates through, hence the count of exactly one below.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const UtilityMode& mode : utilityModes()) {
        EXPECT_EQ(std::count(names.begin(), names.end(), mode.name), 1) << mode.name;
    }
}

} // namespace
