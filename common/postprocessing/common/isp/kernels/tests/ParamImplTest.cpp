/*
 * Checks parameters through their public interface. Bool, float and int parameters share one typed
 * suite, while image parameters are tested alone, through an algorithm's settings and as kernel
 * arguments. Both fixtures build a handle from the test factory, and its Cpu context supplies the
 * host images. The longer tests carry state from step to step, so their order matters: a value or
 * image set early is what later expectations read back.
 */
#include "ParamImpl.h"
#include "Context.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageParamImpl.h"
#include "ImageSettings.h"
#include "KernelImpl.h"
#include "SettingsPool.h"

#include "HostAlgorithms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace IxaIsp;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace {

// One value kind: its type code and two distinct values of it.
template <class T>
struct Kind;
template <>
struct Kind<bool>
{
    static constexpr int32_t code = ParamType::Bool;
    static bool first() { return true; }
    static bool second() { return false; }
};
// Both values are exact in binary, so the tests can compare them without a tolerance.
template <>
struct Kind<float>
{
    static constexpr int32_t code = ParamType::Float;
    static float first() { return 0.5f; }
    static float second() { return -7.25f; }
};
// The second value is negative and too wide for 16 bits, so a lost sign or a truncation would
// show.
template <>
struct Kind<int>
{
    static constexpr int32_t code = ParamType::Int;
    static int first() { return 42; }
    static int second() { return -100000; }
};

// Value and default both start at first(), so a test that stores second() can tell a return to the
// default from a value that was kept.
template <class T>
class ValueParam : public ::testing::Test
{
protected:
    std::shared_ptr<Handle> handle = createHandle(std::make_shared<IxaIspTest::TestFactory>());
    std::shared_ptr<ParamImpl<T>> param = [] {
        auto made = std::make_shared<ParamImpl<T>>(Kind<T>::first(), Kind<T>::first());
        // The name is also the key under which the pool tests store and look up the value.
        made->setName("value");
        return made;
    }();
};
using ValueKinds = ::testing::Types<bool, float, int>;
TYPED_TEST_SUITE(ValueParam, ValueKinds);

// Once second() is stored it stays the expected value to the end, which is how the refused writes
// are shown to change nothing.
TYPED_TEST(ValueParam, IsASettingWhoseRawBytesAreExactlyItsValue)
{
    ParamImpl<TypeParam>& p = *this->param;
    EXPECT_EQ(p.getKind(), ParamKind::Parameter);
    EXPECT_EQ(p.getType(), Kind<TypeParam>::code);
    EXPECT_FALSE(p.isByReference());
    EXPECT_FALSE(p.isImage());

    const TypeParam second = Kind<TypeParam>::second();
    p.setValue(&second, sizeof second);
    const void* bytes = nullptr;
    // getValue points into the parameter itself and makes no copy, so the pointer is good only
    // while the parameter lives.
    ASSERT_EQ(p.getValue(bytes), sizeof(TypeParam));
    EXPECT_EQ(*static_cast<const TypeParam*>(bytes), second);

    // Any other byte count is refused and leaves the value alone (a bool set from an int's 4 bytes
    // among them).
    const uint8_t wide[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    // The middle count depends on the type: a one-byte bool is tried with 4 bytes, an int or float
    // with 1, so no count matches the value's size. The array is as long as the largest count.
    for (const size_t count : {size_t(0), sizeof(TypeParam) == 1 ? size_t(4) : size_t(1), size_t(8)}) {
        EXPECT_THROW(p.setValue(wide, count), Exceptions::InvalidArg) << count << " bytes";
        EXPECT_EQ(p.get(), second) << count << " bytes";
    }
    // Even a null image is refused, because a value parameter has no image to clear.
    EXPECT_THROW(p.setImage(nullptr), Exceptions::NotSupported);
    EXPECT_THROW(p.getImage(), Exceptions::NotSupported);

    ParamImpl<TypeParam> other(Kind<TypeParam>::first(), Kind<TypeParam>::first());
    // Both sides are the same class, so this takes the assignment path of copyValueTo and not the
    // one through setValue.
    p.copyValueTo(other);
    EXPECT_EQ(other.get(), second);
    p.setKind(ParamKind::InputPin);
    EXPECT_EQ(p.getKind(), ParamKind::InputPin);
}

TYPED_TEST(ValueParam, ReadsItsKeyFromThePoolAndFallsBackToItsDefault)
{
    ParamImpl<TypeParam>& p = *this->param;
    auto pool = this->handle->createSettingsPool();
    pool->set("value", Kind<TypeParam>::second());
    p.loadFromSettings(pool);
    EXPECT_EQ(p.get(), Kind<TypeParam>::second());

    // Written back under its name, then the key's absence brings the default back.
    auto written = this->handle->createSettingsPool();
    p.saveToSettings(written);
    TypeParam read{};
    ASSERT_TRUE(written->tryGet("value", read));
    EXPECT_EQ(read, Kind<TypeParam>::second());
    p.loadFromSettings(this->handle->createSettingsPool());
    EXPECT_EQ(p.get(), Kind<TypeParam>::first());

    // Moves the value off its default first, so that reset has something to undo.
    p.set(Kind<TypeParam>::second());
    p.reset();
    EXPECT_EQ(p.get(), Kind<TypeParam>::first());
}

class ImageParamTest : public ::testing::Test
{
protected:
    std::shared_ptr<Handle> handle = createHandle(std::make_shared<IxaIspTest::TestFactory>());

    // The tests compare formats and pointers, never pixel contents.
    std::shared_ptr<Image> hostImage(const Format& format)
    {
        return handle->getContext("Cpu")->createImage(format, nullptr, 0);
    }
};

// Each row fills in the sources getType consults, so the expected type shows which of them won.
TEST_F(ImageParamTest, ValueTypeFollowsTheHeldImageThenTheOverrideThenTheFormat)
{
    struct Case
    {
        const char* what;
        Format declared;
        int32_t dimensions;
        Format held;  // held only when valid
        int32_t type; // 0: throws "Unsupported image dimensions: <unsupported>"
        int unsupported;
    };
    // In the row with a held image, the declared format and the override both say 1D, so Image2d
    // can come only from the image.
    const std::vector<Case> cases = {
        {"one row, never supplied", Format::packed1d(1024, DataType::R32_FLOAT), 0, Format(), ParamType::Image1d, 0},
        {"no format at all", Format(), 0, Format(), ParamType::Image2d, 0},
        {"one pixel", Format::packed2d(1, 1, DataType::R32_FLOAT), 0, Format(), ParamType::Image2d, 0},
        {"volume", Format::packed3d(8, 8, 4, DataType::RGBA8_UNORM), 0, Format(), ParamType::Image3d, 0},
        {"override over format", Format::packed2d(8, 8, DataType::R32_FLOAT), 3, Format(), ParamType::Image3d, 0},
        {"override over an invalid format", Format(), 1, Format(), ParamType::Image1d, 0},
        {"held image over override", Format::packed1d(1024, DataType::R32_FLOAT), 1,
         Format::packed2d(8, 8, DataType::R32_FLOAT), ParamType::Image2d, 0},
        {"override of 4", Format::packed2d(8, 8, DataType::R32_FLOAT), 4, Format(), 0, 4},
        {"override of 7 over an image-less valid format", Format::packed3d(8, 8, 2, DataType::R32_FLOAT), 7, Format(),
         0, 7},
    };
    for (const Case& c : cases) {
        ImageParamImpl param(c.declared);
        param.setDimensions(c.dimensions);
        if (c.held.isValid()) {
            param.setImage(hostImage(c.held));
        }
        if (c.type != 0) {
            EXPECT_EQ(param.getType(), c.type) << c.what;
            EXPECT_TRUE(param.isImage()) << c.what;
        } else {
            // The whole message is matched because it must name the override and not the format:
            // the last row declares a 3D format yet has to report 7.
            EXPECT_THAT([&] { param.getType(); },
                        ThrowsMessage<Exceptions::InternalError>(
                            StrEq("Unsupported image dimensions: " + std::to_string(c.unsupported))))
                << c.what;
        }
        // Checked for the throwing rows as well, since an unsupported override affects only the
        // type lookup.
        EXPECT_EQ(param.isImageSupplied(), c.held.isValid()) << c.what;
        EXPECT_EQ(param.getKind(), ParamKind::Parameter) << c.what;
        EXPECT_FALSE(param.isByReference()) << c.what;
    }
}

// One parameter is loaded, bound, cleared and reset in turn. The declared and given formats differ
// in size and data type, so the current format reveals where it was taken from.
TEST_F(ImageParamTest, HoldingAnImageIsToldApartFromHavingBeenGivenOne)
{
    const Format declared = Format::packed2d(16, 1, DataType::R32_FLOAT);
    const Format given = Format::packed2d(8, 4, DataType::RGBA8_UNORM);
    // The algorithm is here to carry settings to the parameter and is never run.
    auto algorithm = std::static_pointer_cast<AlgorithmBase>(handle->createAlgorithm("Offset"));
    // This name picks the pool: the calls below that get or set algorithm settings for "Lut" must
    // match it.
    algorithm->setInstanceName("Lut");
    algorithm->initialize();
    std::shared_ptr<ImageParamImpl> lut = algorithm->addImageParam("lut", declared);
    EXPECT_EQ(lut->getName(false), "lut");
    EXPECT_FALSE(lut->hasImage());
    EXPECT_EQ(lut->getCurrentFormat(), declared);

    // The exported settings hold only the declared format: reading them makes a new host image of
    // it, held but not supplied.
    auto frame = handle->createImageSettings();
    algorithm->exportSettings(*frame);
    // The pool hands out an image for the key without having a stored value there, and
    // loadFromSettings records that difference in the supplied flag.
    algorithm->applySettings(frame);
    ASSERT_TRUE(lut->hasImage());
    EXPECT_FALSE(lut->isImageSupplied());
    EXPECT_EQ(lut->getImage()->getFormat(), declared);
    EXPECT_EQ(lut->getImage()->getCurrentContextType(), "Cpu");
    EXPECT_EQ(lut->getCurrentFormat(), declared);

    // An image stored in the frame's pool is supplied; the current format is the image's.
    std::shared_ptr<Image> image = hostImage(given);
    // Goes into the pool exported above, so the key that held only a format now holds an image.
    frame->getAlgorithmSettings("Lut")->set("lut", image);
    algorithm->applySettings(frame);
    EXPECT_TRUE(lut->hasImage());
    EXPECT_TRUE(lut->isImageSupplied());
    // Compares pointers: the parameter must share the stored image, not hold a copy of it.
    EXPECT_EQ(lut->getImage(), image);
    EXPECT_EQ(lut->getCurrentFormat(), given);
    EXPECT_EQ(lut->getType(), ParamType::Image2d);

    // A frame without a pool for the instance reads nothing.
    algorithm->applySettings(handle->createImageSettings());
    // The image from the previous step is still held, unlike further down, where a pool that
    // exists but lacks the key drops it.
    EXPECT_EQ(lut->getImage(), image);

    // Setting an empty image clears both; the format stays the last image's.
    lut->setImage(nullptr);
    EXPECT_FALSE(lut->hasImage());
    EXPECT_FALSE(lut->isImageSupplied());
    EXPECT_EQ(lut->getCurrentFormat(), given);
    EXPECT_THAT([&] { lut->getImage(); }, ThrowsMessage<Exceptions::InvalidState>(StrEq("Image not set")));
    // Saving while empty must not create the key. The same pool takes the real image further down.
    auto written = handle->createSettingsPool();
    lut->saveToSettings(written);
    EXPECT_FALSE(written->contains("lut"));

    // A pool without the key drops the image and goes back to the declared format.
    lut->setImage(image);
    // The image was bound again just above, so the empty pool has something to drop.
    auto empty = handle->createImageSettings();
    empty->setAlgorithmSettings("Lut", handle->createSettingsPool());
    algorithm->applySettings(empty);
    EXPECT_FALSE(lut->hasImage());
    EXPECT_FALSE(lut->isImageSupplied());
    EXPECT_EQ(lut->getCurrentFormat(), declared);

    // The load above dropped the image, so it is bound once more for the save and the reset to act
    // on.
    lut->setImage(image);
    lut->saveToSettings(written);
    EXPECT_EQ(written->getImage("lut"), image);
    lut->reset();
    EXPECT_FALSE(lut->hasImage());
    EXPECT_FALSE(lut->isImageSupplied());
    EXPECT_EQ(lut->getCurrentFormat(), declared);
}

TEST_F(ImageParamTest, FirstImageGivesAMissingDeclaredFormatAndIsHandedOnAsItself)
{
    const Format given = Format::packed2d(8, 4, DataType::RGBA8_UNORM);
    std::shared_ptr<Image> image = hostImage(given);
    // Built without a format, so the declared one is invalid until the first image supplies it.
    ImageParamImpl param;
    param.setImage(image);
    EXPECT_EQ(param.getDeclaredFormat(), given);
    // Another format changes the current one but not the declared one, which is why the reset
    // below returns to 8 x 4 and not to 2 x 2.
    param.setImage(hostImage(Format::packed2d(2, 2, DataType::R32_FLOAT)));
    EXPECT_EQ(param.getDeclaredFormat(), given);
    param.reset();
    EXPECT_EQ(param.getCurrentFormat(), given);

    const uint8_t bytes[4] = {};
    const void* raw = nullptr;
    // Image parameters refuse raw bytes outright, whatever the count or pointer.
    EXPECT_THROW(param.setValue(bytes, sizeof bytes), Exceptions::NotSupported);
    EXPECT_THROW(param.getValue(raw), Exceptions::NotSupported);

    ImageParamImpl target;
    // The reset above let go of the image, so it is bound again before copying.
    param.setImage(image);
    // The copy goes through the target's own setImage, so the target shares the image and counts
    // it as supplied.
    param.copyValueTo(target);
    EXPECT_EQ(target.getImage(), image);
    EXPECT_TRUE(target.isImageSupplied());
    param.setImage(nullptr);
    // The target still holds the image here; copying from an empty parameter must clear it, not
    // leave the old one behind.
    param.copyValueTo(target);
    EXPECT_FALSE(target.hasImage());
}

// Binding again has to update the existing parameter in place, so a pointer fetched earlier
// remains the kernel's argument.
TEST_F(ImageParamTest, ArgumentsBoundTwiceAtOneIndexKeepOneParameterWithTheLatestValue)
{
    KernelImpl kernel;
    kernel.setName("k");
    kernel.setArg<int>(3, 1);
    auto stored = kernel.getArg(3);
    kernel.setArg<int>(3, 2);
    EXPECT_EQ(kernel.getArg(3), stored);
    // The name follows the index, 3, although this was the first argument bound.
    EXPECT_EQ(stored->getName(true), "param_3");
    const void* bytes = nullptr;
    ASSERT_EQ(stored->getValue(bytes), sizeof(int));
    EXPECT_EQ(*static_cast<const int*>(bytes), 2);
    // The count covers bound arguments only: indices 0 to 2 are still empty and add nothing.
    EXPECT_EQ(kernel.argCount(), 1u);

    // The two images share one format, so only comparing pointers can tell which of them is bound.
    std::shared_ptr<Image> first = hostImage(Format::packed2d(4, 4, DataType::R32_FLOAT));
    std::shared_ptr<Image> second = hostImage(Format::packed2d(4, 4, DataType::R32_FLOAT));
    kernel.setImageArg(0, first, 0);
    auto image = kernel.getArg(0);
    kernel.setImageArg(0, second, 0);
    EXPECT_EQ(kernel.getArg(0), image);
    EXPECT_EQ(image->getName(true), "param_0");
    EXPECT_EQ(image->getImage(), second);

    // A held image decides the argument's type; the count given with it applies only without one.
    kernel.setImageArg(1, hostImage(Format::packed2d(4, 4, DataType::R32_FLOAT)), 3);
    // The count of 3 would give Image3d if it were consulted before the 2D image.
    EXPECT_EQ(kernel.getArg(1)->getType(), ParamType::Image2d);
    kernel.setImageArg(2, nullptr, 3);
    EXPECT_EQ(kernel.getArg(2)->getType(), ParamType::Image3d);
}

} // namespace
