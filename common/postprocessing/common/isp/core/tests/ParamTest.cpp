/*
 * Tests the naming, storage and value exchange of parameters, pins, functions and kernels, without
 * running anything on a device. Names are put together from sorted prefixes, arguments are kept by
 * index, and sources are kept by context type. The parameter tests load values from settings pools
 * and pass an image through untyped pointers, checking that defaults and reference counts come out
 * right.
 */
#include "Exception.h"
#include "FuncImpl.h"
#include "Handle.h"
#include "ImageParamImpl.h"
#include "ItemFactory.h"
#include "KernelImpl.h"
#include "ParamImpl.h"
#include "PinHandle.h"
#include "SettingsPool.h"

#include "HostAlgorithms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace IxaIsp;

namespace {

// Both items get the same prefixes in opposite order and must end up with the same name, so the
// order of the calls has no influence.
TEST(ItemBase, QualifiedNameIsPrefixesInByteOrderThenName)
{
    ItemBase a, b;
    a.setName("x");
    a.addPrefix("output_");
    a.addPrefix("image_");
    b.setName("x");
    b.addPrefix("image_");
    b.addPrefix("output_");
    EXPECT_EQ(a.getName(true), "image_output_x");
    EXPECT_EQ(b.getName(true), "image_output_x");
    // Adding a prefix twice, or removing one that is absent, changes nothing.
    a.addPrefix("image_");
    a.removePrefix("absent_");
    EXPECT_EQ(a.getName(true), "image_output_x");
    // Byte order puts upper case before lower case, so "Z_" moves ahead of "image_".
    a.addPrefix("Z_");
    EXPECT_EQ(a.getName(true), "Z_image_output_x");
    EXPECT_EQ(a.getName(false), "x");
}

// A new value of the same type is written into the stored parameter, so pointers obtained earlier
// see 0.75. Changing from float to int puts a new object at index 0 instead.
TEST(ImplementationBase, SetArgKeepsTheStoredObjectOnlyForTheSameNameKindAndType)
{
    KernelImpl kernel;
    kernel.setName("k");
    kernel.setArg<float>(0, 0.5f);
    auto stored = kernel.getArg(0);
    kernel.setArg<float>(0, 0.75f);
    EXPECT_EQ(kernel.getArg(0), stored);
    const void* bytes = nullptr;
    ASSERT_EQ(stored->getValue(bytes), sizeof(float));
    EXPECT_FLOAT_EQ(*static_cast<const float*>(bytes), 0.75f);
    kernel.setArg<int>(0, 3);
    EXPECT_NE(kernel.getArg(0), stored);
    EXPECT_EQ(kernel.getArg(0)->getType(), ParamType::Int);
    // Indices 0 and 1 are now set, which makes 2 the first undefined one.
    kernel.setArg<int>(1, 4);
    try {
        kernel.getArg(2);
        FAIL();
    } catch (const Exceptions::InternalError& error) {
        EXPECT_STREQ(error.what(), "Trying to run k, but parameter at index 2 is not defined");
    }
}

TEST(ImplementationBase, SourcesFromTextAndFileAndTheirFailures)
{
    FuncImpl f;
    f.addSource("OpenCl", "inline text");
    EXPECT_EQ(f.getSource("OpenCl"), "inline text");
    EXPECT_THROW(f.getSource("Cpu"), Exceptions::NotFound);
    EXPECT_THROW(ImplementationBase::directoryOf("noslash"), Exceptions::InternalError);
    // Both slash styles count as separators; the text up to and including the last one is
    // returned.
    EXPECT_EQ(ImplementationBase::directoryOf("a\\b/c.cl"), "a\\b/");
    // Registering a file that does not exist succeeds; the failure comes when its text is
    // requested.
    f.addSourceFile("Cpu", "algorithm_missing_for_test.cl");
    try {
        f.getSource("Cpu");
        FAIL();
    } catch (const Exceptions::NotFound& error) {
        // rfind() with position 0 tests for a prefix, leaving the rest of the message open.
        EXPECT_EQ(std::string(error.what()).rfind("File not found: ", 0), 0u);
    }
    std::vector<std::string> types;
    f.getImplementationTypes(types);
    // Types come back sorted, not in the order they were added, and "Cpu" is listed although its
    // file cannot be read.
    EXPECT_EQ(types, (std::vector<std::string>{"Cpu", "OpenCl"}));
}

TEST(Params, LoadFromSettingsWithoutKeyGoesBackToDefault)
{
    auto handle = createHandle(std::make_shared<IxaIspTest::TestFactory>());
    // The current value 0.8 comes first, then the default 0.5; they differ so that a reset is
    // visible.
    auto param = std::make_shared<ParamImpl<float>>(0.8f, 0.5f);
    param->setName("a");
    auto empty = handle->createSettingsPool();
    param->loadFromSettings(empty);
    EXPECT_FLOAT_EQ(param->get(), 0.5f);
    auto pool = handle->createSettingsPool();
    pool->set("a", 0.25f);
    param->loadFromSettings(pool);
    EXPECT_FLOAT_EQ(param->get(), 0.25f);
    // A size of 3 bytes cannot be a float, so the value is rejected because of its size.
    EXPECT_THROW(param->setValue(&pool, 3), Exceptions::InvalidArg);
    EXPECT_THROW(param->setImage(nullptr), Exceptions::NotSupported);
}

// The image pointer travels through an untyped address, yet must be assigned as a shared_ptr: a
// plain byte copy would not raise the reference count. The three owners are image, from and to;
// after both resets one remains.
TEST(Params, ImageValueIsExchangedByAssignmentSoOwnershipHolds)
{
    auto handle = createHandle(std::make_shared<IxaIspTest::TestFactory>());
    std::shared_ptr<Image> image = handle->createImage(false);
    ParamImpl<std::shared_ptr<Image>> from, to;
    from.setValue(&image, sizeof(image));
    from.copyValueTo(to);
    EXPECT_EQ(image.use_count(), 3);
    from.reset();
    to.reset();
    EXPECT_EQ(image.use_count(), 1);
}

TEST(Params, PinAndImageParamTypes)
{
    Pin pin;
    pin.setKind(ParamKind::OutputPin);
    // Overrides the kind set just before: a coordinate pin reports its own kind and the type Int2.
    pin.setPinType(Pin::Coordinate);
    EXPECT_EQ(pin.getKind(), ParamKind::CoordinatePin);
    EXPECT_EQ(pin.getType(), ParamType::Int2);
    EXPECT_THROW(pin.getImage(), Exceptions::InvalidState);
    EXPECT_THROW(pin.loadFromSettings(nullptr), Exceptions::NotSupported);

    KernelImpl kernel;
    kernel.setImageArg(0, nullptr, 0);
    EXPECT_EQ(kernel.getArg(0)->getType(), ParamType::Image2d);
    // The last argument decides the type: 0 gives a 2D image and 3 a 3D one. Neither call supplies
    // an image, so getImage() throws.
    kernel.setImageArg(1, nullptr, 3);
    EXPECT_EQ(kernel.getArg(1)->getType(), ParamType::Image3d);
    EXPECT_THROW(kernel.getArg(1)->getImage(), Exceptions::InvalidState);
}

TEST(Params, PinVariantsCarryTheirPrefixAndAreMadeOnce)
{
    auto pin = std::make_shared<Pin>();
    pin->setName("RGB");
    pin->setKind(ParamKind::InputPin);
    pin->addPrefix("input_");
    PinHandle handle(pin);
    // Copied before any variant exists; it must still return the image pin made through the
    // original, so the copies share their variants.
    PinHandle copy = handle;
    auto image = handle.getImageVariant().getPin();
    EXPECT_EQ(copy.getImageVariant().getPin(), image);
    EXPECT_EQ(image->getName(true), "image_input_RGB");
    EXPECT_EQ(image->getKind(), ParamKind::InputPin);
    // The variant links back to the pin it was made from and takes over its kind and prefixes.
    EXPECT_EQ(image->getLinkedParam(), pin);
    EXPECT_TRUE(handle.getRefVariant().getPin()->isByReference());
    EXPECT_EQ(handle.getDimVariant().getPin()->getName(true), "dim_input_RGB");
}

// Renames the shared parameter object itself. The function's name in front keeps the switches of
// several functions in one kernel apart, as with blend_enabled in a generated kernel.
TEST(FuncImpl, EnabledParamGetsTheFunctionsPrefix)
{
    FuncImpl f;
    f.setName("gamma");
    auto enabled = std::make_shared<ParamImpl<bool>>(true, true);
    enabled->setName("enabled");
    f.setEnabledParam(enabled);
    EXPECT_EQ(enabled->getName(true), "gamma_enabled");
}

} // namespace
