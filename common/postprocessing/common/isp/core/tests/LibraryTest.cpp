/*
 * Checks how a handle, its item factory, pipe configurers and algorithms create, name, share and
 * configure objects. Creating a handle initializes the factory, after which names can be looked up
 * and objects made. Registry lookups return one shared object per handle, while create calls
 * return new ones. The later tests follow a frame's settings from a ticket or a hand-made pool
 * into an algorithm's parameters and enabled state.
 */
#include "HostAlgorithms.h"

#include "Algorithm.h"
#include "Context_Cpu.h"
#include "Exception.h"
#include "Handle.h"
#include "Image.h"
#include "ImageSettings.h"
#include "ItemFactory.h"
#include "ItemFactory_Default.h"
#include "PinContainerImpl.h"
#include "Pipe.h"
#include "PipeConfigurerBase.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <gtest/gtest.h>

using namespace IxaIsp;
using namespace IxaIspTest;

namespace {

// Makes a new factory for each handle, since a factory can be initialized only once.
std::shared_ptr<Handle> makeHandle()
{
    return createHandle(std::make_shared<TestFactory>());
}

// Lookup must match the registered name exactly, and the failure text must repeat the name that
// was asked for.
TEST(ItemFactory, NameListsComeInByteOrderAndLookupIsCaseSensitive)
{
    auto factory = std::make_shared<TestFactory>();
    auto handle = createHandle(factory);
    EXPECT_EQ(*factory->getAlgorithmNames(),
              (NameList{"Blend", "Flaky", "Gain", "Join", "Loose", "Offset", "Shift", "Square", "Unbuildable"}));
    EXPECT_EQ(*factory->getPipeConfigurerNames(), (NameList{"Broken", "Chain", "Kernels", "Nested"}));
    // "Cpu" is not among the factory's contexts although handle->getContext("Cpu") works; asking
    // the factory itself to create it fails, as the last case below shows.
    EXPECT_EQ(*factory->getContextNames(), NameList{"Dev"});
    struct Case
    {
        std::function<void()> call;
        const char* text;
    };
    const std::vector<Case> cases = {
        {[&] { handle->createAlgorithm("offset"); }, "Algorithm offset not found"},
        {[&] { handle->getPipeConfigurer("chain"); }, "Pipe configurer chain not found"},
        {[&] { handle->getContext("Vulkan"); }, "Context Vulkan not found"},
        {[&] { factory->createContext("Cpu"); }, "Context Cpu not found"},
    };
    for (const auto& c : cases) {
        // Written out with try and catch because the message is compared too. ADD_FAILURE() lets
        // the remaining cases run, and an exception of another type would still fail the test.
        try {
            c.call();
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const Exceptions::NotFound& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    auto a = handle->createAlgorithm("Offset");
    auto b = handle->createAlgorithm("Offset");
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getTypeName(), "Offset");
    // The instance name stays empty until the caller sets it; creation fills in just the type name
    // and the handle.
    EXPECT_EQ(a->getInstanceName(), "");
    EXPECT_TRUE(a->isEnabled());
    EXPECT_EQ(std::dynamic_pointer_cast<AlgorithmBase>(a)->getHandle(), handle.get());
}

// createHandle() has already initialized the factory, so registering the same names again must
// throw. The count of 9 afterwards shows that the failed attempt left the list as it was.
TEST(ItemFactory, SecondInitializeFailsAtTheFirstRegistration)
{
    auto factory = std::make_shared<TestFactory>();
    auto handle = createHandle(factory);
    try {
        factory->initialize(handle.get());
        FAIL();
    } catch (const Exceptions::InternalError& error) {
        EXPECT_STREQ(error.what(), "Internal error");
    }
    EXPECT_EQ(factory->getAlgorithmNames()->size(), 9u);
}

TEST(ItemFactory, DefaultFactoryIsNamedDefault)
{
    auto factory = createDefaultFactory();
    EXPECT_EQ(factory->getName(), "Default");
    auto handle = createHandle(factory);
    EXPECT_THROW(handle->createAlgorithm("NoSuchAlgorithm"), Exceptions::NotFound);
    // The processing algorithms are made under their type names.
    for (const std::string type : {"DataConversion", "ImageDataConversion", "InverseEncodingMapping",
                                   "FixedPatternNoise", "Levels", "DeadPixelRemoval"}) {
        EXPECT_EQ(handle->createAlgorithm(type)->getTypeName(), type);
    }
}

TEST(Handle, RegistriesReturnTheSameObjectAndCreateCallsNewOnes)
{
    auto handle = makeHandle();
    EXPECT_EQ(handle->getContext("Cpu"), handle->getContext("Cpu"));
    EXPECT_EQ(handle->getContext("Dev"), handle->getContext("Dev"));
    EXPECT_EQ(handle->getContext<Context_Cpu>()->getTypeName(), "Cpu");
    auto chain = handle->getPipeConfigurer("Chain");
    EXPECT_EQ(handle->getPipeConfigurer("Chain"), chain);
    EXPECT_EQ(chain->getPipe()->getAlgorithms()->size(), 3u);
    auto one = handle->createPipeConfigurer("Chain");
    auto two = handle->createPipeConfigurer("Chain");
    EXPECT_NE(one->getPipe(), two->getPipe());
    // "Broken" is a registered name, so this NotFound arises while the configurer is being made,
    // not from looking it up.
    EXPECT_THROW(handle->getPipeConfigurer("Broken"), Exceptions::NotFound);
    // The image itself can be created, but it has no size to report until it gets content.
    EXPECT_THROW(handle->createImage(false)->getWidth(), Exceptions::InvalidState);
    // Id 0 marks a ticket that has not been given an id yet.
    EXPECT_EQ(handle->createTicket()->getId(), 0u);
}

// Contexts, image pool, feature object and cached configurers are compared by pointer, and each
// context must point back to the handle that made it.
TEST(Handle, TwoHandlesShareNothing)
{
    auto first = makeHandle();
    auto second = makeHandle();
    EXPECT_NE(first->getContext("Cpu"), second->getContext("Cpu"));
    EXPECT_NE(first->getContext("Dev"), second->getContext("Dev"));
    EXPECT_NE(first->getImagePool(), second->getImagePool());
    EXPECT_NE(first->getRndFeatures(), second->getRndFeatures());
    EXPECT_NE(first->getPipeConfigurer("Chain"), second->getPipeConfigurer("Chain"));
    EXPECT_EQ(first->getContext("Cpu")->getHandle(), first.get());
    EXPECT_EQ(second->getContext("Cpu")->getHandle(), second.get());
}

// A ticket from the outer configurer must also carry pools for instances that live in the nested
// one, because a frame passes through both with a single settings object.
TEST(PipeConfigurer, TicketCarriesEveryInstancesDefaultsNestedOnesFirst)
{
    auto handle = makeHandle();
    auto nested = handle->getPipeConfigurer("Nested");
    auto ticket = nested->createTicket(hostImage(*handle, {1.0f}));
    auto settings = ticket->getSettings();
    ASSERT_TRUE(settings->hasAlgorithmSettings("Inner"));
    ASSERT_TRUE(settings->hasAlgorithmSettings("Outer"));
    EXPECT_FLOAT_EQ(settings->getAlgorithmSettings("Inner")->getFloat("offset"), 1.0f);
    EXPECT_TRUE(settings->getAlgorithmSettings("Outer")->getBool("enabled"));
    EXPECT_EQ(nested->getAlgorithms()->count("Inner"), 1u);
    // A ticket can be made without an image and still gets an id of its own.
    EXPECT_NE(nested->createTicket(nullptr)->getId(), ticket->getId());
}

// The enabled state is kept in a frame's settings and not in the algorithm, so frames in flight
// can differ: switching "Second" off in a leaves b untouched.
TEST(PipeConfigurer, EnablingFollowsTheFramesSettings)
{
    auto handle = makeHandle();
    auto chain = std::dynamic_pointer_cast<PipeConfigurerBase>(handle->getPipeConfigurer("Chain"));
    ASSERT_NE(chain, nullptr);
    auto a = chain->createTicket(nullptr)->getSettings();
    auto b = chain->createTicket(nullptr)->getSettings();
    chain->disableAlgorithm(a, "Second");
    EXPECT_FALSE(chain->isAlgorithmEnabled(a, "Second"));
    EXPECT_TRUE(chain->isAlgorithmEnabled(b, "Second"));
    // "Third" cannot be disabled, so even a false written directly into its pool is ignored when
    // the state is queried.
    a->getAlgorithmSettings("Third")->set("enabled", false);
    EXPECT_TRUE(chain->isAlgorithmEnabled(a, "Third"));
    try {
        chain->disableAlgorithm(a, "Third");
        // Reached only if nothing was thrown; FAIL() then leaves the test at once.
        FAIL();
    } catch (const Exceptions::NotSupported& error) {
        EXPECT_STREQ(error.what(), "Algorithm Third cannot be disabled");
    }
    try {
        chain->disableAlgorithm(a, "Nope");
        FAIL();
    } catch (const Exceptions::NotFound& error) {
        EXPECT_STREQ(error.what(), "Algorithm Nope not found from pipe");
    }
    EXPECT_THROW(chain->popContainer(), Exceptions::InternalError);
}

// A configurer constructed directly, not through a handle, has nothing to create objects with.
// Listing its algorithms needs no handle and gives an empty map.
TEST(PipeConfigurer, WithoutHandleEveryCreatingCallFails)
{
    ChainConfigurer lonely;
    EXPECT_THROW(lonely.createPipe(), Exceptions::InvalidState);
    EXPECT_THROW(lonely.createTicket(nullptr), Exceptions::InvalidState);
    EXPECT_THROW(lonely.createAlgorithm("Offset", "x"), Exceptions::InvalidState);
    EXPECT_TRUE(lonely.getAlgorithms()->empty());
}

// A frame's settings, fed straight into an algorithm.
class AlgorithmBaseTest : public ::testing::Test
{
protected:
    std::shared_ptr<Handle> handle = makeHandle();
    // Declared after handle, which its initializer uses. The static cast does no check at run
    // time, so the type name must really produce an Offset.
    std::shared_ptr<Offset> offset = std::static_pointer_cast<Offset>(handle->createAlgorithm("Offset"));

    void SetUp() override
    {
        // applySettings() looks up the frame's pool under this name, so the tests store their
        // pools as "O".
        offset->setInstanceName("O");
        offset->initialize();
    }
};

// Separates two cases: without a pool for the instance the parameter keeps its value, while a pool
// that lacks the key sets it back to its default.
TEST_F(AlgorithmBaseTest, MissingSettingResetsParameterToDefault)
{
    // Differs from the default 1, so that a kept value and a reset one can be told apart.
    offset->offset->set(0.8f);
    auto settings = handle->createImageSettings();
    offset->applySettings(settings);
    EXPECT_FLOAT_EQ(offset->offset->get(), 0.8f) << "no pool for the instance keeps the value";
    settings->setAlgorithmSettings("O", handle->createSettingsPool());
    offset->applySettings(settings);
    EXPECT_FLOAT_EQ(offset->offset->get(), 1.0f);
}

TEST_F(AlgorithmBaseTest, EnabledComesFromTheFrameOnlyWhenTheAlgorithmCanBeDisabled)
{
    auto pool = handle->createSettingsPool();
    pool->set("enabled", false);
    auto settings = handle->createImageSettings();
    settings->setAlgorithmSettings("O", pool);
    offset->applySettings(settings);
    EXPECT_FALSE(offset->isEnabled());

    auto square = std::static_pointer_cast<AlgorithmBase>(handle->createAlgorithm("Square"));
    // Takes the same instance name so that it reads the very pool that has just disabled offset.
    square->setInstanceName("O");
    square->applySettings(settings);
    EXPECT_TRUE(square->isEnabled());
    auto exported = handle->createImageSettings();
    square->exportSettings(*exported);
    // An algorithm that cannot be disabled leaves the key out of its exported settings instead of
    // writing true.
    EXPECT_FALSE(exported->getAlgorithmSettings("O")->contains("enabled"));
}

TEST_F(AlgorithmBaseTest, PinNamesArePlain)
{
    PinContainerImpl inputs, outputs;
    offset->getPinNames(inputs, outputs);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs.getName(0), "Input");
    EXPECT_EQ(outputs.getName(0), "Output");
    // Constructed directly rather than by a handle, so there is none to return.
    Offset bare;
    EXPECT_THROW(bare.getHandle(), Exceptions::InvalidState);
}

} // namespace
