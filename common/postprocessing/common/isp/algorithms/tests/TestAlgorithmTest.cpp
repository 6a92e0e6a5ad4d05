/*
 * Checks the "Test" algorithm, which hands its input image on unchanged. One test reads its pins
 * and its default state; the other sends tickets from a source through the algorithm to a sink on
 * the CPU context and compares what arrives with what was sent.
 */
#include "Algorithm_Test.h"

#include "Context.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageSettings.h"
#include "ItemFactory_Default.h"
#include "PinContainerImpl.h"
#include "Pipe.h"
#include "SettingsPool.h"
#include "Sink.h"
#include "Source.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace IxaIsp;

namespace {

TEST(TestAlgorithm, HasExactlyOnePinNamedInputAndOneNamedOutput)
{
    std::shared_ptr<Handle> handle = createHandle(createDefaultFactory());
    std::shared_ptr<Algorithm> test = handle->createAlgorithm("Test");
    EXPECT_EQ(test->getTypeName(), "Test");
    // The pins are asked for after this call, once the algorithm has set itself up.
    test->initialize();
    PinContainerImpl inputs;
    PinContainerImpl outputs;
    test->getPinNames(inputs, outputs);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs.getName(0), "Input");
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs.getName(0), "Output");
    // Starts as false, so the expected true must have been written by the call.
    bool enabledByDefault = false;
    EXPECT_TRUE(test->canBeDisabled(enabledByDefault));
    EXPECT_TRUE(enabledByDefault);
}

TEST(TestAlgorithm, HandsTheSameImageOnThroughAPipeEnabledOrNot)
{
    std::shared_ptr<Handle> handle = createHandle(createDefaultFactory());
    std::shared_ptr<Pipe> pipe = handle->createPipe("P");
    pipe->addSource("Input");
    std::shared_ptr<Algorithm> test = handle->createAlgorithm("Test");
    test->setInstanceName("T");
    pipe->addAlgorithm(test, "T");
    pipe->connect("Input", "T");
    pipe->addSink("Output");
    pipe->connect("T", "Output");

    const Format format = Format::packed2d(5, 3, DataType::RGBA8_UNORM);
    std::vector<uint8_t> pixels(format.byteSize());
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Wraps at 256: index 36 gives 255 and index 37 gives 6. The 60 bytes all differ, so moved
        // or swapped bytes would show.
        pixels[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    // -1 sends no settings for the algorithm at all, which must act like enabled; 1 and 0 set the
    // switch.
    for (const int enabled : {-1, 1, 0}) {
        std::shared_ptr<Image> image = handle->getContext("Cpu")->createImage(format, pixels.data(), 0);
        auto ticket = handle->createTicket();
        ticket->setImage(image);
        ticket->setSettings(handle->createImageSettings());
        if (enabled >= 0) {
            auto pool = handle->createSettingsPool();
            pool->set("enabled", enabled == 1);
            ticket->getSettings()->setAlgorithmSettings("T", pool);
        }
        ticket->assignNewId();
        pipe->getSource(0)->push(ticket);
        pipe->run();
        auto done = pipe->getSink(0)->takeTickets();
        ASSERT_EQ(done->size(), 1u) << "enabled " << enabled;
        EXPECT_EQ(done->front()->getId(), ticket->getId());
        // The same object is expected, even when the algorithm is switched off.
        EXPECT_EQ(done->front()->getImage(), image);
        EXPECT_EQ(done->front()->getImage()->getFormat(), format);
        std::vector<uint8_t> out(format.byteSize());
        done->front()->getImage()->read(out.data());
        EXPECT_EQ(out, pixels) << "enabled " << enabled;
        EXPECT_EQ(test->isEnabled(), enabled != 0);
    }
}

} // namespace
