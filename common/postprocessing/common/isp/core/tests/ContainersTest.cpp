/*
 * Tests the containers that a pipe is built from: algorithms with their pin links, lists of pin
 * names, and the input side that gathers tickets by frame id. A stub algorithm supplies freely
 * chosen pins and can be told to fail its initialization, which lets the link checks run without
 * real processing. Failures are compared by exception type and exact text through messageOf. The
 * input tests feed tickets that carry just a frame id, then follow the cycle of add, findComplete,
 * select, get and release.
 */
#include "Algorithm.h"
#include "AlgorithmContainerImpl.h"
#include "Exception.h"
#include "InputContainerImpl.h"
#include "PinContainerImpl.h"
#include "TicketImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace IxaIsp;

namespace {

// An algorithm that only reports pins; its container operations go to a nested container, so it
// can be handed to code that expects a container.
class PinsOnly : public Algorithm
{
public:
    PinsOnly(std::vector<std::string> inputs, std::vector<std::string> outputs)
        : inputs(std::move(inputs))
        , outputs(std::move(outputs))
    {
    }
    void addAlgorithm(const std::shared_ptr<Algorithm>& a, const std::string& n) override { nested.addAlgorithm(a, n); }
    void connect(const std::string& s, const std::string& t) override { nested.connect(s, t); }
    void connect(const std::string& s, const std::string& o, const std::string& t, const std::string& i) override
    {
        nested.connect(s, o, t, i);
    }
    std::shared_ptr<AlgorithmList> getAlgorithms() override { return nested.getAlgorithms(); }
    std::shared_ptr<Algorithm> getAlgorithm(uint32_t index) override { return nested.getAlgorithm(index); }
    std::shared_ptr<Algorithm> getAlgorithm(const std::string& name) override { return nested.getAlgorithm(name); }
    uint32_t getConnectionCount(const std::string& s) override { return nested.getConnectionCount(s); }
    std::shared_ptr<Algorithm> getConnection(const std::string& s, uint32_t i, std::string& o, std::string& p) override
    {
        return nested.getConnection(s, i, o, p);
    }
    std::string getTypeName() const override { return "PinsOnly"; }
    void setInstanceName(const std::string& name) override { instance = name; }
    std::string getInstanceName() const override { return instance; }
    void initialize() override
    {
        // Throws before the counter moves, so initialized counts successful calls alone.
        if (failInitialize) {
            throw Exceptions::InvalidState("cannot initialize");
        }
        ++initialized;
    }
    bool isEnabled() const override { return true; }
    bool canBeDisabled(bool& enabledByDefault) const override
    {
        enabledByDefault = true;
        return false;
    }
    void exportSettings(ImageSettings&) override {}
    void getPinNames(PinContainer& in, PinContainer& out) override
    {
        // Reports pins in the order given to the constructor, which is what connecting by position
        // pairs on.
        for (const auto& pin : inputs) {
            in.add(pin);
        }
        for (const auto& pin : outputs) {
            out.add(pin);
        }
    }
    void process(InputContainer&, OutputContainer&) override {}

    int initialized = 0;
    bool failInitialize = false;

private:
    std::vector<std::string> inputs, outputs;
    std::string instance;
    // Separate from the container under test: links made there do not show up here.
    AlgorithmContainerImpl nested;
};

std::shared_ptr<PinsOnly> algo(std::vector<std::string> in, std::vector<std::string> out)
{
    return std::make_shared<PinsOnly>(std::move(in), std::move(out));
}

// Returns the text of an expected exception. One of another type escapes and fails the test, while
// no exception gives a marker string that matches none of the expected messages.
template <class E>
std::string messageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<no exception>";
}

std::shared_ptr<Ticket> ticket(uint64_t id)
{
    // Image and settings stay null; the frame id is all these tests need.
    auto t = std::make_shared<TicketImpl>();
    t->setId(id);
    return t;
}

} // namespace

TEST(AlgorithmContainer, AddsInstancesByUniqueNameAndInitializesThem)
{
    AlgorithmContainerImpl container;
    // Taken before anything is added, so the size check further down also shows that the list
    // follows later additions.
    auto list = container.getAlgorithms();
    auto a = algo({}, {"out"});
    container.addAlgorithm(a, "A");
    EXPECT_EQ(a->initialized, 1);
    EXPECT_EQ(messageOf<Exceptions::InvalidState>([&] { container.addAlgorithm(algo({}, {}), "A"); }),
              "Algorithm with same instance name exists");
    EXPECT_EQ(container.getAlgorithm("A"), a);
    EXPECT_EQ(list->size(), 1u);
    auto failing = algo({}, {});
    // An algorithm whose initialization throws must not stay in the container, so the lookup of
    // "F" has to fail.
    failing->failInitialize = true;
    EXPECT_THROW(container.addAlgorithm(failing, "F"), Exceptions::InvalidState);
    EXPECT_EQ(messageOf<Exceptions::NotFound>([&] { container.getAlgorithm("F"); }), "Algorithm not found");
    EXPECT_THROW(container.getAlgorithm(5u), std::out_of_range);
    // The container keeps the name on its own side; the algorithm's instance name is still empty.
    EXPECT_EQ(a->getInstanceName(), "");
}

TEST(AlgorithmContainer, OnePinLinksCheckNamesAndPins)
{
    AlgorithmContainerImpl container;
    container.addAlgorithm(algo({}, {"x"}), "A");
    container.addAlgorithm(algo({"in"}, {"out"}), "B");
    // Each call gets one argument wrong, so the message shows which check refused it. "out" does
    // exist, but on B, which proves that the pin is looked up on the source A.
    EXPECT_EQ(messageOf<Exceptions::NotFound>([&] { container.connect("Z", "x", "B", "in"); }),
              "Algorithm Z not found");
    EXPECT_EQ(messageOf<Exceptions::NotFound>([&] { container.connect("A", "x", "Y", "in"); }),
              "Algorithm Y not found");
    EXPECT_EQ(messageOf<Exceptions::NotFound>([&] { container.connect("A", "out", "B", "in"); }),
              "Output pin out not found");
    EXPECT_EQ(messageOf<Exceptions::NotFound>([&] { container.connect("A", "x", "B", "nope"); }),
              "Input pin nope not found");
    // None of the refused calls may leave half a link behind.
    EXPECT_EQ(container.getConnectionCount("A"), 0u);
}

TEST(AlgorithmContainer, ConnectionsAreWalkedByPinNameThenConnectionOrder)
{
    AlgorithmContainerImpl container;
    auto b = algo({"in"}, {});
    auto c = algo({"in"}, {});
    auto d = algo({"in"}, {});
    // The pins are declared as x, then a, so the walk can be told apart from declaration order:
    // "a" sorts first and gives D at index 0, then "x" gives B and C in the order they were
    // connected.
    container.addAlgorithm(algo({}, {"x", "a"}), "A");
    container.addAlgorithm(b, "B");
    container.addAlgorithm(c, "C");
    container.addAlgorithm(d, "D");
    container.connect("A", "x", "B", "in");
    container.connect("A", "x", "C", "in");
    container.connect("A", "a", "D", "in");
    EXPECT_EQ(container.getConnectionCount("A"), 3u);
    std::string out, in;
    EXPECT_EQ(container.getConnection("A", 0, out, in), d);
    EXPECT_EQ(out, "a");
    EXPECT_EQ(container.getConnection("A", 1, out, in), b);
    EXPECT_EQ(out, "x");
    EXPECT_EQ(container.getConnection("A", 2, out, in), c);
    EXPECT_EQ(in, "in");
    EXPECT_EQ(messageOf<Exceptions::OutOfRange>([&] { container.getConnection("A", 3, out, in); }), "Out of range");
    // B has no outgoing links at all, which is reported differently from an index past the end of
    // A's three.
    EXPECT_EQ(messageOf<Exceptions::NotFound>([&] { container.getConnection("B", 0, out, in); }),
              "Algorithm not found");
}

TEST(AlgorithmContainer, ConnectByPositionPairsPinsInOrder)
{
    AlgorithmContainerImpl container;
    container.addAlgorithm(algo({}, {"y", "uv"}), "A");
    container.addAlgorithm(algo({"in"}, {}), "B");
    container.addAlgorithm(algo({"Y", "UV"}, {}), "C");
    container.addAlgorithm(algo({}, {}), "P");
    container.addAlgorithm(algo({}, {}), "Q");
    // Two outputs against one input: the counts must be equal before anything is paired.
    EXPECT_EQ(messageOf<Exceptions::OutOfRange>([&] { container.connect("A", "B"); }),
              "Number of pins do not match, source: A, target: B");
    container.connect("A", "C");
    std::string out, in;
    // Pairing goes by position, y with Y and uv with UV, but the walk goes by output name, so uv
    // comes out at index 0.
    container.getConnection("A", 0, out, in);
    EXPECT_EQ(out + ">" + in, "uv>UV");
    container.getConnection("A", 1, out, in);
    EXPECT_EQ(out + ">" + in, "y>Y");
    // Zero pins on both sides count as a match: the call succeeds and makes no link.
    container.connect("P", "Q");
    EXPECT_EQ(container.getConnectionCount("P"), 0u);
}

TEST(PinContainer, KeepsNamesInOrderWithDuplicates)
{
    PinContainerImpl pins;
    pins.add("x");
    pins.add("x");
    EXPECT_EQ(pins.size(), 2u);
    EXPECT_EQ(pins.getName(1), "x");
    EXPECT_EQ(messageOf<Exceptions::OutOfRange>([&] { pins.getName(2); }), "Out of range");
    EXPECT_FALSE(pins.contains("y"));
}

struct CompletionCase
{
    // Becomes part of the generated test name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* what;
    std::vector<std::string> pins;
    std::vector<std::pair<uint64_t, std::string>> arrivals;
    bool complete;
    // Compared only when complete is true.
    uint64_t frame;
};

class InputContainerCompletion : public testing::TestWithParam<CompletionCase>
{
};

TEST_P(InputContainerCompletion, FindsTheFirstCompleteFrame)
{
    const CompletionCase& c = GetParam();
    InputContainerImpl inputs;
    for (const auto& pin : c.pins) {
        inputs.addPin(pin);
    }
    for (const auto& arrival : c.arrivals) {
        inputs.add(ticket(arrival.first), arrival.second);
    }
    // A value no case uses, so the second check also proves that a failed search leaves the
    // argument as it was.
    uint64_t frame = 999;
    EXPECT_EQ(inputs.findComplete(frame), c.complete);
    EXPECT_EQ(frame, c.complete ? c.frame : 999u);
}

// In lowestOfTwoComplete, frame 6 is completed before frame 5, yet 5 must be reported: the lowest
// id wins, not the first to be completed. In frameIdZero, 0 must count as a real id and not as "no
// frame".
INSTANTIATE_TEST_SUITE_P(
    Cases, InputContainerCompletion,
    testing::Values(
        CompletionCase{"onePin", {"in"}, {{4, "in"}}, true, 4},
        CompletionCase{"halfAFrame", {"Y", "UV"}, {{7, "Y"}}, false, 0},
        CompletionCase{"bothHalves", {"Y", "UV"}, {{7, "Y"}, {7, "UV"}}, true, 7},
        CompletionCase{"lowestOfTwoComplete", {"Y", "UV"}, {{6, "Y"}, {5, "Y"}, {6, "UV"}, {5, "UV"}}, true, 5},
        CompletionCase{"incompleteEarlierFrameWaits", {"Y", "UV"}, {{5, "Y"}, {6, "Y"}, {6, "UV"}}, true, 6},
        CompletionCase{"frameIdZero", {"in"}, {{0, "in"}}, true, 0}, CompletionCase{"nothing", {"in"}, {}, false, 0}),
    [](const testing::TestParamInfo<CompletionCase>& info) { return std::string(info.param.what); });

TEST(InputContainer, SelectReleaseAndDuplicates)
{
    InputContainerImpl inputs;
    inputs.addPin("Y");
    inputs.addPin("UV");
    // Adding a pin twice must not ask for a second ticket: frame 5 completes below with one Y and
    // one UV.
    inputs.addPin("Y");
    EXPECT_EQ(messageOf<Exceptions::NotFound>([&] { inputs.add(ticket(1), "RGB"); }), "Not found");
    uint64_t frame = 0;
    EXPECT_FALSE(inputs.findComplete(frame));

    auto y5 = ticket(5);
    inputs.add(y5, "Y");
    inputs.add(ticket(5), "UV");
    inputs.add(ticket(6), "Y");
    inputs.add(ticket(6), "UV");
    // The refused ticket must not damage the frame it collided with, since frame 6 is still found
    // complete later on.
    EXPECT_EQ(messageOf<Exceptions::InternalError>([&] { inputs.add(ticket(6), "Y"); }),
              "Same frame id arrived multiple times");
    inputs.release(); // nothing selected: no effect
    ASSERT_TRUE(inputs.findComplete(frame));
    EXPECT_EQ(frame, 5u);
    EXPECT_THROW(inputs.select(42), Exceptions::NotFound);
    inputs.select(5);
    EXPECT_EQ(inputs.get("Y"), y5);
    inputs.release();
    // Releasing frame 5 removes it from the search, so the next lowest complete frame comes up.
    ASSERT_TRUE(inputs.findComplete(frame));
    EXPECT_EQ(frame, 6u);
    inputs.select(6);
    inputs.release();
    EXPECT_FALSE(inputs.findComplete(frame));
    inputs.add(ticket(6), "Y"); // accepted again after release
}
