#include "PipeConfigurer_DataConversion.h"
#include "PipeConfigurer_DepthToYCbCr.h"
#include "PipeConfigurer_SolidColor.h"
#include "PipeConfigurer_Yuv420Subsample.h"

#include "Algorithm.h"
#include "BuiltInKernelSource.h"
#include "Exception.h"
#include "FailsWith.h"
#include "Handle.h"
#include "ImageSettings.h"
#include "ItemFactory.h"
#include "ItemFactory_Default.h"
#include "KernelAlgorithm.h"
#include "KernelImpl.h"
#include "Pipe.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace IxaIsp;
using IxaIspTest::failsWith;

namespace {

struct Stage
{
    std::string instanceName;
    std::string typeName;
};

// One short mode: its stages in chain order, which of them a frame may switch and how they start,
// and the per-pixel stages that run alone as the built-in kernel named after them.
struct UtilityMode
{
    std::string name;
    std::function<std::shared_ptr<PipeConfigurerFactory>()> factory;
    std::vector<Stage> stages;
    std::map<std::string, bool> switchable;
    std::vector<std::string> loneKernels;
};

std::ostream& operator<<(std::ostream& stream, const UtilityMode& mode)
{
    return stream << mode.name;
}

const std::vector<UtilityMode>& utilityModes()
{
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

// One default handle for the whole test program: its OpenCL context is never opened, so the
// lone stages' kernels are generated and filed as sources, as when the built-in text was made.
Handle& handle()
{
    static std::shared_ptr<Handle> shared = createHandle(createDefaultFactory());
    return *shared;
}

std::shared_ptr<PipeConfigurerBase> configurer(const std::string& name)
{
    static std::map<std::string, std::shared_ptr<PipeConfigurerBase>> made;
    auto& entry = made[name];
    if (!entry) {
        entry = std::dynamic_pointer_cast<PipeConfigurerBase>(handle().createPipeConfigurer(name));
    }
    return entry;
}

class UtilityConfigurer : public ::testing::TestWithParam<UtilityMode>
{
protected:
    std::shared_ptr<PipeConfigurerBase> made() const { return configurer(GetParam().name); }
};

TEST_P(UtilityConfigurer, FactoryNamesTheConfigurerAndLeavesThePipeUnbuilt)
{
    const std::shared_ptr<PipeConfigurer> fresh = GetParam().factory()->create(&handle());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->getName(), GetParam().name);
    EXPECT_FALSE(fresh->getPipe());
    EXPECT_TRUE(fresh->getAlgorithms()->empty());
    auto orphan = std::dynamic_pointer_cast<PipeConfigurerBase>(fresh);
    ASSERT_TRUE(orphan);
    orphan->setHandle(nullptr);
    EXPECT_TRUE(failsWith<Exceptions::InvalidState>([&] { orphan->createPipe(); }, "Handle not set"));
    // configure() before the pipe exists fails rather than building into nothing.
    EXPECT_TRUE(failsWith<Exceptions::InvalidState>([&] { orphan->configure(); }, "Pipe not created"));
}

TEST_P(UtilityConfigurer, AlgorithmMapHoldsExactlyTheChainsStagesUnderTheirTypes)
{
    std::map<std::string, std::string> expected;
    for (const Stage& stage : GetParam().stages) {
        expected[stage.instanceName] = stage.typeName;
    }
    std::map<std::string, std::string> found;
    for (const auto& entry : *made()->getAlgorithms()) {
        EXPECT_EQ(entry.second->getInstanceName(), entry.first);
        found[entry.first] = entry.second->getTypeName();
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(made()->getSources()->count("Input"), 1u);
    EXPECT_EQ(made()->getSinks()->count("Output"), 1u);
}

TEST_P(UtilityConfigurer, StagesAreConnectedInChainOrderFromInputToOutput)
{
    const std::shared_ptr<Pipe> pipe = made()->getPipe();
    ASSERT_TRUE(pipe);
    std::vector<std::string> order;
    for (const auto& entry : *pipe->getAlgorithms()) {
        order.push_back(entry.second);
    }
    std::vector<std::string> chain;
    for (const Stage& stage : GetParam().stages) {
        chain.push_back(stage.instanceName);
    }
    EXPECT_EQ(order, chain);

    // Input feeds one stage, each stage the next, the last one the sink; nothing branches, and no
    // stage feeds the first.
    std::string outputPin;
    std::string inputPin;
    EXPECT_EQ(pipe->getConnectionCount("Input"), 1u);
    std::multiset<std::string> targets;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        ASSERT_EQ(pipe->getConnectionCount(chain[i]), 1u) << chain[i];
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
    for (const Stage& stage : mode.stages) {
        const auto found = mode.switchable.find(stage.instanceName);
        EXPECT_EQ(made()->isAlgorithmEnabled(settings, stage.instanceName),
                  found == mode.switchable.end() || found->second)
            << stage.instanceName;
        if (found == mode.switchable.end()) {
            EXPECT_TRUE(failsWith<Exceptions::NotSupported>(
                [&] { made()->setAlgorithmEnabled(settings, stage.instanceName, false); },
                "Algorithm " + stage.instanceName + " cannot be disabled"))
                << stage.instanceName;
        }
    }
    // Each switch turns for this frame only, both ways.
    for (const auto& entry : mode.switchable) {
        made()->setAlgorithmEnabled(settings, entry.first, !entry.second);
        EXPECT_EQ(made()->isAlgorithmEnabled(settings, entry.first), !entry.second) << entry.first;
        EXPECT_EQ(made()->isAlgorithmEnabled(made()->createTicket(nullptr)->getSettings(), entry.first), entry.second)
            << entry.first;
    }
    // A stage of another mode is not in this pipe.
    EXPECT_TRUE(failsWith<Exceptions::NotFound>([&] { made()->isAlgorithmEnabled(settings, "Scaler"); },
                                                "Algorithm Scaler not found from pipe"));
}

TEST_P(UtilityConfigurer, LoneKernelStagesRunTheBuiltInKernelNamedAfterThem)
{
    const std::string text(builtInKernelSource().text);
    for (const std::string& name : GetParam().loneKernels) {
        auto stage = std::dynamic_pointer_cast<KernelAlgorithm>(made()->getAlgorithms()->at(name));
        ASSERT_TRUE(stage) << name;
        ASSERT_EQ(stage->getKernel()->getName(true), name);
        const std::string generated = stage->getKernel()->getSource("OpenCl");
        ASSERT_FALSE(generated.empty()) << name;
        const size_t at = text.find("\n\n" + generated + "\n");
        ASSERT_NE(at, std::string::npos) << generated.substr(0, 400);
        EXPECT_EQ(text.find("\n\n" + generated + "\n", at + 1), std::string::npos) << name;
    }
}

TEST_P(UtilityConfigurer, AdjustSettingsLeavesTheTicketAsTheAdapterLeftIt)
{
    const std::shared_ptr<Ticket> ticket = made()->createTicket(nullptr);
    const std::shared_ptr<ImageSettings> settings = ticket->getSettings();
    const std::string last = GetParam().stages.back().instanceName;
    made()->setAlgorithmEnabled(settings, last, false);
    std::ostringstream before;
    settings->exportJson(Format(), 0, before);
    made()->adjustSettings(ticket);
    std::ostringstream after;
    ticket->getSettings()->exportJson(Format(), 0, after);
    EXPECT_EQ(ticket->getSettings(), settings);
    EXPECT_EQ(after.str(), before.str());
}

INSTANTIATE_TEST_SUITE_P(UtilityModes, UtilityConfigurer, ::testing::ValuesIn(utilityModes()));

TEST(UtilityConfigurers, OneNameInTwoRegistriesYieldsTheConfigurerOrTheAlgorithm)
{
    for (const std::string name : {"SolidColor", "DepthToYCbCr", "DataConversion"}) {
        const std::shared_ptr<PipeConfigurer> asConfigurer = handle().createPipeConfigurer(name);
        ASSERT_TRUE(asConfigurer) << name;
        EXPECT_EQ(asConfigurer->getName(), name);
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
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const UtilityMode& mode : utilityModes()) {
        EXPECT_EQ(std::count(names.begin(), names.end(), mode.name), 1) << mode.name;
    }
}

} // namespace
