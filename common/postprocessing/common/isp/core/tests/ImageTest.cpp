/*
 * Tests image contexts, which hold pixels for one back end, and images, which gather such contexts
 * by type. One context of an image is current; asking for another type moves the pixels there and
 * makes it current, unless the content was discarded. The host back end is tested alone first,
 * then images are switched between it and "Dev", whose upload counter shows whether pixels really
 * moved.
 */
#include "Image.h"
#include "Context_Cpu.h"
#include "Context_CpuImpl.h"
#include "Context_Cpu_Allocator.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "HostAlgorithms.h"
#include "ImageContext_CpuImpl.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace IxaIsp;

namespace {

// Starts at 1 so that the first bytes differ from cleared memory. Longer runs wrap around after
// 255, so the values repeat every 256 bytes.
std::vector<uint8_t> ramp(size_t n, uint8_t start = 1)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

// Reads from whichever context is current. The image needs one, since asking for the size of an
// image without a context throws.
std::vector<uint8_t> pixels(Image& image)
{
    std::vector<uint8_t> v(image.getSize());
    image.read(v.data());
    return v;
}

// Counts calls, so a test can tell which image contexts use this allocator and which do not.
class CountingAllocator : public Context_Cpu_Allocator
{
public:
    virtual ~CountingAllocator() = default;
    void* allocate(void* old, const Format& format) override
    {
        ++allocations;
        // With a null pointer realloc allocates anew, so one call serves both a first allocation
        // and a change of size.
        return std::realloc(old, format.byteSize());
    }
    void free(void*& storage) override
    {
        ++frees;
        std::free(storage);
        // The pointer comes by reference and is nulled, so the caller keeps no address of freed
        // memory.
        storage = nullptr;
    }
    int allocations = 0;
    int frees = 0;
};

struct HostFixture : testing::Test
{
    std::shared_ptr<Handle> owner = createHandle(std::make_shared<IxaIspTest::TestFactory>());
    Handle& handle = *owner;
    std::shared_ptr<Context_Cpu> cpu = handle.getContext<Context_Cpu>();
    // Cast to the test class to reach its upload counter.
    std::shared_ptr<IxaIspTest::DevContext> dev = castTo<IxaIspTest::DevContext>(handle.getContext("Dev"));
};

} // namespace

using HostContext = HostFixture;

TEST_F(HostContext, MakesImageContextsOfTheGivenFormat)
{
    const Format f = Format::packed2d(4, 2, DataType::R8_UNORM);
    const auto data = ramp(8);
    auto context = castTo<ImageContext_CpuImpl>(cpu->createImageContext(f, data.data(), 5));
    EXPECT_EQ(context->getFormat(), f);
    EXPECT_EQ(context->getFlags(), 5u);
    std::vector<uint8_t> out(8);
    context->read(out.data());
    EXPECT_EQ(out, data);
    try {
        // A default-constructed format is not valid, and the context refuses it instead of making
        // an empty image context.
        cpu->createImageContext(Format(), nullptr, 0);
        FAIL();
    } catch (const Exceptions::InvalidArg& e) {
        EXPECT_STREQ(e.what(), "Invalid image format");
    }
    // The host context has neither a data transfer nor a compiler, and asking for one throws
    // rather than returning null.
    EXPECT_THROW(cpu->getDataTransfer(), Exceptions::NotSupported);
    EXPECT_THROW(cpu->getCompiler(), Exceptions::NotSupported);
    EXPECT_TRUE(cpu->isInitialized());
    EXPECT_EQ(cpu->getHandle(), &handle);
}

TEST_F(HostContext, CloneIsIndependent)
{
    const auto data = ramp(8);
    auto original = cpu->createImageContext(Format::packed2d(4, 2, DataType::R8_UNORM), data.data(), 0);
    auto copy = original->clone();
    // Clearing the copy would also wipe the original if the two shared storage.
    copy->clear();
    std::vector<uint8_t> out(8);
    original->read(out.data());
    EXPECT_EQ(out, data);
    copy->read(out.data());
    EXPECT_EQ(out, std::vector<uint8_t>(8, 0));
}

TEST_F(HostContext, CopyIntoComparesOnlyByteSizes)
{
    const auto data = ramp(8);
    auto source = cpu->createImageContext(Format::packed2d(4, 2, DataType::R8_UNORM), data.data(), 0);
    // Four by two and two by four one-byte pixels are both 8 bytes, so the copy is accepted and
    // the bytes keep their order.
    auto same = cpu->createImageContext(Format::packed2d(2, 4, DataType::R8_UNORM), nullptr, 0);
    source->copyInto(same);
    std::vector<uint8_t> out(8);
    same->read(out.data());
    EXPECT_EQ(out, data);
    // The same width and height, but two bytes per pixel make 16 bytes against 8.
    auto wider = cpu->createImageContext(Format::packed2d(4, 2, DataType::R16_UNORM), nullptr, 0);
    try {
        source->copyInto(wider);
        FAIL();
    } catch (const Exceptions::NotSupported& e) {
        EXPECT_STREQ(e.what(), "Formats do not match");
    }
    // The byte size fits, but the target belongs to another back end, so the cast to a host image
    // context fails.
    auto onDevice = dev->createImageContext(Format::packed2d(4, 2, DataType::R8_UNORM), nullptr, 0);
    EXPECT_THROW(source->copyInto(onDevice), Exceptions::InvalidCast);
}

TEST_F(HostContext, LayoutChangeWithAndWithoutConversion)
{
    const auto data = ramp(12);
    auto packed = castTo<ImageContext_CpuImpl>(
        cpu->createImageContext(Format::packed2d(2, 2, DataType::RGB8_UNORM), data.data(), 0));
    // Without conversion only the format changes: the 12 bytes stay where they are and are now
    // read as three planes of four.
    packed->setDataLayout(DataLayout::Planar, false);
    EXPECT_EQ(packed->getFormat().dataLayout(), DataLayout::Planar);
    EXPECT_EQ(std::vector<uint8_t>(packed->getData(), packed->getData() + 12), data);
    // With conversion the planes 1 to 4, 5 to 8 and 9 to 12 are interleaved, so the first pixel
    // becomes 1, 5, 9.
    packed->setDataLayout(DataLayout::Packed, true);
    EXPECT_EQ(packed->getFormat().dataLayout(), DataLayout::Packed);
    EXPECT_EQ(std::vector<uint8_t>(packed->getData(), packed->getData() + 12),
              (std::vector<uint8_t>{1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}));
    // Only the way from planar to packed is converted. The refused call must leave the layout as
    // it was.
    EXPECT_THROW(packed->setDataLayout(DataLayout::Planar, true), Exceptions::NotImplemented);
    EXPECT_EQ(packed->getFormat().dataLayout(), DataLayout::Packed);
}

TEST_F(HostContext, AllocatorIsKeptPerImageContextAndResetByEmpty)
{
    auto counting = std::make_shared<CountingAllocator>();
    cpu->setAllocator(counting);
    {
        auto context = cpu->createImageContext(Format::packed2d(4, 2, DataType::R8_UNORM), nullptr, 0);
        // Null takes the counting allocator away from later image contexts, but the one already
        // made keeps it.
        cpu->setAllocator(nullptr);
        auto other = cpu->createImageContext(Format::packed2d(4, 2, DataType::R8_UNORM), nullptr, 0);
        EXPECT_EQ(counting->allocations, 1);
    }
    // Both image contexts are gone, yet only the first returned its memory through the counting
    // allocator.
    EXPECT_EQ(counting->frees, 1);
}

using ImageBehaviour = HostFixture;

TEST_F(ImageBehaviour, ImageWithoutContextRefusesPixelAccess)
{
    // Questions about contexts still work on such an image and answer with an empty name or zero;
    // anything that needs a format or pixels throws.
    auto image = handle.createImage(false);
    EXPECT_EQ(image->getCurrentContextType(), "");
    EXPECT_EQ(image->getContextCount(), 0u);
    EXPECT_FALSE(image->hasContext("Cpu"));
    try {
        image->getWidth();
        FAIL();
    } catch (const Exceptions::InvalidState& e) {
        EXPECT_STREQ(e.what(), "No context created");
    }
    EXPECT_THROW(image->getContext("Cpu"), Exceptions::InvalidState);
}

TEST_F(ImageBehaviour, SwitchingContextsMovesPixelsUnlessDiscarded)
{
    const auto data = ramp(16);
    auto image = cpu->createImage(Format::packed2d(4, 4, DataType::R8_UNORM), data.data(), 3);
    EXPECT_EQ(image->getCurrentContextType(), "Cpu");
    auto device = image->getContext("Dev");
    EXPECT_EQ(dev->uploads, 1);
    EXPECT_EQ(device->getFormat(), image->getFormat());
    EXPECT_EQ(device->getFlags(), 3u);
    // "Dev" is current here, so equal pixels prove that the upload carried them over.
    EXPECT_EQ(pixels(*image), data);
    EXPECT_EQ(image->getContextCount(), 2u);
    EXPECT_EQ(image->getContextTypeName(0), "Cpu");
    EXPECT_EQ(image->getContextTypeName(1), "Dev");
    EXPECT_THROW(image->getContextTypeName(2), Exceptions::OutOfRange);

    // The type asked for is already current, so the same context comes back and nothing is
    // uploaded.
    EXPECT_EQ(image->getContext("Dev"), device);
    EXPECT_EQ(dev->uploads, 1);

    image->getContext("Cpu");
    // Declares the current pixels disposable, so the next switch to "Dev" skips the upload and the
    // count stays at 1.
    image->discardContent();
    image->getContext("Dev");
    EXPECT_EQ(dev->uploads, 1);
    // Discarding affects one switch only: after going back to "Cpu", the next switch uploads
    // again.
    image->getContext("Cpu");
    image->getContext("Dev");
    EXPECT_EQ(dev->uploads, 2);
}

TEST_F(ImageBehaviour, AddContextReplacesByTypeButKeepsTheCurrentOne)
{
    auto image = cpu->createImage(Format::packed2d(4, 4, DataType::R8_UNORM), nullptr, 0);
    auto current = image->getContext("Cpu");
    // An image has one context per type, so the count stays at 1. The context in use is still the
    // one handed out, so pointers obtained earlier remain the current ones.
    image->addContext(cpu->createImageContext(Format::packed2d(4, 4, DataType::R8_UNORM), nullptr, 0));
    EXPECT_EQ(image->getContextCount(), 1u);
    EXPECT_EQ(image->getContext("Cpu"), current);
}

TEST_F(ImageBehaviour, CopyToAndCloneCopyPixels)
{
    const auto data = ramp(16 * 16 * 4);
    auto source = cpu->createImage(Format::packed2d(16, 16, DataType::RGBA8_UNORM), data.data(), 0);
    auto target = cpu->createImage(Format::packed2d(16, 16, DataType::RGBA8_UNORM), nullptr, 0);
    source->copyTo(target);
    EXPECT_EQ(pixels(*target), data);
    // 8 x 8 pixels of four bytes are 256 bytes against 1024 in the source, so the copy is refused
    // rather than cut short.
    auto small = cpu->createImage(Format::packed2d(8, 8, DataType::RGBA8_UNORM), nullptr, 0);
    try {
        source->copyTo(small);
        FAIL();
    } catch (const Exceptions::NotSupported& e) {
        EXPECT_STREQ(e.what(), "Formats do not match");
    }
    auto clone = source->clone();
    EXPECT_EQ(pixels(*clone), data);
    clone->clear();
    EXPECT_EQ(pixels(*source), data);
    // The target must already have a context to receive the pixels; none is created for it.
    EXPECT_THROW(source->copyTo(handle.createImage(false)), Exceptions::InvalidState);
}

TEST_F(ImageBehaviour, ReleaseContextsEmptiesTheImage)
{
    auto image = cpu->createImage(Format::packed2d(4, 4, DataType::R8_UNORM), nullptr, 0);
    // The image object stays usable but is back in the state of one that never had a context.
    image->releaseContexts();
    EXPECT_THROW(image->getSize(), Exceptions::InvalidState);
    EXPECT_EQ(image->getContextCount(), 0u);
}

TEST_F(ImageBehaviour, TypedContextAccessChecksTheClass)
{
    auto image = cpu->createImage(Format::packed2d(4, 4, DataType::R8_UNORM), nullptr, 0);
    EXPECT_NE(image->getContext<ImageContext_Cpu>(), nullptr);
    // A context of another back end fails the cast with an exception, so callers need not test for
    // null.
    EXPECT_THROW(castTo<ImageContext_Cpu>(image->getContext("Dev")), Exceptions::InvalidCast);
    EXPECT_THROW(handle.getContext("Vulkan"), Exceptions::NotFound);
}
