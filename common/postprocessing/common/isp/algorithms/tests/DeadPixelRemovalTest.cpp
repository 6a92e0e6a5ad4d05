/*
 * The tests correct listed pixels in planar 16-bit buffers on an OpenCL device and compare the
 * whole buffer afterwards, so a stray write fails as surely as a wrong correction. List entries
 * are positions in the full mosaic, whose four phases are stored as planes of half the width and
 * height; the parities of column and row choose the plane. The "referenceMax" setting relates list
 * coordinates to the plane width, and twice that width gives a scale of 1. Frames normally run
 * through the shared suite's pipe, while the refusal tests call a separate algorithm instance
 * directly.
 */
#include "RawAlgorithmSuite.h"
#include "ReferenceDeadPixelRemoval.h"

#include "Algorithm.h"
#include "Exception.h"
#include "FailsWith.h"
#include "Format.h"
#include "HostAlgorithms.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "ImageSettings.h"
#include "InputContainerImpl.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace IxaIsp;
using namespace IxaIspTest;
using IxaIspReference::DeadPixelRemovalSettings;

namespace {

constexpr uint32_t BufferFlag = ImageContext_OpenCl::BufferFlag;
using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

// Holds the shared suite and builds the two inputs a frame needs, the list and the planes.
class DeadPixelRemovalTest : public ::testing::Test
{
protected:
    // Checks for OpenCL before asking for the suite; a fatal failure here keeps the test body from
    // running with a null pointer.
    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        suite = rawSuite();
        ASSERT_NE(suite, nullptr);
    }

    // The list as the adapter stores it: one (column, row) pixel per entry, here on the host or
    // already in a device buffer.
    std::shared_ptr<Image> list(const Entries& entries, bool onDevice = true)
    {
        // Flattens the pairs to column, row, column, row, so {7, 6} becomes one RG16 pixel holding
        // 7 and 6. Coordinates are narrowed to 16 bits and must not exceed 65535.
        std::vector<uint16_t> values;
        for (const auto& entry : entries) {
            values.push_back(static_cast<uint16_t>(entry.first));
            values.push_back(static_cast<uint16_t>(entry.second));
        }
        // The number of entries becomes the image's width, so the callers pass at least one.
        const Format format = Format::packed2d(static_cast<uint32_t>(entries.size()), 1, DataType::RG16_UNSIGNED);
        return onDevice ? suite->deviceImage(format, values.data(), BufferFlag)
                        : suite->hostImage(format, values.data());
    }

    // The data holds the planes one after another, plane p starting at p x width x height. A count
    // other than 3 is taken as four planes, so the data must then be large enough for four.
    std::shared_ptr<Image> planes(uint32_t width, uint32_t height, uint32_t count, const std::vector<uint16_t>& data)
    {
        const uint32_t type = count == 3 ? DataType::RGB16_UNSIGNED : DataType::RGBA16_UNSIGNED;
        return suite->deviceImage(Format::planar2d(width, height, type), data.data(), BufferFlag);
    }

    // One frame in place; the samples afterwards.
    std::vector<uint16_t> run(const std::shared_ptr<Image>& image, const FrameValues& values)
    {
        // A missing ticket yields an empty vector, which fails the caller's comparison instead of
        // dereferencing null.
        std::shared_ptr<Ticket> done = suite->run("DeadPixelRemoval", image, values);
        if (!done) {
            return {};
        }
        // Compares pointers: the frame must come back in the image it was sent in. A fatal
        // assertion cannot be used in a function that returns a value.
        EXPECT_EQ(done->getImage(), image) << "corrected in place";
        return bytesOf<uint16_t>(done->getImage());
    }

    // Borrowed from rawSuite(), not owned.
    RawAlgorithmSuite* suite = nullptr;
};

// Four neighbours and the value that must replace the pixel between them. The mean drops its
// fraction: of 0, 0, 65535 and 65535 the middle two give 32767.5, stored as 32767.
struct MedianCase
{
    uint16_t above;
    uint16_t left;
    uint16_t right;
    uint16_t below;
    uint16_t expected;
};

// Drops the smallest and the largest neighbour and averages the other two, so the 1000 beside 10,
// 20 and 30 has no influence: (20 + 30) / 2 = 25. The last case mirrors the first to show that the
// direction of a neighbour does not matter.
TEST_F(DeadPixelRemovalTest, ListedPixelTakesTheMeanOfItsTwoMiddleNeighbours)
{
    const std::vector<MedianCase> cases = {
        {10, 20, 30, 1000, 25},
        {7, 7, 7, 7, 7},
        {0, 65535, 65535, 0, 32767},
        {1000, 30, 20, 10, 25},
    };
    const uint32_t width = 8;
    const uint32_t plane = width * width;
    for (const MedianCase& c : cases) {
        // Mosaic (7, 6): odd column, even row, so phase 1, at (3, 3) of 8 x 8 planes.
        std::vector<uint16_t> samples(plane * 4, 500);
        // Plane 1 starts at 64, so the index is 64 + 3 x 8 + 3 = 91. The neighbours are taken
        // within the same plane, one sample sideways and one plane row up and down.
        const uint32_t at = plane + 3 * width + 3;
        samples[at - width] = c.above;
        samples[at - 1] = c.left;
        samples[at + 1] = c.right;
        samples[at + width] = c.below;
        // A value that differs from every expected result, so leaving the pixel alone cannot pass.
        samples[at] = 9999;
        std::vector<uint16_t> expected = samples;
        expected[at] = c.expected;
        // Checks the reference's helper against the handwritten number as well, since later tests
        // rely on it.
        EXPECT_EQ(IxaIspReference::middleMean(c.above, c.left, c.right, c.below), c.expected);
        // With planes 8 wide, a "referenceMax" of 16 is exactly twice the width, so list
        // coordinates are used unscaled.
        EXPECT_EQ(run(planes(width, width, 4, samples),
                      {{"DeadPixelRemoval", {{"deadPixelList", list({{7, 6}})}, {"referenceMax", 16}}}}),
                  expected)
            << c.above << " " << c.left << " " << c.right << " " << c.below;
    }
}

// Dividing by the scale and then by the two mosaic pixels per plane pixel gives 1001 / 4 = 250 and
// 600 / 4 = 150 with fractions dropped. The odd column and even row put the entry in plane 1.
TEST_F(DeadPixelRemovalTest, MosaicPositionsScaleDownToHalfWidthPlanes)
{
    // "referenceMax" 2048 over planes 512 wide: scale 2, so mosaic (1001, 600) is (250, 150) of
    // plane 2 x 0 + 1.
    const uint32_t width = 512;
    const uint32_t height = 160;
    const size_t plane = size_t(width) * height;
    std::mt19937 generator(3);
    std::uniform_int_distribution<uint32_t> spread(0, 65535);
    std::vector<uint16_t> samples(plane * 4);
    for (uint16_t& sample : samples) {
        sample = static_cast<uint16_t>(spread(generator));
    }
    // The expected value is computed from the untouched samples, and no other sample of the random
    // buffer may change.
    const size_t at = plane + 150 * width + 250;
    std::vector<uint16_t> expected = samples;
    expected[at] =
        IxaIspReference::middleMean(samples[at - width], samples[at - 1], samples[at + 1], samples[at + width]);
    // The list may come as a host image.
    EXPECT_EQ(run(planes(width, height, 4, samples),
                  {{"DeadPixelRemoval", {{"deadPixelList", list({{1001, 600}}, false)}, {"referenceMax", 2048}}}}),
              expected);
}

// Entries whose corrections cannot touch each other: plane positions on a grid five apart, some on
// the outer rows and columns, in every phase.
Entries spreadEntries(uint32_t width, uint32_t height, uint32_t seed)
{
    // The phase's low bit is added to the column and its high bit to the row: plane position (5,
    // 10) with phase 3 becomes mosaic (11, 21). About a third of the grid positions are used, and
    // the same seed gives the same list.
    std::mt19937 generator(seed);
    Entries entries;
    for (uint32_t y = 0; y < height; y += 5) {
        for (uint32_t x = 0; x < width; x += 5) {
            if (generator() % 3 == 0) {
                const uint32_t phase = generator() % 4;
                entries.emplace_back(2 * x + (phase & 1), 2 * y + (phase >> 1));
            }
        }
    }
    // Added whatever the generator drew, so the last column and the last row are always covered.
    // For 64 by 48 planes these are plane positions (63, 3) and (4, 47), two or more pixels away
    // from the grid's own entries.
    entries.emplace_back(2 * (width - 1), 2 * 3);
    entries.emplace_back(2 * 4 + 1, 2 * (height - 1) + 1);
    return entries;
}

// The plane count and the bloom switch, crossed in the four cases below.
struct RandomCase
{
    const char* what;
    uint32_t planes;
    bool bloom;
};

// Compares the kernel with the reference for random samples and random lists, with three and four
// planes, with and without bloom.
TEST_F(DeadPixelRemovalTest, RandomListsMatchTheReference)
{
    const std::vector<RandomCase> cases = {
        {"raw phases", 4, false},
        {"raw phases with bloom", 4, true},
        {"three planes", 3, false},
        {"three planes with bloom", 3, true},
    };
    const uint32_t width = 64;
    const uint32_t height = 48;
    uint32_t seed = 20;
    for (const RandomCase& c : cases) {
        // Samples and list take separate seeds, so a round uses two and the next round starts on
        // new ones.
        std::mt19937 generator(seed++);
        std::uniform_int_distribution<uint32_t> spread(0, 65535);
        std::vector<uint16_t> samples(size_t(width) * height * c.planes);
        for (uint16_t& sample : samples) {
            sample = static_cast<uint16_t>(spread(generator));
        }
        // The same settings object feeds the reference and the frame below. Twice the plane width
        // keeps the scale at 1.
        const DeadPixelRemovalSettings settings{c.bloom, spreadEntries(width, height, seed++), int(2 * width)};
        std::vector<uint16_t> expected = samples;
        IxaIspReference::deadPixelRemoval(expected, width, height, c.planes, settings);
        // Makes sure the list really changes something; otherwise a kernel that did nothing would
        // pass.
        ASSERT_NE(expected, samples) << c.what;
        EXPECT_EQ(run(planes(width, height, c.planes, samples), {{"DeadPixelRemoval",
                                                                  {{"deadPixelList", list(settings.deadPixelList)},
                                                                   {"referenceMax", settings.referenceMax},
                                                                   {"bloomFilter", c.bloom}}}}),
                  expected)
            << c.what;
    }
}

// In a flat field of 1000 only the listed pixel stands out. If its 65535 entered the filtering of
// its neighbours, they would rise above 1000; the corrected pixel itself must also come back as
// 1000.
TEST_F(DeadPixelRemovalTest, BloomDoesNotSpreadABrightPixelIntoItsNeighbours)
{
    const uint32_t width = 16;
    std::vector<uint16_t> samples(width * width * 4, 1000);
    // Mosaic (12, 10): phase 0 at (6, 5).
    const uint32_t at = 5 * width + 6;
    samples[at] = 65535;
    const std::vector<uint16_t> out =
        run(planes(width, width, 4, samples),
            {{"DeadPixelRemoval", {{"deadPixelList", list({{12, 10}})}, {"referenceMax", 32}, {"bloomFilter", true}}}});
    EXPECT_EQ(out, std::vector<uint16_t>(samples.size(), 1000));
}

// A frame's settings that must leave the samples untouched.
struct SkipCase
{
    const char* what;
    FrameValues values;
};

// None of these frames is an error: the ticket must still come out, with the same image and
// unchanged samples.
TEST_F(DeadPixelRemovalTest, FramesWithNothingToCorrectPassUnchanged)
{
    const uint32_t width = 8;
    std::vector<uint16_t> samples(width * width * 4);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The product wraps at 65536. As 977 is odd, the 256 samples are all different, so
        // replacing one by a neighbour or a mean is likely to show.
        samples[i] = static_cast<uint16_t>(i * 977);
    }
    // Entry (0, 6) lies in plane column 0 and has no left neighbour; (6, 15) lies in plane row 7,
    // the last, and has none below. With planes 8 wide, 15 / 16 gives a whole-number scale of 0,
    // which could not be divided by. The remaining cases use (6, 6), an inner position that would
    // be corrected otherwise.
    const std::vector<SkipCase> cases = {
        {"an entry on the outer column",
         {{"DeadPixelRemoval", {{"deadPixelList", list({{0, 6}})}, {"referenceMax", 16}}}}},
        {"an entry on the outer row",
         {{"DeadPixelRemoval", {{"deadPixelList", list({{6, 15}})}, {"referenceMax", 16}}}}},
        {"referenceMax 0", {{"DeadPixelRemoval", {{"deadPixelList", list({{6, 6}})}, {"referenceMax", 0}}}}},
        {"referenceMax negative", {{"DeadPixelRemoval", {{"deadPixelList", list({{6, 6}})}, {"referenceMax", -16}}}}},
        // Below twice the plane width the scale would be zero.
        {"referenceMax below twice the width",
         {{"DeadPixelRemoval", {{"deadPixelList", list({{6, 6}})}, {"referenceMax", 15}}}}},
        {"no list, only its format",
         {{"DeadPixelRemoval",
           {{"deadPixelList", Format::packed2d(1, 1, DataType::RG16_UNSIGNED)}, {"referenceMax", 16}}}}},
        {"switched off",
         {{"DeadPixelRemoval", {{"deadPixelList", list({{6, 6}})}, {"referenceMax", 16}, {"enabled", false}}}}},
    };
    for (const SkipCase& c : cases) {
        EXPECT_EQ(run(planes(width, width, 4, samples), c.values), samples) << c.what;
    }
}

// A kind of storage, made up of format and flags, that cannot be corrected.
struct StorageCase
{
    const char* what;
    Format format;
    uint32_t flags;
};

// An unsupported image is refused only when there is a list to apply; without one the same image
// must pass through.
TEST_F(DeadPixelRemovalTest, OnlyPlanar16BitBuffersAreCorrected)
{
    // One instance serves all cases and is called directly, so it also has to work again after
    // having thrown, and the shared pipe is left out of it.
    std::shared_ptr<Algorithm> removal = suite->handle.createAlgorithm("DeadPixelRemoval");
    removal->setInstanceName("DeadPixelRemoval");
    removal->initialize();
    const std::vector<StorageCase> cases = {
        {"a packed 16-bit buffer", Format::packed2d(8, 8, DataType::RGBA16_UNSIGNED), BufferFlag},
        {"an image", Format::packed2d(8, 8, DataType::RGBA16_UNSIGNED), 0},
        {"an 8-bit planar buffer", Format::planar2d(8, 8, DataType::RGBA8_UNSIGNED), BufferFlag},
        // The raw kernel indexes four planes.
        {"a two-plane buffer", Format::planar2d(8, 8, DataType::RG16_UNSIGNED), BufferFlag},
    };
    // 512 bytes, as many as the largest format below needs; the smaller ones use only the
    // beginning.
    const std::vector<uint16_t> zeros(8 * 8 * 4, 0);
    for (const StorageCase& c : cases) {
        for (const bool withList : {true, false}) {
            std::shared_ptr<Image> image = suite->deviceImage(c.format, zeros.data(), c.flags);
            std::shared_ptr<ImageSettings> settings = suite->handle.createImageSettings();
            std::shared_ptr<SettingsPool> pool = suite->handle.createSettingsPool();
            // Set in both rounds, so that the list alone decides between refusal and passing on.
            pool->set("referenceMax", 16);
            if (withList) {
                pool->set("deadPixelList", list({{6, 6}}));
            }
            settings->setAlgorithmSettings("DeadPixelRemoval", pool);
            std::shared_ptr<Ticket> ticket = suite->handle.createTicket();
            ticket->setImage(image);
            ticket->setSettings(settings);
            ticket->assignNewId();
            // Inputs and outputs are new for each round; nothing left from a refused frame can be
            // counted in the next.
            InputContainerImpl inputs;
            feed(inputs, {{"Input", ticket}});
            Collect outputs;
            if (withList) {
                EXPECT_TRUE(failsWith<Exceptions::NotSupported>([&] { removal->process(inputs, outputs); },
                                                                "Only planar 16-bit buffers are supported"))
                    << c.what;
                // The refusal has to come before anything is sent on.
                EXPECT_TRUE(outputs.items.empty()) << c.what;
            } else {
                removal->process(inputs, outputs);
                ASSERT_EQ(outputs.items.size(), 1u) << c.what;
                // Without a list the ticket must carry the very same image, not a copy.
                EXPECT_EQ(outputs.items[0].second->getImage(), image) << c.what;
            }
        }
    }
    // A list of anything but two 16-bit values per entry is refused as well.
    std::shared_ptr<Image> image = planes(8, 8, 4, zeros);
    // The image is now of the supported kind, so the refusal can come only from the list.
    std::shared_ptr<ImageSettings> settings = suite->handle.createImageSettings();
    std::shared_ptr<SettingsPool> pool = suite->handle.createSettingsPool();
    pool->set("referenceMax", 16);
    // Four entries of two bytes each, all (6, 6), a position that is valid in the other tests; the
    // element type is what makes the list unacceptable.
    const std::vector<uint8_t> bytes(8, 6);
    pool->set("deadPixelList",
              suite->deviceImage(Format::packed2d(4, 1, DataType::RG8_UNSIGNED), bytes.data(), BufferFlag));
    settings->setAlgorithmSettings("DeadPixelRemoval", pool);
    std::shared_ptr<Ticket> ticket = suite->handle.createTicket();
    ticket->setImage(image);
    ticket->setSettings(settings);
    ticket->assignNewId();
    InputContainerImpl inputs;
    feed(inputs, {{"Input", ticket}});
    Collect outputs;
    // The refusal carries the same message as the one for unsupported images, although here the
    // list is the reason.
    EXPECT_TRUE(failsWith<Exceptions::NotSupported>([&] { removal->process(inputs, outputs); },
                                                    "Only planar 16-bit buffers are supported"));
}

} // namespace
