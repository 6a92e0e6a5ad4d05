/*
 * Tests how the ISP adapter fills the settings of a library ticket for each frame. setContext()
 * gives the adapter the frame's ticket, both formats and the overrides; the configurer's
 * createTicket() then applies them, so the context has to be set first. An algorithm's pool is
 * layered from its defaults, the adapter's values and the overrides, while in the global pool the
 * frame's own identity is written last. The test adapter records its calls, which lets the tests
 * see what each one was given. The last test follows the process-wide calibration database, which
 * an adapter takes when it is made.
 */
#include "IspTestPipe.h"

#include "CalibrationDatabase.h"
#include "DimensionsFactory.h"
#include "Exception.h"
#include "Handle.h"
#include "Image.h"
#include "ImageSettings.h"
#include "ItemFactory.h"
#include "Pipe.h"
#include "ProcessCalibrationDatabase.h"
#include "SdiMetadata.h"
#include "SdiMetadataTicketSection.h"
#include "SettingsPool.h"
#include "Sink.h"
#include "Source.h"
#include "StitcherSectionDouble.h"
#include "Ticket.h"
// The library's ticket; the bare Ticket.h above is the frame pipeline's.
#include "TicketImpl.h"

#include <QTemporaryDir>
#include <QVariantList>
#include <gtest/gtest.h>
#include <limits>

using namespace IspStageTest;

namespace {

// Overrides are nested maps: the instance name leads to a map of that instance's keys and values.
QVariantMap instance(const QString& name, const QVariantMap& settings)
{
    return QVariantMap{{name, settings}};
}

class IspAdapterTest : public ::testing::Test
{
protected:
    IspAdapterTest()
        : handle(IxaIsp::createHandle(IxaIsp::createDefaultFactory()))
        , configurer(std::make_shared<TestConfigurer>(handle.get()))
        , adapter(std::make_shared<TestIspAdapter>())
        , factory(64, 32, 12)
    {
        configurer->createPipe();
        configurer->setAdapter(adapter);
        frame.clipName = "/clips/take.mov";
        // Later expectations rest on this number: the adapter's gain is 1 + 4 = 5, and the pipe
        // adds 4 to its result.
        frame.frameNumber = 4;
        frame.sourceId = 3;
    }

    // The frame's library ticket, made the way the ISP wrapper makes it.
    std::shared_ptr<IxaIsp::Ticket> settingsFor(const QVariantMap& overrides)
    {
        // The adapter keeps the address of the frame's ticket, so the ticket must still exist when
        // createTicket() applies the settings.
        adapter->setContext(frame, factory.get(2, 1, 0, 0), factory.get(5, 1, 0, 8), overrides);
        return configurer->createTicket(hostImage(*handle, {1.0f, 2.0f}));
    }

    static std::shared_ptr<IxaIsp::SettingsPool> pool(const std::shared_ptr<IxaIsp::Ticket>& ticket,
                                                      const std::string& instanceName)
    {
        return ticket->getSettings()->getAlgorithmSettings(instanceName);
    }

    // Stands before the configurer, which is built with a plain pointer to it. The handle is thus
    // made first and destroyed last.
    std::shared_ptr<IxaIsp::Handle> handle;
    std::shared_ptr<TestConfigurer> configurer;
    std::shared_ptr<TestIspAdapter> adapter;
    DimensionsFactory factory;
    Ticket frame;
};

TEST_F(IspAdapterTest, EachLayerOverwritesTheKeysOfTheOneBefore)
{
    struct Case
    {
        const char* what;
        QVariantMap overrides;
        float gain;
        bool enabled;
    };
    // The adapter of "Scale" writes gain 1 + frame number = 5 and enabled = true.
    const Case cases[] = {
        {"adapter over defaults", {}, 5.0f, true},
        {"override over adapter", instance("Scale", {{"gain", 0.5}}), 0.5f, true},
        {"enabled override over adapter", instance("Scale", {{"enabled", false}}), 5.0f, false},
        {"overrides of another instance", instance("Offset", {{"gain", 0.5}}), 5.0f, true},
    };
    // Layers replace single keys, not whole pools: switching "Scale" off keeps the adapter's gain
    // of 5, and a gain override keeps it enabled. An override for "Offset" doesn't touch "Scale"
    // even though the key has the same name.
    for (const Case& c : cases) {
        const auto ticket = settingsFor(c.overrides);
        EXPECT_FLOAT_EQ(pool(ticket, "Scale")->getFloat("gain"), c.gain) << c.what;
        EXPECT_EQ(pool(ticket, "Scale")->getBool("enabled"), c.enabled) << c.what;
        // No adapter and no override of its own: the defaults its algorithm exported.
        EXPECT_FLOAT_EQ(pool(ticket, "Offset")->getFloat("offset"), 1.0f) << c.what;
        EXPECT_TRUE(pool(ticket, "Offset")->getBool("enabled")) << c.what;
    }
}

TEST_F(IspAdapterTest, PipeRunsOnTheLayeredSettings)
{
    struct Case
    {
        const char* what;
        QVariantMap overrides;
        std::vector<float> output;
    };
    // Scale by the adapter's 5, add the default offset 1, add the frame number 4.
    const Case cases[] = {
        {"adapter values", {}, {10.0f, 15.0f}},
        {"gain override", instance("Scale", {{"gain", 0.5}}), {5.5f, 6.0f}},
        {"scale switched off", instance("Scale", {{"enabled", false}}), {6.0f, 7.0f}},
        {"global frame number override loses", instance("GLOBAL", {{"frameNumber", 100}}), {10.0f, 15.0f}},
    };
    // The input pixels are 1 and 2. With the adapter's gain, 1 * 5 + 1 + 4 = 10 and 2 * 5 + 1 + 4
    // = 15; with gain 0.5 the first is 0.5 + 5 = 5.5; with the scale off it is 1 + 5 = 6. The
    // override of the global frame number would show as 106 if it won.
    const std::shared_ptr<IxaIsp::Pipe> pipe = configurer->getPipe();
    for (const Case& c : cases) {
        // One pipe serves all the cases, so each has to take its finished ticket out again, or the
        // next would find two.
        pipe->getSource(0)->push(settingsFor(c.overrides));
        pipe->run();
        const auto finished = pipe->getSink(0)->takeTickets();
        ASSERT_EQ(finished->size(), 1u) << c.what;
        EXPECT_EQ(pixels(finished->front()->getImage()), c.output) << c.what;
    }
}

TEST_F(IspAdapterTest, AdapterSeesItsInstancesOverridesOnlyDuringItsApply)
{
    const QVariantMap scaleOverrides{{"gain", 0.5}, {"note", "text"}};
    // The ticket itself isn't needed: creating it is what makes the adapter run.
    settingsFor(instance("Scale", scaleOverrides));
    settingsFor(instance("Offset", {{"offset", 2.0}}));

    const auto& calls = adapter->scale.calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].instanceName, "Scale");
    ASSERT_TRUE(calls[0].overrides.has_value());
    EXPECT_EQ(*calls[0].overrides, scaleOverrides);
    // Without an entry for its instance the adapter sees no overrides at all, not an empty map.
    // Adapter code has to check for that before it looks up a key.
    EXPECT_FALSE(calls[1].overrides.has_value());
    // Outside apply() the pointer is null, so nothing of one frame's overrides can be read later.
    EXPECT_EQ(adapter->scale.overrides(), nullptr);
}

TEST_F(IspAdapterTest, OnlyBoolIntUnsignedAndDoubleOverridesAreWritten)
{
    struct Case
    {
        const char* what;
        QVariant value;
        bool written;
    };
    // The stored type decides, not whether the value could be converted: 0.5f is refused although
    // a double is taken, and so is a long long of 5. Accepted types must also fit their target:
    // 4000000000 exceeds the largest int, 2147483647, and 1e300 the largest float, about 3.4e38.
    const Case cases[] = {
        {"bool", QVariant(true), true},
        {"int", QVariant(-7), true},
        {"unsigned", QVariant(9u), true},
        {"double", QVariant(0.25), true},
        {"string", QVariant(QStringLiteral("1")), false},
        {"list", QVariant(QVariantList{1, 2}), false},
        {"map", QVariant(QVariantMap{{"a", 1}}), false},
        {"float", QVariant(0.5f), false},
        {"long long", QVariant(qlonglong(5)), false},
        {"invalid", QVariant(), false},
        {"unsigned beyond int", QVariant(4000000000u), false},
        {"double beyond float", QVariant(1e300), false},
    };
    for (const Case& c : cases) {
        // The defaults have no "probe", so its presence shows whether the value was written.
        // "offset" does have a default, 1, which a refused value must leave in place.
        const auto ticket = settingsFor(instance("Offset", {{"probe", c.value}, {"offset", c.value}}));
        const auto offset = pool(ticket, "Offset");
        EXPECT_EQ(offset->contains("probe"), c.written) << c.what;
        if (!c.written) {
            EXPECT_FLOAT_EQ(offset->getFloat("offset"), 1.0f) << c.what;
        }
    }

    const auto ticket = settingsFor(instance(
        "Offset", {{"flag", true}, {"count", -7}, {"unsigned", 9u}, {"amount", 0.1}, {"offset", QStringLiteral("x")}}));
    const auto offset = pool(ticket, "Offset");
    EXPECT_TRUE(offset->getBool("flag"));
    EXPECT_EQ(offset->getInt("count"), -7);
    // An unsigned override is stored as int, which is why it is read back with getInt and why
    // larger values are refused.
    EXPECT_EQ(offset->getInt("unsigned"), 9);
    // Written as float, so the float nearest to 0.1, not the double.
    EXPECT_EQ(offset->getFloat("amount"), 0.1f);
    EXPECT_FLOAT_EQ(offset->getFloat("offset"), 1.0f);
}

TEST_F(IspAdapterTest, GlobalPoolTakesOverridesThenTheFramesIdentity)
{
    // The first three keys belong to the frame, whose values are written after the overrides: 100
    // gives way to 4, 7 to 3 and true to false. "custom" has no counterpart in the frame and
    // survives.
    const auto ticket = settingsFor(
        instance("GLOBAL", {{"frameNumber", 100}, {"sourceId", 7}, {"isFutureFrame", true}, {"custom", 3}}));
    const auto global = ticket->getSettings()->getGlobal();
    EXPECT_EQ(global->getInt("frameNumber"), 4);
    EXPECT_EQ(global->getInt("sourceId"), 3);
    EXPECT_FALSE(global->getBool("isFutureFrame"));
    EXPECT_EQ(global->getInt("custom"), 3);
    EXPECT_EQ(global->getString("clipName"), "/clips/take.mov");
    // "GLOBAL" addresses the global pool, never an instance of that name.
    EXPECT_FALSE(ticket->getSettings()->hasAlgorithmSettings("GLOBAL"));
}

TEST_F(IspAdapterTest, GlobalKeysFollowTheTicket)
{
    struct Case
    {
        const char* what;
        bool history;
        bool future;
        bool stitched;
        bool isHistoryFrame;
    };
    // A stitcher section cancels the history mark in the settings but leaves the future mark as it
    // is.
    const Case cases[] = {
        {"plain frame", false, false, false, false},         {"history frame", true, false, false, true},
        {"future frame", false, true, false, false},         {"stitched history frame", true, false, true, false},
        {"stitched future frame", false, true, true, false},
    };
    for (const Case& c : cases) {
        // Starts from a new ticket, so no section is left from the case before and the frame
        // number is the default -1 expected below.
        frame = Ticket();
        frame.clipName = c.what;
        frame.sourceId = 5;
        frame.isHistoryFrame = c.history;
        frame.isFutureFrame = c.future;
        if (c.stitched) {
            frame.addSection(std::make_shared<StitcherTicketSection>());
        }
        const auto global = settingsFor({})->getSettings()->getGlobal();
        EXPECT_EQ(global->getString("clipName"), c.what);
        EXPECT_EQ(global->getInt("sourceId"), 5) << c.what;
        EXPECT_EQ(global->getInt("frameNumber"), -1) << c.what;
        EXPECT_EQ(global->getBool("isHistoryFrame"), c.isHistoryFrame) << c.what;
        EXPECT_EQ(global->getBool("isFutureFrame"), c.future) << c.what;
    }
}

TEST_F(IspAdapterTest, InstancesWithoutSettingsAreSkippedEvenWithOverrides)
{
    // An override can change the settings of an instance but can't bring them into being, so
    // neither name may turn up in the ticket.
    QVariantMap overrides = instance("Orphan", {{"gain", 9.0}});
    overrides.insert("Ghost", QVariantMap{{"gain", 9.0}});
    const auto ticket = settingsFor(overrides);
    EXPECT_FALSE(ticket->getSettings()->hasAlgorithmSettings("Orphan"));
    EXPECT_FALSE(ticket->getSettings()->hasAlgorithmSettings("Ghost"));
    // "Orphan" is a Scale too, but only the pipe's instance reached the adapter.
    ASSERT_EQ(adapter->scale.calls.size(), 1u);
    EXPECT_EQ(adapter->scale.calls[0].instanceName, "Scale");
}

TEST_F(IspAdapterTest, NextFramesContextReplacesTheOverridesAndFacts)
{
    // The section holds plain pointers to the two blocks, so the blocks have to outlive every use
    // of the frame's section.
    SdiMetadataTicketSection metadata;
    const SdiCameraBlock camera = SdiCameraBlock::create(1);
    const SdiDeviceBlock device = SdiDeviceBlock::create();
    metadata.cameraBlock = &camera;
    metadata.deviceBlock = &device;
    frame.addSection(std::make_shared<SdiMetadataTicketSection>(metadata));
    settingsFor(instance("Scale", {{"gain", 0.5}}));

    Ticket next;
    next.frameNumber = 9;
    // Empty overrides and a ticket without sections: whatever the first frame set must be gone,
    // not merged. The gain is thus 1 + 9 = 10 and not the earlier 0.5.
    adapter->setContext(next, factory.get(3, 2, 0, 0), factory.get(4, 1, 0, 8), {});
    const auto ticket = configurer->createTicket(hostImage(*handle, {1.0f}));
    EXPECT_FLOAT_EQ(pool(ticket, "Scale")->getFloat("gain"), 10.0f);

    const auto& calls = adapter->scale.calls;
    ASSERT_EQ(calls.size(), 2u);
    // Compared by address, because the adapter refers to the caller's own ticket and metadata
    // blocks.
    EXPECT_EQ(calls[0].ticket, &frame);
    EXPECT_EQ(calls[0].cameraBlock, &camera);
    EXPECT_EQ(calls[0].deviceBlock, &device);
    EXPECT_EQ(calls[0].input, factory.get(2, 1, 0, 0));
    EXPECT_EQ(calls[0].output, factory.get(5, 1, 0, 8));
    EXPECT_EQ(calls[0].output.image, 1);
    EXPECT_EQ(calls[1].ticket, &next);
    // With no SDI section in the new ticket the blocks are null, so an adapter has to allow for
    // frames without metadata.
    EXPECT_EQ(calls[1].cameraBlock, nullptr);
    EXPECT_EQ(calls[1].deviceBlock, nullptr);
    EXPECT_EQ(calls[1].input, factory.get(3, 2, 0, 0));
    EXPECT_EQ(calls[1].output, factory.get(4, 1, 0, 8));
    EXPECT_EQ(calls[1].output.image, 0);
}

TEST_F(IspAdapterTest, BadCallsFailWithTheLibrarysErrors)
{
    // No frame yet: nothing to compute the settings from.
    try {
        configurer->createTicket(hostImage(*handle, {1.0f}));
        FAIL() << "a ticket without frame context";
    } catch (const IxaIsp::Exceptions::InvalidState& error) {
        EXPECT_STREQ(error.what(), "Frame context not set");
    }
    // The missing context is noticed before any adapter is called.
    EXPECT_TRUE(adapter->scale.calls.empty());

    // Even empty formats count as a context, so the errors below come from the arguments alone.
    adapter->setContext(frame, Dimensions(), Dimensions(), {});
    IxaIsp::TicketImpl bare;
    EXPECT_THROW(adapter->apply(nullptr, &bare), IxaIsp::Exceptions::InvalidArg);
    EXPECT_THROW(adapter->apply(configurer.get(), nullptr), IxaIsp::Exceptions::InvalidArg);
    // Both pointers are set here, but a ticket that createTicket() did not prepare is refused as
    // well.
    EXPECT_THROW(adapter->apply(configurer.get(), &bare), IxaIsp::Exceptions::InvalidArg);
    EXPECT_TRUE(adapter->scale.calls.empty());
}

TEST_F(IspAdapterTest, AdaptersCacheAsManyImagesAsTheirCacheSizeSays)
{
    const auto a = hostImage(*handle, {1.0f});
    const auto b = hostImage(*handle, {2.0f});
    const auto c = hostImage(*handle, {3.0f});
    CalibrationImageCache& sized = adapter->scale.imageCache();
    // This cache holds two images, so the third put drops "A", the oldest.
    sized.put("A", a);
    sized.put("B", b);
    sized.put("C", c);
    EXPECT_EQ(sized.get("A"), nullptr);
    EXPECT_EQ(sized.get("B"), b);
    EXPECT_EQ(sized.get("C"), c);

    CalibrationImageCache& unsized = adapter->silent.imageCache();
    // An adapter that asks for no cache can still call put, but nothing is kept. Code that caches
    // an image must go on using its own pointer instead of fetching it back.
    unsized.put("A", a);
    EXPECT_EQ(unsized.get("A"), nullptr);

    // An instance name can have one adapter only; a second is refused rather than replacing the
    // first.
    EXPECT_THROW(adapter->addAdapter<SilentAdapter>("Scale"), IxaIsp::Exceptions::InvalidState);
}

// What the calibration runtime does for its lifetime: owns a database and publishes it by share.
class RuntimeLifetime
{
public:
    explicit RuntimeLifetime(const std::string& directory)
        : database(std::make_shared<CalibrationDatabase>(directory))
    {
        ProcessCalibrationDatabase::publish(database);
    }
    // The body runs before the member is released, so the database still exists while it is being
    // unpublished.
    ~RuntimeLifetime() { ProcessCalibrationDatabase::unpublish(database.get()); }

private:
    std::shared_ptr<CalibrationDatabase> database;
};

// A wrapper (and so its adapter) shared by decoders that come and go outlives the runtime whose
// store it took when it was made.
TEST(IspAdapter, KeepsTheDatabasePublishedWhenItWasMadeAcrossRuntimeLifetimes)
{
    // The published database is shared by the whole process, so the test depends on no other
    // having left one behind.
    ASSERT_EQ(ProcessCalibrationDatabase::get(), nullptr);
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const std::string packages = directory.path().toStdString();
    DimensionsFactory factory(64, 32, 12);
    Ticket frame;
    frame.sourceId = 3;
    // Sets up a frame and returns the database that the adapter then offers, to show that a new
    // context doesn't fetch the published one again.
    auto setUpFrame = [&](TestIspAdapter& adapter) {
        adapter.setContext(frame, factory.get(2, 1, 0, 0), factory.get(5, 1, 0, 8), {});
        return adapter.scale.context().calibrationDatabase;
    };

    // Made while nothing is published, so it has no database, and it must still have none at the
    // end although two runtimes have come and gone.
    TestIspAdapter withoutRuntime;
    std::unique_ptr<TestIspAdapter> adapter;
    // A weak pointer, so that the test doesn't keep the store alive itself and can see when the
    // last holder lets go.
    std::weak_ptr<CalibrationDatabase> first;
    {
        const RuntimeLifetime runtime(packages);
        adapter = std::make_unique<TestIspAdapter>();
        first = ProcessCalibrationDatabase::share();
        ASSERT_FALSE(first.expired());
        EXPECT_EQ(setUpFrame(*adapter), first.lock().get());
    }
    EXPECT_EQ(ProcessCalibrationDatabase::get(), nullptr);
    EXPECT_FALSE(first.expired()) << "the adapter keeps its store after the runtime ends";
    {
        const RuntimeLifetime runtime(packages);
        // A second database is published by now, but the adapter stays with the first.
        CalibrationDatabase* database = setUpFrame(*adapter);
        EXPECT_EQ(database, first.lock().get()) << "the store it was made with";
        ASSERT_NE(database, nullptr);
        EXPECT_FLOAT_EQ(database->getSensorParameter(frame, CalibrationKey::cx, 7.5f), 7.5f)
            << "still a working store: a camera without a package answers the default";
        // An adapter made now takes the second runtime's database, and has it from construction,
        // before any setContext().
        const TestIspAdapter later;
        EXPECT_EQ(later.scale.context().calibrationDatabase, ProcessCalibrationDatabase::get());
    }
    EXPECT_EQ(setUpFrame(withoutRuntime), nullptr);
    // The first runtime is long gone, which leaves this adapter as the only holder.
    adapter.reset();
    EXPECT_TRUE(first.expired()) << "the store ends with its last holder";

    // A database published by plain pointer is its publisher's to keep alive.
    int storage = 0;
    auto* unowned = reinterpret_cast<CalibrationDatabase*>(&storage); // compared, never dereferenced
    ProcessCalibrationDatabase::publish(unowned);
    // There is no ownership to share for a plain pointer, so share() gives null while the adapter
    // below still takes the pointer itself.
    EXPECT_EQ(ProcessCalibrationDatabase::share(), nullptr);
    const TestIspAdapter withUnowned;
    // Unpublishing doesn't reach adapters already made: they keep the plain pointer, so its owner
    // must keep the database alive for as long as they use it.
    ProcessCalibrationDatabase::unpublish(unowned);
    EXPECT_EQ(withUnowned.scale.context().calibrationDatabase, unowned);
    EXPECT_EQ(ProcessCalibrationDatabase::get(), nullptr);
}

} // namespace
