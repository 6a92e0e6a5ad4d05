/*
 * Runs small frame algorithms directly, without a pipe, to check how process() treats pins,
 * tickets and failures. The fixture creates a real handle on the test factory, prepares each
 * algorithm through make(), and files tickets with feed(). process() then reads the selected frame
 * from `inputs`, and whatever it hands out is recorded in `outputs`.
 */
#include "HostAlgorithms.h"

#include "Exception.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContainer.h"
#include "ImageSettings.h"
#include "InputContainerImpl.h"
#include "MultiFrameAlgorithm.h"
#include "OutputContainer.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace IxaIsp;
using namespace IxaIspTest;

namespace {

// Copies pin "In" in place and hands it out on pin "Out".
class Renamed : public SingleFrameAlgorithm
{
public:
    Renamed()
        : SingleFrameAlgorithm(1)
    {
        // The names are set in the constructor so that they are in place before make() calls
        // initialize().
        setInputPinName("In");
        setOutputPinName("Out");
    }
    void processImageInPlace(const std::shared_ptr<Image>&) override { ++runs; }
    int runs = 0;
};

// Two inputs, an output pin named after neither, and no output format.
class Unformatted : public FrameAlgorithm
{
public:
    Unformatted()
        : FrameAlgorithm(0)
    {
    }
    void initialize() override
    {
        addInputPin("A");
        addInputPin("B");
        addOutputPin("C");
    }
};

// Leaves initialize() alone and so declares no pins at all.
class NoPins : public MultiFrameAlgorithm
{
public:
    void processFrames(InputContainer&, OutputContainer&) override {}
};

class FrameAlgorithmTest : public ::testing::Test
{
protected:
    std::shared_ptr<Handle> handle = createHandle(std::make_shared<TestFactory>());
    InputContainerImpl inputs;
    Collect outputs;

    // Builds a ticket with an image one float wide, settings of its own and a fresh id. Two calls
    // therefore give two different frames.
    std::shared_ptr<Ticket> ticket(float value)
    {
        auto t = handle->createTicket();
        t->setImage(hostImage(*handle, {value}));
        t->setSettings(handle->createImageSettings());
        t->assignNewId();
        return t;
    }

    template <class T>
    std::shared_ptr<T> make(const std::string& name)
    {
        // Type name, handle and instance name are set before initialize(). The algorithm gets a
        // raw handle pointer, so the fixture's `handle` must outlive it.
        auto algorithm = std::make_shared<T>();
        algorithm->setTypeName(name);
        algorithm->setHandle(handle.get());
        algorithm->setInstanceName(name);
        algorithm->initialize();
        return algorithm;
    }
};

TEST_F(FrameAlgorithmTest, InPlaceWithRenamedPinsHandsOutTheInputImageOnTheOutputPin)
{
    auto algorithm = make<Renamed>("Renamed");
    auto in = ticket(4.0f);
    feed(inputs, {{"In", in}});
    algorithm->process(inputs, outputs);
    ASSERT_EQ(outputs.items.size(), 1u);
    EXPECT_EQ(outputs.items[0].first, "Out");
    // The output is a new ticket, but it shares the input's image and settings and keeps its id.
    EXPECT_NE(outputs.items[0].second, in);
    EXPECT_EQ(outputs.items[0].second->getImage(), in->getImage());
    EXPECT_EQ(outputs.items[0].second->getSettings(), in->getSettings());
    EXPECT_EQ(outputs.items[0].second->getId(), in->getId());
    EXPECT_EQ(algorithm->runs, 1);
}

TEST_F(FrameAlgorithmTest, FailuresOfMismatchedPins)
{
    auto algorithm = make<Unformatted>("Unformatted");
    auto a = ticket(1.0f);
    auto b = ticket(2.0f);
    // feed() selects the frame id of the first ticket, so B must carry the same id to belong to
    // that frame.
    b->setId(a->getId());
    feed(inputs, {{"A", a}, {"B", b}});
    try {
        algorithm->process(inputs, outputs);
        FAIL();
    } catch (const Exceptions::NotFound& error) {
        EXPECT_STREQ(error.what(), "Output format not found");
    }
    // Settings are stored under the instance name. Switching the algorithm off leads to a
    // different failure, because two inputs cannot be passed through to one output.
    auto pool = handle->createSettingsPool();
    pool->set("enabled", false);
    a->getSettings()->setAlgorithmSettings("Unformatted", pool);
    try {
        algorithm->process(inputs, outputs);
        FAIL();
    } catch (const Exceptions::InternalError& error) {
        EXPECT_STREQ(error.what(), "Cannot disable algorithms that do not have matching pin counts");
    }
    EXPECT_TRUE(outputs.items.empty());
}

TEST_F(FrameAlgorithmTest, MultiFrameWithoutInputPinsFailsOutOfRange)
{
    auto algorithm = make<NoPins>("NoPins");
    // The type expected here is the standard library's std::out_of_range, not the library's own
    // OutOfRange.
    EXPECT_THROW(algorithm->process(inputs, outputs), std::out_of_range);
}

} // namespace
