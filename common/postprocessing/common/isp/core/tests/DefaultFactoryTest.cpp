// The built-in factory: what it registers, in which order, and that every name makes its item.

#include "ItemFactory_Default.h"

#include "AlgorithmBase.h"
#include "Context.h"
#include "Exception.h"
#include "FailsWith.h"
#include "Handle.h"
#include "KernelAlgorithm.h"
#include "MultiFrameAlgorithm.h"
#include "PipeConfigurerBase.h"
#include "SingleFrameAlgorithm.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

using namespace IxaIsp;
using IxaIspTest::failsWith;

namespace {

// The order matters: the stream operator below uses the value as an index into its array of words.
enum class Kind
{
    Context,
    Algorithm,
    Configurer
};

// What the registered item must be besides its own class.
enum class Base
{
    Context,
    KernelAlgorithm,
    SingleFrameAlgorithm,
    MultiFrameAlgorithm,
    AlgorithmBase,
    PipeConfigurerBase
};

// The name doubles as the suffix of the class name, so "Levels" stands for Algorithm_Levels. Names
// are unique only within a kind: SolidColor, DepthToYCbCr and DataConversion are each both an
// algorithm and a configurer.
struct Registration
{
    Kind kind;
    std::string name;
    // Consulted for algorithm rows; the tests check contexts and configurers without it.
    Base base;
};

// The library's registration table, in registration order.
const std::vector<Registration>& registrationTable()
{
    // One context, 36 algorithms and 11 configurers, 48 rows in all. The tests also state 48 and
    // 36 as literals, so adding or removing a row means changing those too. Row order is part of
    // the test, since it is compared with the order of the factory's calls.
    static const std::vector<Registration> table = {
        {Kind::Context, "OpenCl", Base::Context},
        {Kind::Algorithm, "CombinedAlgorithm", Base::KernelAlgorithm},
        {Kind::Algorithm, "Test", Base::SingleFrameAlgorithm},
        {Kind::Algorithm, "DataConversion", Base::AlgorithmBase},
        {Kind::Algorithm, "ImageDataConversion", Base::KernelAlgorithm},
        {Kind::Algorithm, "Devignette", Base::KernelAlgorithm},
        {Kind::Algorithm, "Levels", Base::KernelAlgorithm},
        {Kind::Algorithm, "InverseEncodingMapping", Base::KernelAlgorithm},
        {Kind::Algorithm, "FixedPatternNoise", Base::KernelAlgorithm},
        {Kind::Algorithm, "SpatialNoiseFilter", Base::SingleFrameAlgorithm},
        {Kind::Algorithm, "SeparateComponents", Base::SingleFrameAlgorithm},
        {Kind::Algorithm, "Cfai", Base::SingleFrameAlgorithm},
        {Kind::Algorithm, "ColorMatrix", Base::KernelAlgorithm},
        {Kind::Algorithm, "Gamma", Base::KernelAlgorithm},
        {Kind::Algorithm, "RgbToYuv", Base::KernelAlgorithm},
        {Kind::Algorithm, "YuvToRgb", Base::KernelAlgorithm},
        {Kind::Algorithm, "ChromaNoiseFilter", Base::SingleFrameAlgorithm},
        {Kind::Algorithm, "RgbToHsv", Base::KernelAlgorithm},
        {Kind::Algorithm, "HueSaturationValue", Base::KernelAlgorithm},
        {Kind::Algorithm, "HsvToRgb", Base::KernelAlgorithm},
        {Kind::Algorithm, "Mask", Base::KernelAlgorithm},
        {Kind::Algorithm, "SolidColor", Base::SingleFrameAlgorithm},
        {Kind::Algorithm, "Dewarp", Base::SingleFrameAlgorithm},
        {Kind::Algorithm, "EndiannessConversion", Base::SingleFrameAlgorithm},
        {Kind::Algorithm, "RgbToYCbCr", Base::KernelAlgorithm},
        {Kind::Algorithm, "DepthToYCbCr", Base::KernelAlgorithm},
        {Kind::Algorithm, "Subsample", Base::AlgorithmBase},
        {Kind::Algorithm, "DeadPixelRemoval", Base::SingleFrameAlgorithm},
        {Kind::Algorithm, "TemporalNoiseFilter", Base::MultiFrameAlgorithm},
        {Kind::Algorithm, "TemporalFrameHandler", Base::AlgorithmBase},
        {Kind::Algorithm, "ChromaSubsample", Base::SingleFrameAlgorithm},
        {Kind::Algorithm, "Sharpen", Base::SingleFrameAlgorithm},
        {Kind::Algorithm, "ColorCube", Base::KernelAlgorithm},
        {Kind::Algorithm, "CustomGamma", Base::KernelAlgorithm},
        {Kind::Algorithm, "Grain", Base::KernelAlgorithm},
        {Kind::Algorithm, "GainMap", Base::KernelAlgorithm},
        {Kind::Algorithm, "Scaler", Base::SingleFrameAlgorithm},
        {Kind::Configurer, "RawToRgb", Base::PipeConfigurerBase},
        {Kind::Configurer, "RawToRgbLowRes", Base::PipeConfigurerBase},
        {Kind::Configurer, "RawToRgbLowResHq", Base::PipeConfigurerBase},
        {Kind::Configurer, "RawToBayer", Base::PipeConfigurerBase},
        {Kind::Configurer, "RgbToRgb", Base::PipeConfigurerBase},
        {Kind::Configurer, "SolidColor", Base::PipeConfigurerBase},
        {Kind::Configurer, "Yuv420Subsample", Base::PipeConfigurerBase},
        {Kind::Configurer, "PostStitch", Base::PipeConfigurerBase},
        {Kind::Configurer, "DepthToYCbCr", Base::PipeConfigurerBase},
        {Kind::Configurer, "DataConversion", Base::PipeConfigurerBase},
        {Kind::Configurer, "Remote", Base::PipeConfigurerBase},
    };
    return table;
}

struct Registered
{
    Kind kind;
    std::string name;
    // Lets whole vectors of registrations be compared in a single expectation.
    bool operator==(const Registered& other) const { return kind == other.kind && name == other.name; }
};

// GoogleTest picks this up to print readable entries when the two registration lists differ.
std::ostream& operator<<(std::ostream& stream, const Registered& item)
{
    static const char* const kinds[] = {"context", "algorithm", "configurer"};
    return stream << kinds[int(item.kind)] << " " << item.name;
}

// The built-in factory, noting each registration as it passes to the registries.
class RecordingFactory : public ItemFactory_Default
{
public:
    std::vector<Registered> order;

    void registerContextFactory(const std::string& name, const std::shared_ptr<ContextFactory>& factory) override
    {
        // Noted before the base class is called, here and in the two overrides below, so an
        // attempt that the base refuses by throwing is still recorded. The test of a second
        // initialize relies on that.
        order.push_back({Kind::Context, name});
        ItemFactory_Default::registerContextFactory(name, factory);
    }
    void registerPipeConfigurerFactory(const std::string& name,
                                       const std::shared_ptr<PipeConfigurerFactory>& factory) override
    {
        order.push_back({Kind::Configurer, name});
        ItemFactory_Default::registerPipeConfigurerFactory(name, factory);
    }
    void registerAlgorithmFactory(const std::string& name, const std::shared_ptr<AlgorithmFactory>& factory) override
    {
        order.push_back({Kind::Algorithm, name});
        ItemFactory_Default::registerAlgorithmFactory(name, factory);
    }
};

// Gives the readable, namespace-qualified class name, or the raw type name if demangling fails.
std::string className(const std::type_info& type)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const std::string name = status == 0 && readable != nullptr ? readable : type.name();
    // The demangler allocates its result with malloc, so it has to be released with free, and only
    // after the text has been copied into name. A null pointer is harmless here.
    std::free(readable);
    return name;
}

// Tests the dynamic type: a pointer dynamic_cast gives null on a mismatch. The first three cases
// accept any class derived from the named base, while AlgorithmBase also demands that the more
// specific kinds are absent.
bool hasBase(const Algorithm& algorithm, Base base)
{
    switch (base) {
    case Base::KernelAlgorithm:
        return dynamic_cast<const KernelAlgorithm*>(&algorithm) != nullptr;
    case Base::SingleFrameAlgorithm:
        return dynamic_cast<const SingleFrameAlgorithm*>(&algorithm) != nullptr;
    case Base::MultiFrameAlgorithm:
        return dynamic_cast<const MultiFrameAlgorithm*>(&algorithm) != nullptr;
    case Base::AlgorithmBase:
        // Directly on the base: none of the frame algorithm kinds.
        return dynamic_cast<const AlgorithmBase*>(&algorithm) != nullptr &&
               dynamic_cast<const FrameAlgorithm*>(&algorithm) == nullptr &&
               dynamic_cast<const MultiFrameAlgorithm*>(&algorithm) == nullptr;
    // Context and PipeConfigurerBase end up here, so an algorithm row that names one of them fails
    // its check.
    default:
        return false;
    }
}

// Gives each test a fresh factory with a handle attached, so the registrations one test records
// cannot reach another.
class DefaultFactory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        factory = std::make_shared<RecordingFactory>();
        // Creating the handle is what makes the factory register its items, so order is already
        // filled when the test body starts.
        handle = createHandle(factory);
    }

    // The table's rows of one kind.
    std::vector<std::string> expectedNames(Kind kind) const
    {
        // Keeps the order of the table; a caller that compares with the factory's name lists has
        // to sort first.
        std::vector<std::string> names;
        for (const Registration& row : registrationTable()) {
            if (row.kind == kind) {
                names.push_back(row.name);
            }
        }
        return names;
    }

    std::shared_ptr<RecordingFactory> factory;
    // Kept for the whole test, because created items are checked against its address.
    std::shared_ptr<Handle> handle;
};

TEST_F(DefaultFactory, RegistersTheWholeTableInItsOrder)
{
    std::vector<Registered> expected;
    for (const Registration& row : registrationTable()) {
        // Drops the base class, which the recorder cannot see at registration time.
        expected.push_back({row.kind, row.name});
    }
    EXPECT_EQ(factory->order, expected);
    // Fixed as a number too, so a row lost from both the table and the factory is still noticed.
    EXPECT_EQ(factory->order.size(), 48u);
}

TEST_F(DefaultFactory, NameListsComeInByteOrder)
{
    const NameList algorithms = *factory->getAlgorithmNames();
    // Must hold before the iterator arithmetic below, which takes three names from either end.
    ASSERT_EQ(algorithms.size(), 36u);
    EXPECT_TRUE(std::is_sorted(algorithms.begin(), algorithms.end()));
    const NameList first(algorithms.begin(), algorithms.begin() + 3);
    const NameList last(algorithms.end() - 3, algorithms.end());
    // "Cfai" comes first because f sorts before h; the other two share "Chroma" and are decided by
    // N before S.
    EXPECT_EQ(first, (NameList{"Cfai", "ChromaNoiseFilter", "ChromaSubsample"}));
    // "TemporalNoiseFilter" precedes "Test" because m sorts before s in the third letter.
    EXPECT_EQ(last, (NameList{"TemporalNoiseFilter", "Test", "YuvToRgb"}));

    for (Kind kind : {Kind::Algorithm, Kind::Configurer}) {
        NameList expected = expectedNames(kind);
        // The table is in registration order, so it is sorted before the comparison with the
        // factory's sorted list.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kind == Kind::Algorithm ? algorithms : *factory->getPipeConfigurerNames(), expected);
    }
    const NameList configurers = *factory->getPipeConfigurerNames();
    // Guards front() and the access to index 1 below.
    ASSERT_GE(configurers.size(), 3u);
    EXPECT_EQ(configurers.front(), "DataConversion");
    EXPECT_EQ(configurers[1], "DepthToYCbCr");
    EXPECT_EQ(*factory->getContextNames(), NameList{"OpenCl"});
}

TEST_F(DefaultFactory, EveryNameMakesANewItemOfItsClassBoundToTheHandle)
{
    for (const Registration& row : registrationTable()) {
        // All rows run through the same assertions, so the trace is what tells which name failed.
        SCOPED_TRACE(row.name);
        switch (row.kind) {
        case Kind::Context: {
            const std::shared_ptr<Context> context = factory->createContext(row.name);
            // Fatal because the pointer is dereferenced next. A fatal failure leaves the whole
            // test, so the remaining rows are not checked.
            ASSERT_TRUE(context);
            // typeid on the dereferenced pointer gives the class of the object itself, not of the
            // interface; for the one context row that is IxaIsp::Context_OpenCl.
            EXPECT_EQ(className(typeid(*context)), "IxaIsp::Context_" + row.name);
            EXPECT_EQ(context->getHandle(), handle.get());
            // The first item is still alive here, so a new one cannot land on the same address,
            // and different pointers do prove different objects.
            EXPECT_NE(factory->createContext(row.name), context);
            break;
        }
        case Kind::Algorithm: {
            const std::shared_ptr<Algorithm> algorithm = factory->createAlgorithm(row.name);
            ASSERT_TRUE(algorithm);
            EXPECT_EQ(className(typeid(*algorithm)), "IxaIsp::Algorithm_" + row.name);
            EXPECT_EQ(algorithm->getTypeName(), row.name);
            EXPECT_TRUE(hasBase(*algorithm, row.base));
            // The handle is read through AlgorithmBase, so the cast must succeed before the next
            // check can run.
            const auto base = std::dynamic_pointer_cast<AlgorithmBase>(algorithm);
            ASSERT_TRUE(base);
            EXPECT_EQ(base->getHandle(), handle.get());
            EXPECT_NE(factory->createAlgorithm(row.name), algorithm);
            break;
        }
        case Kind::Configurer: {
            // Unlike the other two kinds, a configurer is not checked for its handle here, but for
            // having no pipe yet.
            const std::shared_ptr<PipeConfigurer> configurer = factory->createPipeConfigurer(row.name);
            ASSERT_TRUE(configurer);
            EXPECT_EQ(className(typeid(*configurer)), "IxaIsp::PipeConfigurer_" + row.name);
            EXPECT_TRUE(std::dynamic_pointer_cast<PipeConfigurerBase>(configurer));
            EXPECT_EQ(configurer->getName(), row.name);
            // The factory only makes it; the handle builds the pipe.
            EXPECT_FALSE(configurer->getPipe());
            EXPECT_NE(factory->createPipeConfigurer(row.name), configurer);
            break;
        }
        }
    }
}

TEST_F(DefaultFactory, UnknownNamesFailAndASecondInitializeStopsAtTheFirstRegistration)
{
    EXPECT_TRUE(
        failsWith<Exceptions::NotFound>([&] { factory->createAlgorithm("levels"); }, "Algorithm levels not found"));
    EXPECT_TRUE(failsWith<Exceptions::NotFound>([&] { factory->createContext("Cpu"); }, "Context Cpu not found"));
    EXPECT_TRUE(failsWith<Exceptions::NotFound>([&] { factory->createPipeConfigurer("Yuv420"); },
                                                "Pipe configurer Yuv420 not found"));
    // The handle has already initialized this factory once, so the count starts from the full
    // table of 48.
    const size_t before = factory->order.size();
    EXPECT_TRUE(failsWith<Exceptions::InternalError>([&] { factory->initialize(handle.get()); }, "Internal error"));
    // Exactly one more entry: the context comes first in the table, its name is already taken, and
    // the exception stops the run before any algorithm is tried again.
    ASSERT_EQ(factory->order.size(), before + 1);
    EXPECT_EQ(factory->order.back(), (Registered{Kind::Context, "OpenCl"}));
    // The refused run leaves the earlier registrations in place.
    EXPECT_EQ(factory->getAlgorithmNames()->size(), 36u);
}

// Uses no fixture, because the fixture would attach a handle and so fill the registries.
TEST(DefaultFactoryEntry, IsNamedDefaultAndRegistersNothingBeforeItsHandle)
{
    const std::shared_ptr<ItemFactory> factory = createDefaultFactory();
    ASSERT_TRUE(std::dynamic_pointer_cast<ItemFactory_Default>(factory));
    EXPECT_EQ(factory->getName(), "Default");
    EXPECT_TRUE(factory->getAlgorithmNames()->empty());
    EXPECT_TRUE(factory->getPipeConfigurerNames()->empty());
    EXPECT_TRUE(factory->getContextNames()->empty());
    // "Levels" is a valid name once a handle exists; it fails here because nothing has been
    // registered yet.
    EXPECT_TRUE(
        failsWith<Exceptions::NotFound>([&] { factory->createAlgorithm("Levels"); }, "Algorithm Levels not found"));
}

} // namespace
