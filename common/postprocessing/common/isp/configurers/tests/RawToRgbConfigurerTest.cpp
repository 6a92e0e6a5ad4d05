/*
 * Checks the RawToRgb configurer against hand-written lists of its stages, combined members, links
 * and switches, and then the rule that turns chroma subsampling off when the chroma noise filter
 * is off. The structure tests only read the configurer made once for the program and compare it
 * with the lists and with the built-in chain table. The rule is tried through adjustSettings on
 * hand-made tickets, directly on chains that lack a stage it needs, and at the end through
 * createTicket with an adapter in place. Settings are cloned or made afresh before they are
 * changed, so the tests do not depend on their order.
 */
#include "FullQualityAdjustSettings.h"
#include "PipeChainBuilder.h"
#include "PipeConfigurer_RawToRgb.h"

#include "Adapter.h"
#include "BuiltInChains.h"
#include "ConfigurerTestSupport.h"
#include "Pipe.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace IxaIsp;
using IxaIspTest::failsWith;
using namespace ConfigurerTest;

namespace {

// The configurer shared by the whole program: a change to its handle or adapter would reach the
// other tests, so tests alter only the settings of their own tickets.
std::shared_ptr<PipeConfigurerBase> rawToRgb()
{
    return configurer("RawToRgb");
}

// The pipe's stages in chain order with their types; the combined stages with their members.
const std::vector<std::pair<std::string, std::string>>& pipeStages()
{
    // Instance name first, then type. Instance names must be unique because they key the algorithm
    // map, while types repeat: CombinedAlgorithm stands here four times and DataConversion twice.
    // The list gives the order in which stages are added, which is not the data path everywhere,
    // since luma skips the two chroma stages.
    static const std::vector<std::pair<std::string, std::string>> stages = {
        {"TemporalFrameHandler", "TemporalFrameHandler"},
        {"DeadPixelRemoval", "DeadPixelRemoval"},
        {"ConvertInput", "DataConversion"},
        {"TemporalNoiseFilter", "TemporalNoiseFilter"},
        {"InvEncodingFpnLevels", "CombinedAlgorithm"},
        {"SpatialNoiseFilter", "SpatialNoiseFilter"},
        {"GainMap", "GainMap"},
        {"SeparateComponents", "SeparateComponents"},
        {"Cfai", "Cfai"},
        {"CcmGammaRgbToYuv", "CombinedAlgorithm"},
        {"ChromaSubsample", "ChromaSubsample"},
        {"ChromaNoiseFilter", "ChromaNoiseFilter"},
        {"YuvToRgbHsv", "CombinedAlgorithm"},
        {"Sharpen", "Sharpen"},
        {"HsvToRgbMask", "CombinedAlgorithm"},
        {"Dewarp", "Dewarp"},
        {"Scaler", "Scaler"},
        {"ConvertOutput", "DataConversion"},
    };
    return stages;
}

struct CombinedStage
{
    // Both the stage's key in the configurer's map and its chain's key in the built-in table.
    std::string name;
    std::vector<std::pair<std::string, std::string>> members; // instance name, type name
};

const std::vector<CombinedStage>& combinedStages()
{
    // Members are listed in the order they run. Their names share one map with the pipe's stages,
    // so none may repeat a stage name. ConvertImageOutput is the only member whose type differs
    // from its instance name.
    static const std::vector<CombinedStage> stages = {
        {"InvEncodingFpnLevels",
         {{"InverseEncodingMapping", "InverseEncodingMapping"},
          {"FixedPatternNoise", "FixedPatternNoise"},
          {"Levels", "Levels"}}},
        {"CcmGammaRgbToYuv", {{"ColorMatrix", "ColorMatrix"}, {"Gamma", "Gamma"}, {"RgbToYuv", "RgbToYuv"}}},
        {"YuvToRgbHsv",
         {{"YuvToRgb", "YuvToRgb"}, {"RgbToHsv", "RgbToHsv"}, {"HueSaturationValue", "HueSaturationValue"}}},
        {"HsvToRgbMask",
         {{"HsvToRgb", "HsvToRgb"},
          {"Mask", "Mask"},
          {"RgbToYCbCr", "RgbToYCbCr"},
          {"ConvertImageOutput", "ImageDataConversion"}}},
    };
    return stages;
}

using Edge = std::tuple<std::string, std::string, std::string, std::string>; // from, output pin, to, input pin

// Every link of the pipe, from the source and from each stage.
std::set<Edge> pipeEdges(Pipe& pipe)
{
    // The source is not a stage, so its link would be missed if only the stages were walked.
    std::vector<std::string> from = {"Input"};
    for (const auto& stage : pipeStages()) {
        from.push_back(stage.first);
    }
    std::set<Edge> edges;
    for (const Link& link : linksOf(pipe, from, "Output")) {
        // A set would silently swallow a link that exists twice; the result of emplace reports it.
        EXPECT_TRUE(edges.emplace(link.from, link.outputPin, link.to, link.inputPin).second)
            << link.from << " " << link.to;
    }
    return edges;
}

TEST(RawToRgbConfigurer, FactoryNamesTheConfigurerAndTheHandleBuildsItsPipe)
{
    // The factory is a temporary and is gone after this line, while the configurer it made lives
    // on.
    const std::shared_ptr<PipeConfigurer> fresh = PipeConfigurerFactory_RawToRgb().create(&handle());
    ASSERT_NO_FATAL_FAILURE(expectUnbuilt(fresh, "RawToRgb"));
    // Shows that the handle maps the mode's name to this very class; comparing names alone would
    // not.
    ASSERT_TRUE(std::dynamic_pointer_cast<PipeConfigurer_RawToRgb>(rawToRgb()));
    EXPECT_EQ(rawToRgb()->getName(), "RawToRgb");
    // Unlike the factory, the handle gives the configurer back with its pipe already built.
    EXPECT_TRUE(rawToRgb()->getPipe());
}

TEST(RawToRgbConfigurer, AlgorithmMapHoldsTheStagesTheCombinedStagesAndTheirMembers)
{
    // Building the map from a range drops repeated names without a word; the count below catches
    // that for the stages.
    std::map<std::string, std::string> expected(pipeStages().begin(), pipeStages().end());
    for (const CombinedStage& combined : combinedStages()) {
        for (const auto& member : combined.members) {
            EXPECT_TRUE(expected.emplace(member).second) << member.first;
        }
    }
    // 18 stages plus 3 + 3 + 3 + 4 = 13 members.
    ASSERT_EQ(expected.size(), 31u);
    EXPECT_EQ(algorithmTypes(*rawToRgb()), expected);
    expectOneSourceAndOneSink(*rawToRgb());

    // The pipe holds the 18 stages in chain order; the members live inside their combined stages.
    std::vector<std::string> chain;
    for (const auto& stage : pipeStages()) {
        chain.push_back(stage.first);
    }
    EXPECT_EQ(instanceOrder(*rawToRgb()->getPipe()), chain);
}

TEST(RawToRgbConfigurer, LumaBypassesTheChromaStagesAndOnlyTheListedLinksExist)
{
    const std::set<Edge> edges = pipeEdges(*rawToRgb()->getPipe());
    // Stage-level links carry a stage's one pin to the next one's; which pin names they carry is
    // the algorithms' affair, so those links are compared by their ends only.
    const std::set<std::pair<std::string, std::string>> stageLinks = {
        {"Input", "TemporalFrameHandler"},
        {"TemporalFrameHandler", "DeadPixelRemoval"},
        {"DeadPixelRemoval", "ConvertInput"},
        {"ConvertInput", "TemporalNoiseFilter"},
        {"TemporalNoiseFilter", "InvEncodingFpnLevels"},
        {"InvEncodingFpnLevels", "SpatialNoiseFilter"},
        {"SpatialNoiseFilter", "GainMap"},
        {"GainMap", "SeparateComponents"},
        {"SeparateComponents", "Cfai"},
        {"Cfai", "CcmGammaRgbToYuv"},
        {"ChromaSubsample", "ChromaNoiseFilter"},
        {"YuvToRgbHsv", "Sharpen"},
        {"Sharpen", "HsvToRgbMask"},
        {"HsvToRgbMask", "Dewarp"},
        {"Dewarp", "Scaler"},
        {"Scaler", "ConvertOutput"},
        {"ConvertOutput", "Output"},
    };
    // CcmGammaRgbToYuv has two outputs: UV goes through subsampling and denoising, Y goes straight
    // on, and both meet again in YuvToRgbHsv. These links are made by pin name, so their pins are
    // compared too.
    const std::set<Edge> pinLinks = {
        {"CcmGammaRgbToYuv", "UV", "ChromaSubsample", "UV"},
        {"ChromaNoiseFilter", "UV", "YuvToRgbHsv", "UV"},
        {"CcmGammaRgbToYuv", "Y", "YuvToRgbHsv", "Y"},
    };
    std::set<std::pair<std::string, std::string>> stageEnds;
    std::set<Edge> touchingTheSplit;
    for (const Edge& edge : edges) {
        const std::string& from = std::get<0>(edge);
        const std::string& to = std::get<2>(edge);
        // Sorts the links into those compared with pins and those compared by ends. The Y link
        // goes to the first group by its source. The link from ChromaSubsample to
        // ChromaNoiseFilter meets none of the four conditions and goes to the second, as does the
        // one from Cfai into the split.
        if (from == "CcmGammaRgbToYuv" || to == "YuvToRgbHsv" || to == "ChromaSubsample" ||
            from == "ChromaNoiseFilter") {
            touchingTheSplit.insert(edge);
        } else {
            stageEnds.emplace(from, to);
        }
    }
    // 17 + 3 = 20 links. The total is needed because the pairs of ends drop the pins: two links
    // between the same stages on different pins would merge into one pair and pass the comparison
    // below.
    EXPECT_EQ(edges.size(), stageLinks.size() + pinLinks.size());
    EXPECT_EQ(touchingTheSplit, pinLinks);
    EXPECT_EQ(stageEnds, stageLinks);
    // The chroma stages carry nothing but the chroma.
    for (const Edge& edge : edges) {
        // Finds the link between the two chroma stages, whose pins were dropped when it was
        // compared by its ends.
        if (std::get<0>(edge) == "ChromaSubsample" || std::get<2>(edge) == "ChromaNoiseFilter") {
            EXPECT_EQ(std::get<1>(edge), "UV");
            EXPECT_EQ(std::get<3>(edge), "UV");
        }
    }
}

TEST(RawToRgbConfigurer, CombinedStagesAreTheBuiltInChainsMemberAfterMember)
{
    for (const CombinedStage& stage : combinedStages()) {
        SCOPED_TRACE(stage.name);
        const std::shared_ptr<Algorithm> combined = rawToRgb()->getAlgorithms()->at(stage.name);
        const BuiltInChain& chain = PipeChainBuilder::builtInChain(stage.name);
        // Both sizes must hold before the loop, which indexes the combined stage and the table by
        // the expected list.
        ASSERT_EQ(combined->getAlgorithms()->size(), stage.members.size());
        ASSERT_EQ(chain.members.size(), stage.members.size());
        std::multiset<std::string> fed;
        for (size_t i = 0; i < stage.members.size(); ++i) {
            const auto& entry = (*combined->getAlgorithms())[i];
            EXPECT_EQ(entry.second, stage.members[i].first);
            EXPECT_EQ(entry.first->getTypeName(), stage.members[i].second);
            EXPECT_EQ(chain.members[i].instanceName, stage.members[i].first);
            EXPECT_EQ(chain.members[i].typeName, stage.members[i].second);
            for (uint32_t c = 0; c < combined->getConnectionCount(entry.second); ++c) {
                std::string outputPin;
                std::string inputPin;
                const std::string target =
                    combined->getConnection(entry.second, c, outputPin, inputPin)->getInstanceName();
                // Only ever to the next member.
                ASSERT_LT(i + 1, stage.members.size()) << entry.second << " -> " << target;
                // The assertion before this keeps the index in range. With three members, the last
                // has i = 2, and 3 < 3 fails, so any connection leaving the last member ends the
                // test.
                EXPECT_EQ(target, stage.members[i + 1].first);
                fed.insert(target);
            }
        }
        // The first member takes the stage's input; every later member is fed by the one before.
        EXPECT_EQ(fed.count(stage.members.front().first), 0u);
        for (size_t i = 1; i < stage.members.size(); ++i) {
            // At least one, not exactly one: each connection between two neighbours adds the
            // target once, so a pair joined by several pins counts higher.
            EXPECT_GE(fed.count(stage.members[i].first), 1u) << stage.members[i].first;
        }
    }
}

TEST(RawToRgbConfigurer, KernelsGeneratedHereAreTheBuiltInBlocksByteForByte)
{
    // GainMap is an ordinary stage of the pipe; the other four are the combined stages.
    for (const char* name : {"InvEncodingFpnLevels", "GainMap", "CcmGammaRgbToYuv", "YuvToRgbHsv", "HsvToRgbMask"}) {
        SCOPED_TRACE(name);
        // A fatal failure for one name ends the whole test, so the names after it are not tried.
        ASSERT_NO_FATAL_FAILURE(expectBuiltInBlock(*rawToRgb(), name));
    }
}

TEST(RawToRgbConfigurer, DefaultSettingsSwitchOnlyTheListedInstances)
{
    const std::shared_ptr<ImageSettings> settings = rawToRgb()->createTicket(nullptr)->getSettings();
    ASSERT_TRUE(settings);
    // 15 of the 31 instances can be switched, and of these RgbToYCbCr and Dewarp start off. The
    // other 16 must be on and must refuse to be disabled.
    const std::map<std::string, bool> switchable = {
        {"TemporalFrameHandler", true},
        {"DeadPixelRemoval", true},
        {"ConvertInput", true},
        {"TemporalNoiseFilter", true},
        {"SpatialNoiseFilter", true},
        {"SeparateComponents", true},
        {"Cfai", true},
        {"Gamma", true},
        {"ChromaSubsample", true},
        {"ChromaNoiseFilter", true},
        {"Sharpen", true},
        {"RgbToYCbCr", false},
        {"Dewarp", false},
        {"Scaler", true},
        {"ConvertOutput", true},
    };
    expectDefaultSwitches(*rawToRgb(), settings, algorithmNames(*rawToRgb()), switchable);
    // The check above walks the configurer's names, so a misspelt entry in the table would never
    // be looked up; this loop finds it.
    for (const auto& entry : switchable) {
        EXPECT_EQ(rawToRgb()->getAlgorithms()->count(entry.first), 1u) << entry.first;
    }
}

// The rule of the full-quality modes, on frames whose settings hold the two pools or not.
struct AdjustCase
{
    const char* what;
    std::optional<bool> noiseFilter; // the "ChromaNoiseFilter" pool's "enabled"; none: no pool
    std::optional<bool> subsample;   // the same for "ChromaSubsample"
    std::optional<bool> subsampleAfter;
};

TEST(RawToRgbConfigurer, ChromaIsSubsampledOnlyWhenItIsAlsoDenoised)
{
    // Subsampling stays on only if it was on and the noise filter is on or has no pool. Off and on
    // gives off, as in the first case; on and off stays off, as in the fourth, because the rule
    // never turns anything on.
    const std::vector<AdjustCase> cases = {
        {"noise filter off switches the subsampling off", false, true, false},
        {"noise filter off keeps the subsampling off", false, false, false},
        {"noise filter on keeps the subsampling on", true, true, true},
        {"noise filter on never switches the subsampling on", true, false, false},
        {"no noise filter pool: its default (on) applies", std::nullopt, true, true},
        {"no noise filter pool leaves the subsampling off", std::nullopt, false, false},
        {"noise filter on without a subsampling pool", true, std::nullopt, std::nullopt},
    };
    // The template for every case. Its pools are cloned before a case changes them, so one case
    // cannot alter the start of the next.
    const std::shared_ptr<ImageSettings> defaults = rawToRgb()->createTicket(nullptr)->getSettings();
    for (const AdjustCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A frame's settings with every pool but those the case leaves out.
        std::shared_ptr<ImageSettings> settings = handle().createImageSettings();
        settings->setGlobal(defaults->getGlobal()->clone());
        for (const auto& entry : *rawToRgb()->getAlgorithms()) {
            const bool leftOut = (entry.first == "ChromaNoiseFilter" && !c.noiseFilter) ||
                                 (entry.first == "ChromaSubsample" && !c.subsample);
            if (!leftOut) {
                settings->setAlgorithmSettings(entry.first, defaults->getAlgorithmSettings(entry.first)->clone());
            }
        }
        // The pool was copied in exactly when the case holds a value, so it is there to be set.
        if (c.noiseFilter) {
            settings->getAlgorithmSettings("ChromaNoiseFilter")->set("enabled", *c.noiseFilter);
        }
        if (c.subsample) {
            settings->getAlgorithmSettings("ChromaSubsample")->set("enabled", *c.subsample);
        }
        // Nothing but the subsampling's switch may change.
        std::shared_ptr<ImageSettings> expected = settings->clone();
        // The copy was taken after the case's own switches were set and before the rule runs, so
        // this is the one difference allowed.
        if (c.subsampleAfter) {
            expected->getAlgorithmSettings("ChromaSubsample")->set("enabled", *c.subsampleAfter);
        }
        // The ticket comes from the handle, not from the configurer, whose createTicket would
        // already have applied the rule.
        std::shared_ptr<Ticket> ticket = handle().createTicket();
        ticket->setSettings(settings);
        rawToRgb()->adjustSettings(ticket);
        EXPECT_EQ(ticket->getSettings(), settings);
        // Comparing the whole exported text also catches a change in a pool the rule has no
        // business with.
        EXPECT_EQ(exported(*settings), exported(*expected));
        if (c.subsampleAfter) {
            EXPECT_EQ(rawToRgb()->isAlgorithmEnabled(settings, "ChromaSubsample"), *c.subsampleAfter);
        } else {
            // The rule must not add the missing pool either.
            EXPECT_FALSE(settings->hasAlgorithmSettings("ChromaSubsample"));
        }
    }
}

TEST(RawToRgbConfigurer, RuleFailsWhenTheFrameOrTheChainLacksAnInstance)
{
    // The noise filter off, but no pool to switch the subsampling off in.
    std::shared_ptr<ImageSettings> settings = handle().createImageSettings();
    // The only pool in these settings; the same ticket then serves all three failing calls.
    settings->setAlgorithmSettings(
        "ChromaNoiseFilter",
        rawToRgb()->createTicket(nullptr)->getSettings()->getAlgorithmSettings("ChromaNoiseFilter")->clone());
    settings->getAlgorithmSettings("ChromaNoiseFilter")->set("enabled", false);
    std::shared_ptr<Ticket> ticket = handle().createTicket();
    ticket->setSettings(settings);
    // With the noise filter on, a missing subsampling pool does no harm, as the last case of the
    // table above shows. It fails only here, where there is something to switch off.
    EXPECT_TRUE(failsWith<Exceptions::NotSupported>([&] { rawToRgb()->adjustSettings(ticket); },
                                                    "Algorithm ChromaSubsample cannot be disabled"));
    // A chain without the chroma noise filter cannot take the rule.
    auto preview = std::dynamic_pointer_cast<PipeConfigurerBase>(handle().createPipeConfigurer("RawToRgbLowRes"));
    ASSERT_TRUE(preview);
    // Calls the rule directly, because this mode's own adjustSettings does not apply it. The
    // ticket does hold the noise filter's pool, so the failure comes from the chain and not from
    // the settings.
    EXPECT_TRUE(failsWith<Exceptions::NotFound>([&] { adjustFullQualitySettings(*preview, ticket); },
                                                "Algorithm ChromaNoiseFilter not found from pipe"));
    // Nor a chain with the noise filter but without the subsampling to switch off.
    class DenoiseOnly : public PipeConfigurerBase
    {
    public:
        void configure() override
        {
            // With this single stage the rule gets past the lookup of the noise filter and fails
            // at the next one.
            PipeChainBuilder chain(*this);
            chain.addStage("ChromaNoiseFilter", "ChromaNoiseFilter");
            chain.finish();
        }
    };
    auto denoiseOnly = std::make_shared<DenoiseOnly>();
    denoiseOnly->setName("DenoiseOnly");
    denoiseOnly->setHandle(&handle());
    // Has to follow setHandle, and runs configure, which gives the configurer the stage the rule
    // looks up.
    denoiseOnly->createPipe();
    EXPECT_TRUE(failsWith<Exceptions::NotFound>([&] { adjustFullQualitySettings(*denoiseOnly, ticket); },
                                                "Algorithm ChromaSubsample not found from pipe"));
    // A ticket without settings keeps every default: nothing to do.
    std::shared_ptr<Ticket> bare = handle().createTicket();
    rawToRgb()->adjustSettings(bare);
    // The rule must neither fail on absent settings nor create them.
    EXPECT_FALSE(bare->getSettings());
}

// An adapter that switches the chroma noise filter off, as the application's adapter does for a
// frame whose section asks for no chroma denoising.
class NoChromaDenoising : public Adapter
{
public:
    void apply(PipeConfigurer*, Ticket* ticket) override
    {
        // Touches the noise filter alone and leaves the subsampling for the rule to work out. The
        // ticket must already have its settings when the adapter is called.
        ticket->getSettings()->getAlgorithmSettings("ChromaNoiseFilter")->set("enabled", false);
    }
};

TEST(RawToRgbConfigurer, RuleRunsOnEveryNewTicketAfterTheAdapter)
{
    // Asks the handle anew instead of taking the cached configurer, since the adapter set below
    // would stay on that one for the other tests.
    const std::shared_ptr<PipeConfigurer> configurer = handle().createPipeConfigurer("RawToRgb");
    auto base = std::dynamic_pointer_cast<PipeConfigurerBase>(configurer);
    ASSERT_TRUE(base);
    // The starting point: without the adapter subsampling is on, so finding it off later is the
    // work of the adapter and the rule together.
    EXPECT_TRUE(base->isAlgorithmEnabled(configurer->createTicket(nullptr)->getSettings(), "ChromaSubsample"));
    configurer->setAdapter(std::make_shared<NoChromaDenoising>());
    // The adapter must run before the rule. In the other order the rule would still see the noise
    // filter on and leave the subsampling on.
    const std::shared_ptr<ImageSettings> settings = configurer->createTicket(nullptr)->getSettings();
    EXPECT_FALSE(base->isAlgorithmEnabled(settings, "ChromaNoiseFilter"));
    EXPECT_FALSE(base->isAlgorithmEnabled(settings, "ChromaSubsample"));
}

} // namespace
