/*
 * Checks, without running a kernel, the settings that the filter and geometry adapters write for
 * their stages. A test puts sections, metadata or flags on the fixture's ticket, calls apply on an
 * empty-handed pool from newPool, and compares the keys with hand-worked numbers. Several tests
 * change the ticket or the context after the adapter is built, so an adapter has to read both at
 * apply time, not in its constructor. A key that must be absent matters as much as a value, since
 * the stage then keeps its own default. The last test drives the same adapters through IspAdapter
 * and a pipe, to cover the choice of adapter by type.
 */
#include "AdapterTestSupport.h"
#include "IspTestPipe.h"

#include "CfaiAdapter.h"
#include "ChromaNoiseFilterAdapter.h"
#include "ChromaNoiseFilterTicketSection.h"
#include "DemosaicTicketSection.h"
#include "DewarpAdapter.h"
#include "Dimensions.h"
#include "DimensionsFactory.h"
#include "ImageSettings.h"
#include "MaskAdapter.h"
#include "Pipe.h"
#include "SharpenAdapter.h"
#include "SharpenTicketSection.h"
#include "SolidColorAdapter.h"
#include "SolidColorTicketSection.h"
#include "SpatialNoiseFilterAdapter.h"
#include "SpatialNoiseFilterTicketSection.h"
// The library's ticket; the bare Ticket.h is the frame pipeline's.
#include "TicketImpl.h"

#include <cmath>

using namespace IspStageTest;

namespace {

class FilterAdapters : public AdapterFixture
{
protected:
    // Puts a default-constructed section on the ticket and hands back the same object. Tests set
    // its fields after this call, and even between two apply calls, so the ticket has to share the
    // section rather than copy it.
    template <class S>
    std::shared_ptr<S> attach()
    {
        auto section = std::make_shared<S>();
        ticket.addSection(section);
        return section;
    }
};

TEST_F(FilterAdapters, DemosaicStrengthsFromTheSectionOrItsDefaults)
{
    CfaiAdapter adapter(context);
    auto defaults = newPool();
    adapter.apply("Cfai", *defaults);
    EXPECT_FLOAT_EQ(defaults->getFloat("chromaLowPassFilterStrength"), 0.5f);
    EXPECT_FLOAT_EQ(defaults->getFloat("lumaLowPassFilterStrength"), 0.8f);

    auto section = attach<DemosaicTicketSection>();
    section->chromaLowPassStrength = 150.0f;
    section->lumaLowPassStrength = 40.0f;
    auto pool = newPool();
    adapter.apply("Cfai", *pool);
    EXPECT_FLOAT_EQ(pool->getFloat("chromaLowPassFilterStrength"), 0.75f);
    EXPECT_FLOAT_EQ(pool->getFloat("lumaLowPassFilterStrength"), 0.4f);
}

// MovPreview counts as a live kind, so a ticket without the section is still filtered, on the
// section's default values. The same absence on a Dpx ticket switches the filter off.
TEST_F(FilterAdapters, ChromaFilterOnTheDefaultSectionOfALiveTicket)
{
    ChromaNoiseFilterAdapter adapter(context);
    ticket.inputKind = InputKind::MovPreview;
    auto pool = newPool();
    adapter.apply("ChromaNoiseFilter", *pool);
    // Strength 40 gives d = 63.245553 and l = 0.7952707.
    EXPECT_TRUE(pool->getBool("enabled"));
    EXPECT_EQ(pool->getInt("radius"), 3);
    // The expected numbers fit d = 10 * sqrt(40) and l = sqrt(d / 100). From these, sigma_blur is
    // d / 2 = 31.62, sigma_spatial is d / 80 = 0.79, and threshold2 is (1024 - 768 * l) / 1023 =
    // 0.4039.
    EXPECT_NEAR(pool->getFloat("sigma_color"), 0.026275, 1e-6);
    EXPECT_NEAR(pool->getFloat("threshold1"), 0.026275, 1e-6);
    EXPECT_NEAR(pool->getFloat("sigma_spatial"), 0.7905694, 1e-6);
    EXPECT_NEAR(pool->getFloat("sigma_blur"), 31.6227766, 1e-5);
    // Both upper thresholds fall as the strength rises. This one fits (1024 - 768 * l) / 1023 and
    // the next (1024 - 832 * l) / 1023, which is 0.3542 for l = 0.7953.
    EXPECT_NEAR(pool->getFloat("threshold2"), 0.4039414, 1e-6);
    EXPECT_NEAR(pool->getFloat("threshold3"), 0.3541884, 1e-6);
}

TEST_F(FilterAdapters, ChromaFilterWindowCoversTwiceTheRadiusPlusOne)
{
    ChromaNoiseFilterAdapter adapter(context);
    ticket.inputKind = InputKind::Dpx;
    auto section = attach<ChromaNoiseFilterTicketSection>();
    // The pool's radius key holds the window width 2 * r + 1, with r limited to 1..4: -2 gives 3,
    // 2 gives 5 and 10 gives 9. The largest int is there because doubling it before limiting it
    // would overflow.
    const std::pair<int, int> cases[] = {{-2, 3}, {0, 3}, {1, 3}, {2, 5}, {3, 7}, {4, 9}, {10, 9}, {2147483647, 9}};
    for (const auto& [radius, window] : cases) {
        section->radius = radius;
        auto pool = newPool();
        adapter.apply("ChromaNoiseFilter", *pool);
        EXPECT_EQ(pool->getInt("radius"), window) << radius;
        EXPECT_TRUE(pool->getBool("enabled")) << radius;
    }
}

TEST_F(FilterAdapters, ChromaFilterOffWithoutSectionOrStrength)
{
    ChromaNoiseFilterAdapter adapter(context);
    struct Case
    {
        const char* what;
        InputKind kind;
        bool section;
        float strength;
    };
    // The limit itself counts as off: 0.01 must not enable the filter. NaN needs its own row
    // because every ordered comparison with it is false, so a test written as "strength <= limit"
    // would let it through.
    const Case cases[] = {
        {"no section on a file ticket", InputKind::Dpx, false, 0.0f},
        {"strength at the limit", InputKind::Mov, true, 0.01f},
        {"negative strength", InputKind::Exr, true, -30.0f},
        {"not a number", InputKind::Dpx, true, std::nanf("")},
    };
    for (const Case& c : cases) {
        ticket.inputKind = c.kind;
        // The ticket is shared by the whole loop, so the previous case's section has to go before
        // the next one is judged.
        ticket.sections.clear();
        if (c.section) {
            attach<ChromaNoiseFilterTicketSection>()->strength = c.strength;
        }
        auto pool = newPool();
        adapter.apply("ChromaNoiseFilter", *pool);
        EXPECT_FALSE(pool->getBool("enabled")) << c.what;
        // Switched off, the filter still gets a valid smallest window of 3, while the sigmas and
        // thresholds are written as zero.
        EXPECT_EQ(pool->getInt("radius"), 3) << c.what;
        for (const char* key :
             {"sigma_color", "sigma_spatial", "sigma_blur", "threshold1", "threshold2", "threshold3"}) {
            // The fallback of -1 tells a key that was written as zero from one that was left out.
            EXPECT_EQ(pool->getFloat(key, -1.0f), 0.0f) << c.what << " " << key;
        }
    }
    // Above 100 the strength is taken as 100: d = 100, l = 1.
    ticket.sections.clear();
    attach<ChromaNoiseFilterTicketSection>()->strength = 250.0f;
    auto pool = newPool();
    adapter.apply("ChromaNoiseFilter", *pool);
    // With d = 100 and l = 1, sigma_blur is 100 / 2 = 50, threshold2 is (1024 - 768) / 1023 and
    // threshold3 is (1024 - 832) / 1023.
    EXPECT_FLOAT_EQ(pool->getFloat("sigma_blur"), 50.0f);
    EXPECT_FLOAT_EQ(pool->getFloat("threshold2"), 256.0f / 1023.0f);
    EXPECT_FLOAT_EQ(pool->getFloat("threshold3"), 192.0f / 1023.0f);
}

TEST_F(FilterAdapters, SpatialFilterThresholdFollowsTheClampedStrength)
{
    SpatialNoiseFilterAdapter adapter(context);
    struct Case
    {
        InputKind kind;
        bool section;
        float strength;
        bool enabled;
        float threshold;
    };
    // The threshold is strength / 65 / 1024 with the strength capped at 100, so 400 and 100 give
    // the same 0.0015. A live ticket without the section uses strength 20, a Dpx ticket without it
    // is off, and 0.0005 is too weak to enable the filter.
    const Case cases[] = {
        {InputKind::MovQuarterPreview, false, 0.0f, true, 20.0f / 65.0f / 1024.0f}, // the default section
        {InputKind::Dpx, false, 0.0f, false, 0.0f},
        {InputKind::Dpx, true, 0.0005f, false, 0.0f},
        {InputKind::Dpx, true, 100.0f, true, 100.0f / 65.0f / 1024.0f},
        {InputKind::SphericalExr, true, 400.0f, true, 100.0f / 65.0f / 1024.0f},
    };
    for (const Case& c : cases) {
        ticket.inputKind = c.kind;
        ticket.sections.clear();
        if (c.section) {
            attach<SpatialNoiseFilterTicketSection>()->strength = c.strength;
        }
        auto pool = newPool();
        adapter.apply("SpatialNoiseFilter", *pool);
        EXPECT_EQ(pool->getBool("enabled"), c.enabled) << c.strength;
        EXPECT_FLOAT_EQ(pool->getFloat("threshold", -1.0f), c.threshold) << c.strength;
    }
}

// Adds a shortcut for the sharpen tests, whose many output keys all follow from three section
// values.
class SharpenAdapterTest : public FilterAdapters
{
protected:
    // Runs a new adapter on a ticket that holds just this one section and returns the filled pool.
    // Clearing the sections first lets a test call it more than once. The values go in unclamped,
    // so that the limits under test are the adapter's own.
    std::shared_ptr<IxaIsp::SettingsPool> sharpen(float amount, float radius, float suppression)
    {
        ticket.inputKind = InputKind::Dpx;
        ticket.sections.clear();
        auto section = attach<SharpenTicketSection>();
        section->amount = amount;
        section->radius = radius;
        section->suppression = suppression;
        SharpenAdapter adapter(context);
        auto pool = newPool();
        adapter.apply("Sharpen", *pool);
        return pool;
    }
};

TEST_F(SharpenAdapterTest, DefaultsSuppressBeyondTen)
{
    const auto pool = sharpen(25.0f, 2.0f, 15.0f);
    // Suppression acts from 10 upwards over a span of 65, so 15 gives v = (15 - 10) / 65. The
    // multiplier and offset below move linearly with v.
    const double v = 5.0 / 65.0;
    // The largest deltas grow slightly with the scaled amount, 25 / 40 = 0.625, which makes the
    // gain 1.015625.
    const double gain = 1.0 + 0.025 * 0.625;
    EXPECT_FLOAT_EQ(pool->getFloat("amount"), 0.625f);
    // Radius 2 maps to 0.5, in line with (radius - 1) / 2 held to 0..1: radius 1 gives 0 and
    // radius 5 gives 1 in the tests below.
    EXPECT_FLOAT_EQ(pool->getFloat("radius"), 0.5f);
    EXPECT_FLOAT_EQ(pool->getFloat("multiplier"), float(50.0 - 40.0 * v));
    EXPECT_FLOAT_EQ(pool->getFloat("offset"), float(0.025 - 0.1 * v));
    EXPECT_FLOAT_EQ(pool->getFloat("laplacianWeakZoneLow"), 0.0f);
    EXPECT_FLOAT_EQ(pool->getFloat("laplacianWeakZoneHigh"), 0.06f);
    EXPECT_FLOAT_EQ(pool->getFloat("lumaWeakZoneLow"), 0.025f);
    EXPECT_FLOAT_EQ(pool->getFloat("lumaWeakZoneHigh"), float(0.55 - 0.1 * v));
    EXPECT_FLOAT_EQ(pool->getFloat("maxDeltaLow"), float(0.015 * gain));
    EXPECT_FLOAT_EQ(pool->getFloat("maxDeltaHigh"), float(0.04 * gain));
    // A sharpened frame leaves the enabled key out, so the adapter does not overrule the stage's
    // own switch; it writes the key only to turn sharpening off.
    EXPECT_FALSE(pool->contains("enabled"));
}

// Every input lies beyond its range. Amount 300 is taken as 100, giving 100 / 40 = 2.5, and
// suppression 100 is taken as v = 1, giving the multiplier 50 - 40 = 10.
TEST_F(SharpenAdapterTest, FullSuppressionAndFullAmount)
{
    const auto pool = sharpen(300.0f, 5.0f, 100.0f);
    EXPECT_FLOAT_EQ(pool->getFloat("amount"), 2.5f);
    EXPECT_FLOAT_EQ(pool->getFloat("radius"), 1.0f);
    EXPECT_FLOAT_EQ(pool->getFloat("multiplier"), 10.0f);
    EXPECT_FLOAT_EQ(pool->getFloat("offset"), 0.0f);
    EXPECT_FLOAT_EQ(pool->getFloat("laplacianWeakZoneLow"), 0.02f);
    EXPECT_FLOAT_EQ(pool->getFloat("lumaWeakZoneLow"), 0.325f);
    EXPECT_FLOAT_EQ(pool->getFloat("lumaWeakZoneHigh"), 0.45f);
    EXPECT_FLOAT_EQ(pool->getFloat("maxDeltaLow"), float(0.015 * 1.0625));
    EXPECT_FLOAT_EQ(pool->getFloat("maxDeltaHigh"), float(0.04 * 1.0625));
    EXPECT_FALSE(pool->contains("enabled"));
}

TEST_F(SharpenAdapterTest, ZeroAmountWritesTheValuesAndSwitchesOff)
{
    const auto pool = sharpen(0.0f, 1.0f, 0.0f);
    // Ten sharpening values plus the enabled key. An amount of zero still has its values written,
    // unlike a missing section, which leaves the enabled key alone in the pool.
    EXPECT_EQ(pool->size(), 11u);
    EXPECT_FLOAT_EQ(pool->getFloat("amount", -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(pool->getFloat("radius", -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(pool->getFloat("multiplier"), 50.0f);
    // With suppression below 10 other limits hold: at 0 the upper Laplacian bound is 0.1 instead
    // of 0.06, and the lower maximum delta 0.065 instead of 0.015.
    EXPECT_FLOAT_EQ(pool->getFloat("laplacianWeakZoneHigh"), 0.1f);
    EXPECT_FLOAT_EQ(pool->getFloat("maxDeltaLow"), 0.065f);
    EXPECT_FALSE(pool->getBool("enabled", true));
    // The fallback is true here, so a false result proves that the key was written. A NaN amount
    // must end up switched off like a zero one.
    EXPECT_FALSE(sharpen(std::nanf(""), 2.0f, 15.0f)->getBool("enabled", true));
}

TEST_F(FilterAdapters, FileTicketWithoutSharpenSectionOnlySwitchesItOff)
{
    SharpenAdapter adapter(context);
    ticket.inputKind = InputKind::Dpx;
    auto pool = newPool();
    adapter.apply("Sharpen", *pool);
    EXPECT_EQ(pool->size(), 1u);
    EXPECT_FALSE(pool->getBool("enabled", true));
    // A live ticket is sharpened on the defaults.
    ticket.inputKind = InputKind::Mov;
    auto live = newPool();
    adapter.apply("Sharpen", *live);
    EXPECT_FLOAT_EQ(live->getFloat("amount"), 0.625f);
    EXPECT_FALSE(live->contains("enabled"));
}

TEST_F(FilterAdapters, MaskCoversTheImageCircleAtHalfTheFieldOfView)
{
    // The generated block: centre (1024, 1024), fx 590.9091, K1 0.001, 195 degrees.
    attachMetadata();
    MaskAdapter adapter(context);
    auto pool = newPool();
    adapter.apply("Mask", *pool);
    EXPECT_FLOAT_EQ(pool->getFloat("centerX"), 0.5f);
    EXPECT_FLOAT_EQ(pool->getFloat("centerY"), 0.5f);
    // Half of 195 degrees is 1.701696 rad. The lens maps it to 590.9091 * 1.701696 * (1 + 0.001 *
    // 1.701696^2) = 1008.46 pixels, which is 0.49241 of 2048, and the expected radius is 1.08
    // times that.
    EXPECT_NEAR(pool->getFloat("radius"), 0.5318048, 1e-6);
    EXPECT_TRUE(pool->getBool("enabled"));

    // The calibration's values come before the camera's.
    useCalibration("other = { fx = 600, fieldofview = 180, cy = 1000 }");
    auto calibrated = newPool();
    adapter.apply("Mask", *calibrated);
    // Only the named values are replaced; K1 stays the camera's. With fx 600 and 90 degrees, 600 *
    // 1.570796 * 1.0024674 = 944.80 pixels, and 944.80 / 2048 * 1.08 = 0.49824.
    EXPECT_NEAR(calibrated->getFloat("radius"), 0.4982361, 1e-6);
    EXPECT_FLOAT_EQ(calibrated->getFloat("centerY"), 1000.0f / 2048.0f);

    // Incomplete data shrinks the circle to radius zero but keeps its centre, so the mask hides
    // the whole picture.
    ticket.incomplete = true;
    auto missing = newPool();
    adapter.apply("Mask", *missing);
    EXPECT_EQ(missing->getFloat("radius", -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(missing->getFloat("centerX"), 0.5f);
}

TEST_F(FilterAdapters, MaskWithoutLensValuesKeepsItsCircleUnlessDataIsMissing)
{
    MaskAdapter adapter(context);
    auto noBlock = newPool();
    adapter.apply("Mask", *noBlock);
    // Without metadata just the switch is written, which leaves the circle to the stage's
    // defaults.
    EXPECT_EQ(noBlock->size(), 1u);
    EXPECT_TRUE(noBlock->getBool("enabled"));

    attachMetadata();
    // A focal length of zero makes the circle impossible to work out. The adapter then omits the
    // centre as well as the radius, so that a camera centre is not paired with a default radius.
    camera.setF32(64, 0.0f);
    auto noFocalLength = newPool();
    adapter.apply("Mask", *noFocalLength);
    EXPECT_FALSE(noFocalLength->contains("radius"));
    EXPECT_FALSE(noFocalLength->contains("centerX"));

    // Missing data outranks missing lens values: the zero radius is written even though no circle
    // could be computed.
    ticket.incomplete = true;
    auto missing = newPool();
    adapter.apply("Mask", *missing);
    EXPECT_EQ(missing->getFloat("radius", -1.0f), 0.0f);
    EXPECT_TRUE(missing->getBool("enabled"));
}

// Without metadata the dewarp is switched off and nothing else is written. With it the adapter
// supplies the lens values and output size but leaves the enabled key alone.
TEST_F(FilterAdapters, DewarpFromTheLensAndTheOutputSize)
{
    DewarpAdapter adapter(context);
    context.outputDimensions.width = 3840;
    context.outputDimensions.height = 1920;
    auto withoutMetadata = newPool();
    adapter.apply("Dewarp", *withoutMetadata);
    EXPECT_EQ(withoutMetadata->size(), 1u);
    EXPECT_FALSE(withoutMetadata->getBool("enabled", true));

    attachMetadata();
    camera.setF32(40, 10.0f);
    camera.setF32(56, 1000.0f);
    auto pool = newPool();
    adapter.apply("Dewarp", *pool);
    EXPECT_FLOAT_EQ(pool->getFloat("centerX"), 1000.0f / 2048.0f);
    EXPECT_FLOAT_EQ(pool->getFloat("centerY"), 0.5f);
    // The roll changes sign and unit: 10 degrees become -0.1745 rad, and the calibration's -90
    // further down becomes +1.5708. The field of view is passed whole, 195 degrees as 3.4034 rad,
    // not halved as for the mask.
    EXPECT_FLOAT_EQ(pool->getFloat("roll"), -0.17453293f);
    EXPECT_FLOAT_EQ(pool->getFloat("fov"), 3.4033920f);
    EXPECT_EQ(pool->getInt("outputWidth"), 3840);
    EXPECT_EQ(pool->getInt("outputHeight"), 1920);
    EXPECT_FALSE(pool->contains("enabled"));

    useCalibration("other = { roll = -90, fieldofview = 180 }");
    auto calibrated = newPool();
    adapter.apply("Dewarp", *calibrated);
    EXPECT_FLOAT_EQ(calibrated->getFloat("roll"), 1.5707964f);
    EXPECT_FLOAT_EQ(calibrated->getFloat("fov"), 3.1415927f);
}

// Without a section the colour is black, yet the output size is still written, because it comes
// from the context and not from the section.
TEST_F(FilterAdapters, SolidColourFromTheSectionAtTheOutputSize)
{
    SolidColorAdapter adapter(context);
    context.outputDimensions.width = 640;
    context.outputDimensions.height = 360;
    auto defaults = newPool();
    adapter.apply("SolidColor", *defaults);
    for (const char* key : {"red", "green", "blue"}) {
        EXPECT_EQ(defaults->getFloat(key, -1.0f), 0.0f) << key;
    }
    EXPECT_EQ(defaults->getInt("outputWidth"), 640);
    EXPECT_EQ(defaults->getInt("outputHeight"), 360);

    auto section = attach<SolidColorTicketSection>();
    section->red = 0.25f;
    section->green = 0.5f;
    section->blue = 1.0f;
    auto pool = newPool();
    adapter.apply("SolidColor", *pool);
    EXPECT_FLOAT_EQ(pool->getFloat("red"), 0.25f);
    EXPECT_FLOAT_EQ(pool->getFloat("green"), 0.5f);
    EXPECT_FLOAT_EQ(pool->getFloat("blue"), 1.0f);
}

// A host pipe whose stages carry the algorithm types of the filter and geometry adapters, so that
// the application's adapter dispatches to them by type as it does in a real pipe.
class FilterTypesConfigurer : public IxaIsp::PipeConfigurerBase
{
public:
    // Also read by the test below to visit every stage. As a constexpr static member it is
    // implicitly inline since C++17, so the loops need no definition outside the class.
    static constexpr const char* types[] = {"Cfai",   "ChromaNoiseFilter", "SpatialNoiseFilter", "Sharpen", "Mask",
                                            "Dewarp", "SolidColor"};

    explicit FilterTypesConfigurer(IxaIsp::Handle* handle)
        : handle(handle)
    {
        setName("FilterTypes");
        setHandle(handle);
    }

    // Builds one chain: Input, theCfai, theChromaNoiseFilter and so on to theSolidColor, then
    // Output. Each stage is a Scale that merely carries the type name, and its instance name
    // differs from that type, so a lookup by instance name would find no adapter.
    void configure() override
    {
        std::shared_ptr<IxaIsp::Pipe> pipe = getPipe();
        addSource("Input");
        std::string previous = "Input";
        for (const char* type : types) {
            auto stage = std::make_shared<Scale>();
            stage->setTypeName(type);
            stage->setHandle(handle);
            stage->setInstanceName(std::string("the") + type);
            addAlgorithm(pipe, stage);
            pipe->connect(previous, stage->getInstanceName());
            previous = stage->getInstanceName();
        }
        addSink("Output");
        pipe->connect(previous, "Output");
    }

private:
    // Not owned; the fixture's handle has to outlive the configurer.
    IxaIsp::Handle* handle;
};

TEST_F(FilterAdapters, ApplicationAdapterServesEachTypeWithItsAdapter)
{
    auto configurer = std::make_shared<FilterTypesConfigurer>(handle.get());
    auto adapter = std::make_shared<IspAdapter>();
    configurer->createPipe();
    configurer->setAdapter(adapter);
    ticket.inputKind = InputKind::Dpx;
    ticket.incomplete = true;
    DimensionsFactory factory(64, 32, 12);
    // The context is set before createTicket, whose settings are the ones examined below. The
    // ticket has no sections or metadata and is marked incomplete, so each adapter leaves a
    // recognisable trace, such as the mask's zero radius.
    adapter->setContext(ticket, factory.get(2, 1, 0, 0), factory.get(5, 1, 0, 8), {});
    const auto settings = configurer->createTicket(hostImage(*handle, {1.0f}))->getSettings();
    // Looks up a stage's settings by its instance name, the type with "the" in front, as configure
    // named it.
    const auto pool = [&](const char* type) { return settings->getAlgorithmSettings(std::string("the") + type); };

    EXPECT_FLOAT_EQ(pool("Cfai")->getFloat("lumaLowPassFilterStrength"), 0.8f);
    EXPECT_EQ(pool("ChromaNoiseFilter")->getInt("radius"), 3);
    EXPECT_FALSE(pool("ChromaNoiseFilter")->getBool("enabled", true));
    EXPECT_FALSE(pool("SpatialNoiseFilter")->getBool("enabled", true));
    EXPECT_FALSE(pool("Sharpen")->getBool("enabled", true));
    EXPECT_FALSE(pool("Sharpen")->contains("amount"));
    EXPECT_EQ(pool("Mask")->getFloat("radius", -1.0f), 0.0f);
    EXPECT_FALSE(pool("Dewarp")->getBool("enabled", true));
    EXPECT_EQ(pool("SolidColor")->getInt("outputWidth"), int(factory.get(5, 1, 0, 8).width));
    // Each adapter writes onto the stage's exported defaults.
    for (const char* type : FilterTypesConfigurer::types) {
        EXPECT_FLOAT_EQ(pool(type)->getFloat("gain"), 2.0f) << type;
    }
}

} // namespace
