/*
 * Builds small pipes of sources, algorithms and sinks and checks which tickets come out of them,
 * in what order and with which pixels. The usual path is the same throughout: push tickets into a
 * source, call run(), then take the finished tickets from a sink, which empties it. Frames are
 * matched by ticket id, so tests that join two inputs give both tickets the same id. The
 * asynchronous tests also steer the device's downloads by hand, because a sink hands out a device
 * ticket only once its download is done. Other tests provoke errors and compare the exact message
 * texts, so rewording a message breaks them.
 */
#include "HostAlgorithms.h"

#include "Cast.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageSettings.h"
#include "PinContainerImpl.h"
#include "Pipe.h"
#include "PipeConfigurer.h"
#include "RndFeatures.h"
#include "Rnd_Logger.h"
#include "Rnd_LoggerInterface.h"
#include "SettingsPool.h"
#include "Sink.h"
#include "SinkStage.h"
#include "Source.h"
#include "SourceStage.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace IxaIsp;
using namespace IxaIspTest;

namespace {

class PipeTest : public ::testing::Test
{
protected:
    // gtest constructs a new fixture object for every test, so each test works with a handle and
    // factory of its own.
    std::shared_ptr<Handle> handle = createHandle(std::make_shared<TestFactory>());

    // Makes a ticket with a host image, its own settings object and a new id. A test that needs
    // two tickets to count as one frame overwrites the id afterwards with setId().
    std::shared_ptr<Ticket> ticket(const std::vector<float>& values)
    {
        auto t = handle->createTicket();
        t->setImage(hostImage(*handle, values));
        t->setSettings(handle->createImageSettings());
        t->assignNewId();
        return t;
    }

    std::shared_ptr<Algorithm> algorithm(const std::string& type, const std::string& name)
    {
        auto a = handle->createAlgorithm(type);
        a->setInstanceName(name);
        return a;
    }

    // Input -> Output with an asynchronous sink; the device context holds every download until
    // the test releases it.
    struct AsyncPipe
    {
        std::shared_ptr<Pipe> pipe;
        std::shared_ptr<Source> source;
        std::shared_ptr<Sink> sink;
        std::shared_ptr<DevContext> dev;
    };
    // Returns with downloads already held, so a device ticket pushed into this pipe stays
    // unfinished until the test calls release() or releaseOne() on p.dev->transfer.
    AsyncPipe asyncPipe(const std::string& type)
    {
        AsyncPipe p;
        p.pipe = handle->createPipe(type);
        p.source = p.pipe->addSource("Input");
        p.sink = p.pipe->addSink("Output");
        p.pipe->connect("Input", "Output");
        p.sink->setAsync(true);
        p.dev = castTo<DevContext>(handle->getContext("Dev"));
        p.dev->transfer->holdDownloads();
        return p;
    }

    // A ticket whose image lives on the device, so that a sink has to download it.
    std::shared_ptr<Ticket> deviceTicket(DevContext& dev)
    {
        // The ticket gets neither settings nor a new id. That is enough here because the
        // asynchronous pipes link the source straight to the sink, with no algorithm in between to
        // read settings.
        auto t = handle->createTicket();
        t->setImage(dev.createImage(Format::packed2d(2, 1, DataType::R32_FLOAT), nullptr, 0));
        return t;
    }
};

// Sends 100 tickets one by one through offset, gain and square. For n = 1 the offset is 0.25 and
// the gain 1.1, so the first pixel goes 1 -> 1.25 -> 1.375 -> 1.890625.
TEST_F(PipeTest, ChainOfThreeHostAlgorithmsMatchesDirectComputationForHundredTickets)
{
    auto configurer = handle->createPipeConfigurer("Chain");
    auto pipe = configurer->getPipe();
    for (int n = 0; n < 100; ++n) {
        const std::vector<float> input = {float(n), float(n) * 0.5f, -float(n), 3.0f};
        // The offset repeats every 7 tickets and the gain every 5, so a pair of values comes back
        // only after 35 tickets. A stage that kept the settings of an earlier ticket would
        // therefore give wrong pixels.
        const float offset = 0.25f * float(n % 7);
        const float gain = 1.0f + 0.1f * float(n % 5);
        auto t = configurer->createTicket(hostImage(*handle, input));
        // Settings are looked up by the algorithm's instance name and must be in place before
        // run() processes the ticket.
        t->getSettings()->getAlgorithmSettings("First")->set("offset", offset);
        t->getSettings()->getAlgorithmSettings("Second")->set("gain", gain);
        pipe->getSource(0)->push(t);
        pipe->run();
        auto finished = pipe->getSink(0)->takeTickets();
        // Exactly one ticket per round also shows that the previous takeTickets() left nothing
        // behind in the sink.
        ASSERT_EQ(finished->size(), 1u) << "ticket " << n;
        EXPECT_EQ(finished->front()->getId(), t->getId());
        const std::vector<float> output = pixels(finished->front()->getImage());
        ASSERT_EQ(output.size(), input.size());
        for (size_t i = 0; i < input.size(); ++i) {
            const float expected = (input[i] + offset) * gain * ((input[i] + offset) * gain);
            // The comparison allows a few units in the last place, as the stages need not round in
            // the same way as the single expression above.
            EXPECT_FLOAT_EQ(output[i], expected) << "ticket " << n << " pixel " << i;
        }
    }
}

// Stages are linked by name, so the order in which they were added must not matter. No settings
// are given, and the expected values rest on an offset of 1: {1, 2} becomes {2, 3}, then squared
// {4, 9}.
TEST_F(PipeTest, ReverseBuildOrderGivesTheSameResult)
{
    auto pipe = handle->createPipe("Reverse");
    auto sink = pipe->addSink("Output");
    pipe->addAlgorithm(algorithm("Square", "B"), "B");
    pipe->addAlgorithm(algorithm("Offset", "A"), "A");
    auto source = pipe->addSource("Input");
    pipe->connect("Input", "A");
    pipe->connect("A", "B");
    pipe->connect("B", "Output");
    source->push(ticket({1.0f, 2.0f}));
    pipe->run();
    auto finished = sink->takeTickets();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_EQ(pixels(finished->front()->getImage()), (std::vector<float>{4.0f, 9.0f}));
    // A second take yields an empty list, not a null pointer, so callers may use the result
    // without a check.
    EXPECT_TRUE(sink->takeTickets()->empty());
}

// The assertions compare shared pointers, not contents: both sinks receive the very ticket that
// was pushed. Fan-out makes no copy, so a change made to the ticket on one branch is visible on
// the other.
TEST_F(PipeTest, FanOutDeliversTheSameTicketObjectToEveryTarget)
{
    auto pipe = handle->createPipe("FanOut");
    auto source = pipe->addSource("Input");
    auto left = pipe->addSink("Left");
    auto right = pipe->addSink("Right");
    pipe->connect("Input", "Output", "Left", "Input");
    pipe->connect("Input", "Output", "Right", "Input");
    auto t = ticket({1.0f});
    source->push(t);
    pipe->run();
    auto a = left->takeTickets();
    auto b = right->takeTickets();
    ASSERT_EQ(a->size(), 1u);
    ASSERT_EQ(b->size(), 1u);
    EXPECT_EQ(a->front(), t);
    EXPECT_EQ(b->front(), t);
}

// connect() accepts the same link twice; the error appears only in run(), when the source delivers
// its one ticket twice to pin A.
TEST_F(PipeTest, DuplicateLinkIntoProcessingStageFailsWithSameFrameId)
{
    auto pipe = handle->createPipe("Dup");
    auto source = pipe->addSource("Input");
    // A join waits for its second pin, so the first copy is still held when the second arrives.
    pipe->addAlgorithm(algorithm("Join", "A"), "A");
    pipe->connect("Input", "Output", "A", "A");
    pipe->connect("Input", "Output", "A", "A");
    source->push(ticket({1.0f}));
    try {
        pipe->run();
        // FAIL() records the failure and returns from the test, so the catch below sees only what
        // run() throws.
        FAIL() << "expected a failure";
    } catch (const Exceptions::InternalError& error) {
        EXPECT_STREQ(error.what(), "Same frame id arrived multiple times");
    }
}

// A join pairs its inputs by frame id. Two frames wait at pin A and only the second gets a partner
// at pin B, so the join runs once and gives {10 + 100, 20 + 200} = {110, 220}. The first frame
// just stays waiting.
TEST_F(PipeTest, TwoPinJoinRunsOnlyWhenBothInputsOfAFrameArrived)
{
    auto pipe = handle->createPipe("Join");
    auto a = pipe->addSource("SourceA");
    auto b = pipe->addSource("SourceB");
    // The typed pointer is kept to read the run counter later. The static cast is unchecked, so
    // the type string must name an algorithm that the factory really makes as a Join.
    auto join = std::static_pointer_cast<Join>(algorithm("Join", "J"));
    pipe->addAlgorithm(join, "J");
    auto sink = pipe->addSink("Output");
    pipe->connect("SourceA", "Output", "J", "A");
    pipe->connect("SourceB", "Output", "J", "B");
    pipe->connect("J", "Output");

    auto first = ticket({1.0f, 2.0f});
    auto second = ticket({10.0f, 20.0f});
    a->push(first);
    a->push(second);
    pipe->run();
    // A run with half of the inputs is no error: it processes nothing and leaves the frames
    // waiting for a later run.
    EXPECT_EQ(join->runs, 0);
    EXPECT_TRUE(sink->takeTickets()->empty());

    auto partner = ticket({100.0f, 200.0f});
    // Taking over the id turns two separately made tickets into one frame; with its own new id the
    // partner would match nothing.
    partner->setId(second->getId());
    b->push(partner);
    pipe->run();
    EXPECT_EQ(join->runs, 1);
    auto finished = sink->takeTickets();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_EQ(finished->front()->getId(), second->getId());
    // Each ticket has its own settings object, so this shows that the result carries the settings
    // of the ticket from pin A, not those of the partner from pin B.
    EXPECT_EQ(finished->front()->getSettings(), second->getSettings());
    EXPECT_EQ(pixels(finished->front()->getImage()), (std::vector<float>{110.0f, 220.0f}));
}

// A stage that throws must not lose its frame. The failed ticket is processed again in the second
// run and reaches the join, where 1 + 5 gives the expected 6.
TEST_F(PipeTest, FailedProcessKeepsItsFrameAndRetriesIt)
{
    auto pipe = handle->createPipe("Retry");
    auto source = pipe->addSource("Input");
    auto flaky = std::static_pointer_cast<Flaky>(algorithm("Flaky", "F"));
    pipe->addAlgorithm(flaky, "F");
    pipe->addAlgorithm(algorithm("Join", "J"), "J");
    auto sink = pipe->addSink("Output");
    auto other = pipe->addSource("Other");
    pipe->connect("Input", "F");
    pipe->connect("F", "Output", "J", "A");
    pipe->connect("Other", "Output", "J", "B");
    pipe->connect("J", "Output");

    // The failing frame stays complete in F; the next arrival at F processes it first.
    flaky->failures = 1;
    auto failed = ticket({1.0f});
    source->push(failed);
    EXPECT_THROW(pipe->run(), Exceptions::InternalError);

    auto partner = ticket({5.0f});
    partner->setId(failed->getId());
    other->push(partner);
    // This ticket is what makes F work again. It has no partner at pin B, so its own frame waits
    // in the join and the sink gets only the retried one.
    auto next = ticket({2.0f});
    source->push(next);
    pipe->run();
    auto finished = sink->takeTickets();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_EQ(finished->front()->getId(), failed->getId());
    EXPECT_EQ(pixels(finished->front()->getImage()), std::vector<float>{6.0f});
}

// A disabled algorithm hands on the incoming ticket itself instead of making a new one, so both
// the pointer and the pixel value 3 stay as they were.
TEST_F(PipeTest, DisabledAlgorithmPassesTheSameTicketThrough)
{
    auto pipe = handle->createPipe("Disabled");
    auto source = pipe->addSource("Input");
    pipe->addAlgorithm(algorithm("Gain", "G"), "G");
    auto sink = pipe->addSink("Output");
    pipe->connect("Input", "G");
    pipe->connect("G", "Output");
    auto t = ticket({3.0f});
    auto pool = handle->createSettingsPool();
    pool->set("enabled", false);
    // The key is the instance name "G", not the algorithm type "Gain".
    t->getSettings()->setAlgorithmSettings("G", pool);
    source->push(t);
    pipe->run();
    auto finished = sink->takeTickets();
    ASSERT_EQ(finished->size(), 1u);
    EXPECT_EQ(finished->front(), t);
    EXPECT_EQ(pixels(t->getImage()), std::vector<float>{3.0f});
}

// Runs a table of wrong building calls, each of which must throw its exact text, and then checks
// that the pipe still has only the two stages from the setup and no link.
TEST_F(PipeTest, BuildingFailuresLeaveThePipeUnchanged)
{
    auto pipe = handle->createPipe("Build");
    pipe->addSource("Input");
    pipe->addAlgorithm(algorithm("Join", "J"), "J");
    struct Case
    {
        std::function<void()> call;
        const char* text;
    };
    // Sources, sinks and algorithms share one set of names: adding a source called "J" fails
    // although "J" is an algorithm, and the text names the kind being added. The two-name
    // connect() ends in "Out of range" for the join, which has two input pins.
    const std::vector<Case> cases = {
        {[&] { pipe->addSource("J"); }, "Source with same instance name exists"},
        {[&] { pipe->addSink("Input"); }, "Sink with same instance name exists"},
        {[&] { pipe->addAlgorithm(algorithm("Offset", "J"), "J"); }, "Algorithm with same instance name exists"},
        {[&] { pipe->connect("Nope", "Output", "J", "A"); }, "Stage Nope not found"},
        {[&] { pipe->connect("Input", "Output", "Nope", "A"); }, "Stage Nope not found"},
        {[&] { pipe->connect("Input", "Sum", "J", "A"); }, "Output pin Sum not found"},
        {[&] { pipe->connect("Input", "Output", "J", "C"); }, "Pin C not found"},
        {[&] { pipe->connect("Input", "Nope"); }, "Stage not found"},
        {[&] { pipe->connect("Input", "J"); }, "Out of range"},
        {[&] { pipe->getSource("Nope"); }, "Source not found"},
        {[&] { pipe->getSink("Nope"); }, "Sink not found"},
        {[&] { pipe->getAlgorithm("Input"); }, "Algorithm not found"},
        {[&] {
             std::string o, i;
             pipe->getConnection("Nope", 0, o, i);
         },
         "Algorithm not found"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            // ADD_FAILURE() lets the loop go on, so one missing exception does not hide the
            // results of the remaining cases.
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const Exceptions::Exception& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    EXPECT_EQ(pipe->getSources()->size(), 1u);
    EXPECT_EQ(pipe->getAlgorithms()->size(), 1u);
    EXPECT_TRUE(pipe->getSinks()->empty());
    EXPECT_EQ(pipe->getConnectionCount("Input"), 0u);
    // A lookup by index is expected to throw std::out_of_range, while the lookup by name in the
    // table throws "Source not found".
    EXPECT_THROW(pipe->getSource(5), std::out_of_range);
}

// Seen as an algorithm, a pipe turns its sources into input pins and its sinks into output pins,
// named after the stages. Its type name is the name given to createPipe().
TEST_F(PipeTest, PipeAsAlgorithmReportsSourcesAndSinksAsPins)
{
    auto pipe = handle->createPipe("Inner");
    pipe->addSource("In");
    pipe->addSink("Out");
    pipe->connect("In", "Out");
    PinContainerImpl inputs, outputs;
    pipe->getPinNames(inputs, outputs);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs.getName(0), "In");
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs.getName(0), "Out");
    EXPECT_EQ(pipe->getTypeName(), "Inner");
    std::string o, i;
    // The pin names must be written before the target is looked up, because the checks below read
    // them after the exception.
    EXPECT_THROW(pipe->getConnection("In", 0, o, i), Exceptions::NotFound);
    // A sink is no algorithm, but the link's pins are reported all the same.
    EXPECT_EQ(o, "Output");
    EXPECT_EQ(i, "Input");
    // "In" has a single link, so index 1 is the first one out of range.
    EXPECT_THROW(pipe->getConnection("In", 1, o, i), Exceptions::OutOfRange);
}

// Keeps every line that reaches the logger.
class Lines : public Rnd_LoggerInterface
{
public:
    // The level is put directly in front of the text, so level 2 with "x" is kept as "2x". Tests
    // therefore search within a line instead of comparing all of it.
    void write(int level, const char* text) override { lines.emplace_back(std::to_string(level) + text); }
    std::vector<std::string> lines;
};

// A host image needs no download, so its ticket finishes within run() and overtakes the device
// ticket pushed before it.
TEST_F(PipeTest, AsyncSinkFinishesDeviceTicketsOnlyAfterTheirDownload)
{
    const AsyncPipe p = asyncPipe("Async");

    auto device = deviceTicket(*p.dev);
    auto host = ticket({1.0f});
    p.source->push(device);
    p.source->push(host);
    p.pipe->run();
    auto early = p.sink->takeTickets();
    ASSERT_EQ(early->size(), 1u);
    EXPECT_EQ(early->front(), host);

    // The release has to come before waitPending(), which would otherwise wait for a download that
    // the test itself is holding back.
    p.dev->transfer->release();
    p.sink->waitPending();
    auto late = p.sink->takeTickets();
    ASSERT_EQ(late->size(), 1u);
    EXPECT_EQ(late->front(), device);
}

// Tickets leave an asynchronous sink in the order their downloads complete, not in the order they
// were pushed.
TEST_F(PipeTest, AsyncSinkFinishesInCompletionOrderAndSyncWaitDoesNotWait)
{
    const AsyncPipe p = asyncPipe("Order");
    std::vector<std::shared_ptr<Ticket>> tickets;
    // Keeping the tickets in push order lets tickets[i] stand for the download that releaseOne(i)
    // completes.
    auto push = [&] {
        tickets.push_back(deviceTicket(*p.dev));
        p.source->push(tickets.back());
    };
    push();
    push();
    p.pipe->run();
    EXPECT_TRUE(p.sink->takeTickets()->empty());

    // Download 1 is released before download 0, so the sink must deliver tickets[1] first.
    ASSERT_TRUE(p.dev->transfer->releaseOne(1));
    ASSERT_TRUE(p.dev->transfer->releaseOne(0));
    p.sink->waitPending();
    auto finished = p.sink->takeTickets();
    ASSERT_EQ(finished->size(), 2u);
    EXPECT_EQ(finished->at(0), tickets[1]);
    EXPECT_EQ(finished->at(1), tickets[0]);

    // Out of asynchronous mode the sink no longer waits, not even for a download still in flight.
    push();
    p.pipe->run();
    // Comparing the counter before and after shows that waitPending() did not even ask the
    // transfer to wait.
    const int waits = p.dev->transfer->waitCalls();
    p.sink->setAsync(false);
    p.sink->waitPending();
    EXPECT_EQ(p.dev->transfer->waitCalls(), waits);
    EXPECT_TRUE(p.sink->takeTickets()->empty());
    // The index goes on counting over finished downloads: the third download is number 2 although
    // 0 and 1 are gone. The ticket still arrives after the mode change, and since it is taken at
    // once, the completion must have reached the sink when releaseOne() returns.
    ASSERT_TRUE(p.dev->transfer->releaseOne(2));
    auto last = p.sink->takeTickets();
    ASSERT_EQ(last->size(), 1u);
    EXPECT_EQ(last->front(), tickets[2]);
}

// Uses the stages without a pipe. A source has one output pin, "Output", and no input; a sink has
// one input pin, "Input", and no output. So index 1 is out of range on the side with a pin, and
// index 0 already on the side without one.
TEST_F(PipeTest, StagesCheckTheirFixedPins)
{
    auto source = std::make_shared<SourceStage>("In");
    // The stage gets a raw handle pointer; the fixture's handle outlives this local sink.
    auto sink = std::make_shared<SinkStage>(handle.get(), "Out");
    auto t = ticket({1.0f});
    struct Case
    {
        std::function<void()> call;
        const char* text;
    };
    const std::vector<Case> cases = {
        {[&] { source->receive(t, "Input"); }, "Not found"},   {[&] { sink->receive(t, "Output"); }, "Not found"},
        {[&] { source->getInputPinName(0); }, "Out of range"}, {[&] { source->getOutputPinName(1); }, "Out of range"},
        {[&] { sink->getInputPinName(1); }, "Out of range"},   {[&] { sink->getOutputPinName(0); }, "Out of range"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const Exceptions::Exception& error) {
            EXPECT_STREQ(error.what(), c.text);
        }
    }
    EXPECT_TRUE(source->hasOutputPin("Output"));
    EXPECT_FALSE(source->hasInputPin("Input"));
    EXPECT_FALSE(source->hasInputPin("Output"));
    EXPECT_TRUE(sink->hasInputPin("Input"));
    EXPECT_FALSE(sink->hasOutputPin("Output"));
    EXPECT_TRUE(source->isDumpEnabled());
    EXPECT_TRUE(sink->isDumpEnabled());
    StageOutputList outputs;
    source->takeOutputs(outputs);
    sink->takeOutputs(outputs);
    EXPECT_TRUE(outputs.empty()) << "a failed receive stores nothing";
    EXPECT_TRUE(sink->takeTickets()->empty());
}

// Reports a completion that belongs to no frame of the sink. An exception leaving a thread's entry
// function ends the process, so the error has to go to the logger, and no ticket may appear.
TEST_F(PipeTest, UnknownCompletionOnCallbackThreadIsLoggedNotThrown)
{
    auto lines = std::make_shared<Lines>();
    handle->getRndFeatures()->getLogger()->setSink(lines);
    // Level 0 lets the message through whatever level it is logged with.
    handle->getRndFeatures()->getLogger()->setMinLevel(0);
    auto pipe = handle->createPipe("Foreign");
    auto sink = std::dynamic_pointer_cast<SinkStage>(pipe->addSink("Output"));
    ASSERT_NE(sink, nullptr);
    // Only the address matters: it serves as a token that matches no frame the sink knows.
    int unrelated = 0;
    auto dev = castTo<DevContext>(handle->getContext("Dev"));
    dev->transfer->completeForeign(sink, &unrelated);
    EXPECT_TRUE(sink->takeTickets()->empty());
    ASSERT_EQ(lines->lines.size(), 1u);
    EXPECT_NE(lines->lines.front().find("Completed frame not found from pool"), std::string::npos);
}

} // namespace
