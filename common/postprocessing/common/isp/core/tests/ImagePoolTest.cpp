/*
 * Exercises the pool that keeps images for reuse. An image is reserved while its wrapper is held
 * and becomes idle when the wrapper goes; a later request with matching format, flags and context
 * type takes it up again. Trimming to the target size and releasing a span of the use counter both
 * drop idle images only. The tests watch this through the printed report, the total size and the
 * address of an image's format.
 */
#include "Context_Cpu.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "HostAlgorithms.h"
#include "Image.h"
#include "ImageImpl.h"
#include "ImagePoolImpl.h"
#include "RecordingSink.h"
#include "RndFeatures.h"
#include "Rnd_Logger.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace IxaIsp;
using IxaIspTest::RecordingSink;

namespace {

constexpr uint32_t MiB = 1024 * 1024;

struct PoolFixture : testing::Test
{
    // The test factory supplies the "Dev" context that the size report test needs beside "Cpu".
    std::shared_ptr<Handle> owner = createHandle(std::make_shared<IxaIspTest::TestFactory>());
    Handle& handle = *owner;
    std::shared_ptr<Context_Cpu> cpu = handle.getContext<Context_Cpu>();
    // This is the handle's own pool, so images created through the context or the handle show up
    // in its report.
    std::shared_ptr<ImagePoolImpl> pool = castTo<ImagePoolImpl>(handle.getImagePool());
    // 4 MiB host images.
    Format fourMiB = Format::packed2d(1024, 1024, DataType::RGBA8_UNORM);

    std::string report()
    {
        std::ostringstream text;
        pool->print(text);
        return text.str();
    }
};

} // namespace

using ImagePoolBehaviour = PoolFixture;

TEST_F(ImagePoolBehaviour, ReusesAReturnedImageWithItsPixels)
{
    const Format f = Format::packed2d(4, 4, DataType::R8_UNORM);
    const std::vector<uint8_t> data(16, 42);
    // Kept only as an address to compare and not read through after the image is returned. The
    // same address later means that the same pooled image came back.
    const Format* first = nullptr;
    {
        auto image = cpu->createImage(f, data.data(), 0);
        first = &image->getFormat();
    }
    // Passing no data does not clear a reused image, so the 42s written earlier are still there.
    auto again = cpu->createImage(f, nullptr, 0);
    EXPECT_EQ(&again->getFormat(), first);
    std::vector<uint8_t> out(16);
    again->read(out.data());
    EXPECT_EQ(out, data);
    EXPECT_NE(report().find("Number of frames in pool: 1\n"), std::string::npos);

    // The first image is still reserved by the wrapper above, so this request cannot reuse it and
    // a second entry is made.
    auto held = cpu->createImage(f, nullptr, 0);
    EXPECT_NE(report().find("Number of frames in pool: 2\n"), std::string::npos);
}

TEST_F(ImagePoolBehaviour, ReusedImageTakesTheCallersData)
{
    const Format f = Format::packed2d(4, 4, DataType::R8_UNORM);
    const std::vector<uint8_t> first(16, 1), second(16, 2);
    const Format* reused = nullptr;
    {
        auto image = cpu->createImage(f, first.data(), 0);
        reused = &image->getFormat();
    }
    // Same lookup as without data, but here the old 1s must be overwritten by the caller's 2s.
    auto again = cpu->createImage(f, second.data(), 0);
    ASSERT_EQ(&again->getFormat(), reused);
    std::vector<uint8_t> out(16);
    again->read(out.data());
    EXPECT_EQ(out, second);
}

TEST_F(ImagePoolBehaviour, AcquireMatchesEffectiveStridesAndFlags)
{
    const Format f = Format::packed2d(64, 4, DataType::R8_UNORM);
    {
        auto image = cpu->createImage(f, nullptr, 1);
    }
    Format explicitStride = f;
    // A row of 64 one-byte pixels takes 64 bytes anyway, so stating that stride changes nothing in
    // the effective layout and must not prevent a match.
    explicitStride.setStride(1, 64);
    // The format fits, but the idle image was made with flags 1, so a request for flags 2 finds
    // nothing.
    EXPECT_EQ(pool->acquire(explicitStride, 2, "Cpu"), nullptr);
    EXPECT_NE(pool->acquire(explicitStride, 1, "Cpu"), nullptr);
}

TEST_F(ImagePoolBehaviour, AcquireKeepsOneRowImagesOfOneAndTwoDimensionsApart)
{
    // The same size and type, but a one-dimensional lookup and a one-row two-dimensional one.
    const Format row = Format::packed1d(2, DataType::R32_FLOAT);
    const Format flat = Format::packed2d(2, 1, DataType::R32_FLOAT);
    // The two formats compare equal, so the lookup cannot rely on equality alone and must also
    // tell the dimension counts apart.
    ASSERT_EQ(row, flat);
    {
        auto image = cpu->createImage(row, nullptr, 0);
    }
    EXPECT_EQ(pool->acquire(flat, 0, "Cpu"), nullptr);
    const std::shared_ptr<Image> made = cpu->createImage(flat, nullptr, 0);
    EXPECT_EQ(made->getFormat().dimensions(), 2u);
    EXPECT_NE(report().find("Number of frames in pool: 2\n"), std::string::npos);
    // The one-dimensional image was left idle by the lookups above and still serves a request of
    // its own kind.
    EXPECT_NE(pool->acquire(row, 0, "Cpu"), nullptr);
}

TEST_F(ImagePoolBehaviour, TrimReleasesIdleImagesOldestFirstAndNeverReservedOnes)
{
    auto sink = std::make_shared<RecordingSink>();
    handle.getRndFeatures()->getLogger()->setSink(sink);
    // Room for two images of 4 MiB; the four created next add up to 16 MiB.
    pool->setTargetSize(10 * MiB);

    auto reserved = cpu->createImage(fourMiB, nullptr, 0);
    std::vector<std::shared_ptr<Image>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(cpu->createImage(fourMiB, nullptr, 0));
    }
    for (auto& image : idle) {
        image.reset(); // returned in order, so the first is the oldest
    }
    // Drops whatever was logged during the setup, so the count below covers a single trim.
    sink->lines.clear();

    auto fresh = handle.createImage(true); // enters the pool and trims
    ASSERT_EQ(sink->lines.size(), 1u);
    // The pool holds 16777216 bytes, 6291456 above the target. Images go whole, at 4194304 bytes
    // each, so two are released, 8388608 bytes in all.
    EXPECT_EQ(sink->lines[0].first, 1);
    EXPECT_EQ(sink->lines[0].second, "ImagePool: Tried to release 6291456 bytes, released 8388608, target size: "
                                     "10485760, orig size: 16777216, new size: 8388608");
    const std::string text = report();
    // What remains is the reserved image, the youngest idle one and the fresh image, which has no
    // context yet and so adds no bytes.
    EXPECT_NE(text.find("Number of frames in pool: 3\n"), std::string::npos);
    EXPECT_NE(text.find("reserved: 1, size: 4.00MB, contexts: *Cpu"), std::string::npos);
    EXPECT_NE(text.find("  Item 2: not initialized\n"), std::string::npos);

    // Below the reserved total every idle image goes and the pool stays above target.
    pool->setTargetSize(1);
    auto another = handle.createImage(true);
    // The last idle image is gone; the reserved, the fresh and the new image make three.
    EXPECT_NE(report().find("Number of frames in pool: 3\n"), std::string::npos);
    EXPECT_NE(reserved->getSize(), 0u);
}

TEST_F(ImagePoolBehaviour, ReleaseContextsThroughTheWrapperRemovesTheEntry)
{
    auto image = cpu->createImage(fourMiB, nullptr, 0);
    // The entry disappears at once, while the wrapper still exists.
    image->releaseContexts();
    EXPECT_NE(report().find("Number of frames in pool: 0\n"), std::string::npos);
    // Destroying the wrapper afterwards must not put the emptied image back.
    image.reset();
    EXPECT_NE(report().find("Number of frames in pool: 0\n"), std::string::npos);
}

TEST_F(ImagePoolBehaviour, WrapperOutlivesItsPool)
{
    // A separate pool that hides the fixture's member, so it can be destroyed while one of its
    // wrappers is alive.
    auto pool = std::make_shared<ImagePoolImpl>(&handle);
    auto wrapper = pool->add(std::make_shared<ImageImpl>(&handle));
    wrapper->addContext(cpu->createImageContext(Format::packed2d(2, 2, DataType::R8_UNORM), nullptr, 0));
    pool.reset();
    // The wrapper still reaches its image without the pool: 2 x 2 one-byte pixels are 4 bytes.
    EXPECT_EQ(wrapper->getSize(), 4u);
    wrapper->clear();
    wrapper.reset(); // nothing to give back to
}

TEST_F(ImagePoolBehaviour, AddingTheSameImageTwiceIsAnInternalError)
{
    auto image = std::make_shared<ImageImpl>(&handle);
    auto wrapper = pool->add(image);
    try {
        pool->add(image);
        FAIL();
    } catch (const Exceptions::InternalError& e) {
        EXPECT_STREQ(e.what(), "Frame is already in pool");
    }
}

TEST_F(ImagePoolBehaviour, FailedFirstContextLeavesAnImageThatAcquireSkips)
{
    // The image enters the pool before its context is made, so the refused format leaves an entry
    // without pixels. The next request must pass over it, which gives two entries.
    EXPECT_THROW(cpu->createImage(Format(), nullptr, 0), Exceptions::InvalidArg);
    auto image = cpu->createImage(Format::packed2d(2, 2, DataType::R8_UNORM), nullptr, 0);
    EXPECT_NE(report().find("Number of frames in pool: 2\n"), std::string::npos);
}

TEST_F(ImagePoolBehaviour, PrintsEmptyPool)
{
    EXPECT_EQ(report(), "Number of frames in pool: 0\n"
                        "=======================================================\n"
                        "=======================================================\n"
                        "Total size: \n\n");
}

TEST_F(ImagePoolBehaviour, PrintsSizesPerContextType)
{
    auto small = cpu->createImage(Format::packed2d(10, 10, DataType::R8_UNORM), nullptr, 0);
    // 768 pixels of two bytes are 1536 bytes, or 1.50kB; with the 100 bytes of the small image the
    // Cpu total is 1636 bytes, or 1.60kB.
    auto medium = cpu->createImage(Format::packed2d(768, 1, DataType::R16_UNORM), nullptr, 0);
    // Makes "Dev" the current context, which the report marks with a star, while the Cpu copy
    // stays and is counted too.
    medium->getContext("Dev");
    EXPECT_EQ(report(), "Number of frames in pool: 2\n"
                        "=======================================================\n"
                        "  Item 0: 10x10 (1ch), reserved: 1, size: 100.00B, contexts: *Cpu\n"
                        "  Item 1: 768x1 (1ch), reserved: 1, size: 1.50kB, contexts: Cpu *Dev\n"
                        "=======================================================\n"
                        "Total size: Cpu: 1.60kB, Dev: 1.50kB\n\n");
}

// The work of one span of the use counter (a still developed between two frames of the live
// preview) leaves images that only it needed; letting go of the span's idle images keeps those in
// use and those a later frame took up again.
TEST_F(ImagePoolBehaviour, ReleasingASpanLetsGoOnlyOfItsIdleImages)
{
    auto live = cpu->createImage(fourMiB, nullptr, 0);
    live.reset();
    EXPECT_EQ(pool->getTotalSize(), uint64_t(4 * MiB));

    // The counter is read before and after the work, and the two values delimit the span.
    const uint64_t from = pool->getUseCount();
    // 2048 x 1024 pixels of four bytes are 8 MiB, so this size cannot be served by the idle 4 MiB
    // image.
    const Format large = Format::packed2d(2048, 1024, DataType::RGBA8_UNORM);
    auto onlyThen = cpu->createImage(large, nullptr, 0);
    auto reused = cpu->createImage(fourMiB, nullptr, 0); // the live image, taken up in the span
    auto held = cpu->createImage(large, nullptr, 0);
    onlyThen.reset();
    reused.reset();
    const uint64_t to = pool->getUseCount();
    // The live image of 4 MiB was reused, so only the two large ones were added: 4 + 8 + 8 = 20.
    EXPECT_EQ(pool->getTotalSize(), uint64_t(20 * MiB));

    // The next live frame takes its image up again after the span.
    auto next = cpu->createImage(fourMiB, nullptr, 0);
    // Its latest use now lies after the span, which protects it from the release below.
    next.reset();

    EXPECT_EQ(pool->releaseIdle(from, to), uint64_t(8 * MiB)) << "only the idle image of the span";
    EXPECT_EQ(pool->getTotalSize(), uint64_t(12 * MiB));
    EXPECT_NE(report().find("Number of frames in pool: 2\n"), std::string::npos);
    EXPECT_EQ(pool->releaseIdle(from, to), 0u) << "nothing twice";
    held.reset();
    // Returned after the span, the held image is not of it.
    EXPECT_EQ(pool->releaseIdle(from, to), 0u);
    // The later span covers both remaining images, the held one of 8 MiB and the live one of 4
    // MiB.
    EXPECT_EQ(pool->releaseIdle(to, pool->getUseCount()), uint64_t(12 * MiB));
    EXPECT_EQ(pool->getTotalSize(), 0u);
}
