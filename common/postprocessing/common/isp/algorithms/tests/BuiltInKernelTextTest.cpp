/*
 * Collects OpenCL kernel text from tables of blocks and chains, and checks that it holds each
 * generated block once, equals the text stored in the library, and builds as one precompiled
 * program. A factory adds small test algorithms to the default ones. CollectedProgram gathers a
 * text on one handle and, where a platform exists, builds a source on a second handle, so that the
 * tests can compare the builder's kernels with both text and program. The test and library
 * programs are function-local statics, made on first use and shared by the tests that follow.
 * Tests that use the built program check for a platform first, because the device pointer stays
 * null without one.
 */
#include "BuiltInKernelText.h"
#include "BuiltInKernelSource.h"
#include "TestKernelAlgorithms.h"

#include "AlgorithmFactory.h"
#include "Exception.h"
#include "ItemFactory_Default.h"
#include "KernelAlgorithm.h"
#include "OpenClTestHandle.h"
#include "ProgramSourceFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace IxaIsp;
using namespace IxaIspTest;

namespace {

// Makes a pixel algorithm of one spec, labelled the way the library's factories label theirs.
class PixelFactory : public AlgorithmFactory
{
public:
    PixelFactory(std::string type, PixelFunction spec)
        : type(std::move(type))
        , spec(std::move(spec))
    {
    }
    // Each call makes a new algorithm from the stored spec, so chains that name the same type do
    // not share an instance. The handle is passed on as a raw pointer and must outlive the
    // algorithm's use of it.
    std::shared_ptr<Algorithm> create(Handle* handle) override
    {
        auto algorithm = std::make_shared<PixelAlgorithm>(spec);
        algorithm->setTypeName(type);
        algorithm->setHandle(handle);
        return algorithm;
    }

private:
    const std::string type;
    const PixelFunction spec;
};

// The name must be one of pixelFunctions(), because the search result is dereferenced without
// comparing it with the end.
const PixelFunction& pixelFunction(const std::string& name)
{
    const std::vector<PixelFunction>& all = pixelFunctions();
    return *std::find_if(all.begin(), all.end(), [&](const PixelFunction& f) { return f.name == name; });
}

// The default factory and the test's kernel algorithms, as a configurer would find them by type.
class TestFactory : public ItemFactory_Default
{
public:
    void registerItems() override
    {
        // The base call keeps the library's own types available beside the test types added below.
        ItemFactory_Default::registerItems();
        registerAlgorithmFactory("TestInverseEncoding",
                                 std::make_shared<AlgorithmFactoryFor<RawInverseEncoding>>("TestInverseEncoding"));
        registerAlgorithmFactory("TestFixedPatternNoise",
                                 std::make_shared<AlgorithmFactoryFor<RawFixedPatternNoise>>("TestFixedPatternNoise"));
        // One short name serves twice: "Mix" selects the function pixelMix and registers the type
        // TestMix.
        for (const char* name : {"Gain", "Mix", "Curve", "Invert", "Aspect", "Clamp"}) {
            const std::string function = std::string("pixel") + name;
            registerAlgorithmFactory(
                std::string("Test") + name,
                std::make_shared<PixelFactory>(std::string("Test") + name, pixelFunction(function)));
        }
        // The source stops at its closing brace without a line feed. The chain "Cut" in
        // BadTablesFailClearly relies on that to make the collection fail, so do not add one.
        PixelFunction unterminated{"pixelCut",
                                   {},
                                   false,
                                   false,
                                   "void pixelCut(float4 input, float4* output)\n"
                                   "{\n    *output = input;\n}"};
        registerAlgorithmFactory("TestCut", std::make_shared<PixelFactory>("TestCut", unterminated));
    }
};

std::shared_ptr<Handle> testHandle()
{
    return createHandle(std::make_shared<TestFactory>());
}

// Chains of the test algorithms: a single instance, chains that share it and a function, a raw
// chain with images, and a switchable member followed by one that reads its input's size.
const std::vector<BuiltInChain>& testChains()
{
    // An entry gives the kernel's name, the algorithm type and the members, and a member is a type
    // followed by its name in the chain. An empty member list stands for a plain algorithm.
    static const std::vector<BuiltInChain> chains = {
        {"Gain", "TestGain", {}},
        {"GainMixCurve", "CombinedAlgorithm", {{"TestGain", "Gain"}, {"TestMix", "Mix"}, {"TestCurve", "Curve"}}},
        {"InvEncodingFpn",
         "CombinedAlgorithm",
         {{"TestInverseEncoding", "Mapping"}, {"TestFixedPatternNoise", "Noise"}}},
        {"CurveInvertAspectClamp",
         "CombinedAlgorithm",
         {{"TestCurve", "Curve"}, {"TestInvert", "Invert"}, {"TestAspect", "Aspect"}, {"TestClamp", "Clamp"}}},
    };
    return chains;
}

// Makes one block per chain, in table order and under the same name, so the collection covers the
// whole table.
std::vector<BuiltInBlock> chainBlocks(const std::vector<BuiltInChain>& chains)
{
    std::vector<BuiltInBlock> blocks;
    for (const BuiltInChain& chain : chains) {
        blocks.push_back({BuiltInBlock::Chain, chain.name});
    }
    return blocks;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". A block that appeared twice could therefore not hide behind its own first match.
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The bytes a format-0 header defines, read back from its text.
std::string headerBytes(const std::string& header)
{
    std::string bytes;
    // Takes the two hexadecimal digits after each "0x", so "0x6b" gives the character k. This
    // relies on every byte being written with two digits and on no other "0x" in the header.
    for (size_t at = header.find("0x"); at != std::string::npos; at = header.find("0x", at + 2)) {
        bytes += static_cast<char>(std::strtol(header.substr(at + 2, 2).c_str(), nullptr, 16));
    }
    return bytes;
}

// The kernels the builder made for the collected chains, each chain's members included.
std::vector<std::shared_ptr<KernelImpl>> chainKernels(const std::vector<std::shared_ptr<KernelAlgorithm>>& chains)
{
    std::vector<std::shared_ptr<KernelImpl>> kernels;
    for (const auto& chain : chains) {
        kernels.push_back(chain->getKernel());
        // The member list is dereferenced for plain chains as well, so it has to exist even when
        // it is empty. Members must be kernel algorithms, or the cast below gives null.
        for (const auto& member : *chain->getAlgorithms()) {
            kernels.push_back(std::dynamic_pointer_cast<KernelAlgorithm>(member.first)->getKernel());
        }
    }
    return kernels;
}

// A text collected on a context that is never opened, then built once as the precompiled source
// of another context.
struct CollectedProgram
{
    // Declared before the chains so that it is destroyed after them, since their algorithms were
    // made with a raw pointer to this handle.
    std::shared_ptr<Handle> collecting;
    std::vector<std::shared_ptr<KernelAlgorithm>> chains;
    // Starts as true so that the tests' check for false can pass only after the constructor has
    // read the real state.
    bool openedWhileCollecting = true;
    std::string text;
    // Null when there is no OpenCL platform, and kernelNames is then empty. It is declared after
    // text, so the device goes first and the text it was given is still there.
    std::unique_ptr<OpenClTestHandle> device;
    std::set<std::string> kernelNames;

    // With a null precompiled pointer the collected text itself is built and size is ignored.
    // Otherwise the given source is built, and size counts its terminating zero, as the
    // text.size() + 1 below does for the collected text.
    CollectedProgram(std::shared_ptr<Handle> handle, const std::vector<BuiltInBlock>& blocks,
                     const std::vector<BuiltInChain>& table, const char* precompiled, size_t size)
        : collecting(std::move(handle))
    {
        chains = collectBuiltInKernelText(*collecting, blocks, table);
        auto context = collecting->getContext<Context_OpenCl>();
        openedWhileCollecting = context->isInitialized();
        text = programSourceText(context->getSources());
        // Leaves the chains and the text usable without a platform, so the tests that only read
        // text can still run there.
        if (!hasOpenClPlatform()) {
            return;
        }
        device = std::make_unique<OpenClTestHandle>();
        device->open();
        device->context->setPrecompiledSource(precompiled == nullptr ? text.c_str() : precompiled,
                                              precompiled == nullptr ? text.size() + 1 : size);
        device->context->build();
        // OpenCL returns the kernel names as one string separated by semicolons, so "Gain;Mix"
        // gives two entries.
        std::stringstream names(device->context->getClProgram().getInfo<CL_PROGRAM_KERNEL_NAMES>());
        for (std::string name; std::getline(names, name, ';');) {
            if (!name.empty()) {
                kernelNames.insert(name);
            }
        }
    }

    // Each kernel is in the built program with the builder's argument count, without a rebuild.
    void expectKernelsMatch(const std::vector<std::shared_ptr<KernelImpl>>& kernels) const
    {
        // The raw program handle is taken before the kernels are fetched and compared again at the
        // end, where a program replaced by a rebuild would show as a different handle. A failed
        // assertion in the loop leaves this method early and skips that comparison.
        const cl_program built = device->context->getClProgram()();
        for (const auto& kernel : kernels) {
            const std::string name = kernel->getName(true);
            ASSERT_EQ(kernelNames.count(name), 1u) << name;
            cl::Kernel found = device->context->getKernel(name);
            EXPECT_EQ(found.getInfo<CL_KERNEL_NUM_ARGS>(), kernel->argCount()) << name;
        }
        EXPECT_EQ(device->context->getClProgram()(), built);
    }
};

// The null pointer makes the constructor build the text it has just collected, so this program
// tests the collection and the build together.
CollectedProgram& testProgram()
{
    static CollectedProgram program(testHandle(), chainBlocks(testChains()), testChains(), nullptr, 0);
    return program;
}

// Builds the source stored in the library but collects the text afresh from the library's tables.
// Text and built program thus have separate origins, and
// LibrarySourceIsTheCollectedTextWithItsZero is the test that ties them together.
CollectedProgram& libraryProgram()
{
    const KernelSourceText source = builtInKernelSource();
    static CollectedProgram program(createHandle(createDefaultFactory()), builtInBlocks(), builtInChains(), source.text,
                                    source.size);
    return program;
}

// Uses the source of each builder kernel as the expected block and looks it up in the collected
// text. The list of kernels can hold one source twice, as for the chain "Gain" and the member
// "Gain", yet the text must hold it once.
TEST(BuiltInKernelText, CollectsEveryBlockOnceWithoutOpeningTheContext)
{
    CollectedProgram& program = testProgram();
    EXPECT_FALSE(program.openedWhileCollecting);
    ASSERT_EQ(program.chains.size(), testChains().size());
    const std::vector<std::shared_ptr<KernelImpl>> kernels = chainKernels(program.chains);
    // A set, so that a function used by several kernels is looked up once however many kernels
    // list it.
    std::set<std::string> functionSources;
    for (const auto& kernel : kernels) {
        // Each generated block stands alone, byte for byte: after an empty line (or first), then
        // the separating line feed.
        const std::string block = kernel->getSource("OpenCl");
        const size_t at = program.text.find(block);
        ASSERT_NE(at, std::string::npos) << kernel->getName(true);
        EXPECT_EQ(occurrences(program.text, block), 1u) << kernel->getName(true);
        // The test for position 0 comes first because at - 2 would wrap round there.
        EXPECT_TRUE(at == 0 || program.text.compare(at - 2, 2, "\n\n") == 0) << kernel->getName(true);
        // For a block at the very end of the text this compares an empty string with the line feed
        // and fails, so the last block needs its separator too.
        EXPECT_EQ(program.text.compare(at + block.size(), 1, "\n"), 0) << kernel->getName(true);
        for (const Func& function : *kernel->getFunctions()) {
            functionSources.insert(function.impl->getSource("OpenCl"));
        }
    }
    // Functions shared by chains ("pixelGain", "pixelCurve") are defined once.
    for (const std::string& source : functionSources) {
        EXPECT_EQ(occurrences(program.text, source), 1u) << source;
    }
    // The kernel of the member "Gain" and of the chain "Gain" are one block.
    EXPECT_EQ(occurrences(program.text, "kernel void Gain("), 1u);
}

TEST(BuiltInKernelText, HeaderDefinesTheTextWithItsTerminatingZero)
{
    CollectedProgram& program = testProgram();
    const auto context = program.collecting->getContext<Context_OpenCl>();
    const std::string header = programSourceHeader(context->getSources(), "collected");
    // A backward search from position 0 can match only at the start, so the result 0 means that
    // the header begins with exactly these lines.
    EXPECT_EQ(header.rfind("#pragma once\n\nstatic const char collected[] = {\n", 0), 0u);
    // The zero is added as a string of length one, because appending the literal "\0" would add
    // nothing.
    EXPECT_EQ(headerBytes(header), program.text + std::string(1, '\0'));
}

TEST(BuiltInKernelText, TestChainsBuildAsOnePrecompiledProgram)
{
    IXAISP_REQUIRE_OPENCL();
    CollectedProgram& program = testProgram();
    program.expectKernelsMatch(chainKernels(program.chains));
}

TEST(BuiltInKernelText, LibrarySourceIsTheCollectedTextWithItsZero)
{
    const KernelSourceText source = builtInKernelSource();
    // Checked first because size - 1 below would wrap round for a size of 0.
    ASSERT_GE(source.size, 1u);
    EXPECT_EQ(source.text[source.size - 1], '\0');
    // A change to the tables or to the generated code that has not reached the stored source shows
    // up here. The comparison needs no platform.
    EXPECT_EQ(std::string(source.text, source.size - 1), libraryProgram().text);
    EXPECT_FALSE(libraryProgram().openedWhileCollecting);
}

TEST(BuiltInKernelText, LibrarySourceBuildsWithEveryChainKernel)
{
    IXAISP_REQUIRE_OPENCL();
    CollectedProgram& program = libraryProgram();
    // The loop over the kernels covers only the chains that were collected, so a missing chain
    // would go unnoticed without this count.
    ASSERT_EQ(program.chains.size(), builtInChains().size());
    program.expectKernelsMatch(chainKernels(program.chains));
}

// The hand-written kernels that algorithms fetch from the program by name, with the number of
// arguments each binds.
TEST(BuiltInKernelText, LibrarySourceHoldsTheHandWrittenKernels)
{
    IXAISP_REQUIRE_OPENCL();
    CollectedProgram& program = libraryProgram();
    // These kernels do not come from the collected chains, so there is no builder kernel to ask
    // for the argument count and it is written out here. A changed parameter list needs a matching
    // change in this table.
    const std::vector<std::pair<std::string, cl_uint>> kernels = {
        {"copy_image_to_image", 4},
        {"copy_RGB32_FLOAT_to_image", 4},
        {"copy_RGB16_UNSIGNED_to_image", 4},
        {"copy_RGB8_UNSIGNED_planar_to_image", 4},
        {"copy_RGB16_UNSIGNED_planar_to_image", 4},
        {"copy_RGBA16_UNSIGNED_to_image", 4},
        {"copy_RGBA16_UNSIGNED_planar_to_image", 4},
        {"copy_image_to_RGB16_UNSIGNED", 4},
        {"copy_image_to_RGB8_UNSIGNED", 4},
        {"copy_image_to_RGB8_UNSIGNED_planar", 4},
        {"copy_image_to_RGBA8_UNSIGNED", 4},
        {"copy_image_to_RGB32_FLOAT", 4},
        {"copy_image_to_R32_FLOAT", 4},
        {"copy_image_to_R16_UNSIGNED", 4},
        {"deadPixelRemovalRaw", 7},
        {"deadPixelRemovalRgb", 7},
    };
    for (const auto& kernel : kernels) {
        ASSERT_EQ(program.kernelNames.count(kernel.first), 1u) << kernel.first;
        EXPECT_EQ(program.device->context->getKernel(kernel.first).getInfo<CL_KERNEL_NUM_ARGS>(), kernel.second)
            << kernel.first;
    }
}

// One way for the collection to fail. The field what labels the test output, precompiled gives the
// context a source before collecting, and message is the part of the exception text that must
// appear.
struct FailureCase
{
    const char* what;
    std::vector<BuiltInBlock> blocks;
    std::vector<BuiltInChain> chains;
    bool precompiled;
    const char* message;
};

// The argument names of a generated kernel of the library's text, and its text after them.
struct KernelSignature
{
    std::vector<std::string> arguments;
    std::string body;
};

KernelSignature kernelSignature(const std::string& text, const std::string& name)
{
    KernelSignature signature;
    // The leading "kernel void " and the closing bracket make this match the whole name, so a
    // search for "PreviewPipe" does not stop at "HqPreviewPipe". An unknown name returns an empty
    // signature, which callers detect by its empty argument list.
    const size_t at = text.find("kernel void " + name + "(");
    if (at == std::string::npos) {
        return signature;
    }
    const size_t open = text.find('(', at);
    // The first closing bracket is taken as the end of the list, so the parameters themselves must
    // not contain brackets.
    const size_t close = text.find(')', open);
    std::stringstream list(text.substr(open + 1, close - open - 1));
    std::string argument;
    while (std::getline(list, argument, ',')) {
        // Keeps what follows the last space: "float4 a" gives "a". Without a space the search
        // returns npos, adding 1 wraps to 0, and the whole piece is kept.
        signature.arguments.push_back(argument.substr(argument.find_last_of(' ') + 1));
    }
    // Generated code is not indented: the kernel ends where the next block begins.
    const size_t end = text.find("// Code generated by kernel builder", close);
    // Starts at the closing bracket, so the body holds neither the kernel's name nor its
    // arguments. Two kernels that differ only in name therefore compare equal.
    signature.body = text.substr(close, end == std::string::npos ? std::string::npos : end - close);
    return signature;
}

TEST(BuiltInKernelText, PreviewKernelsFuseTheRealPreviewAlgorithms)
{
    const std::string text(builtInKernelSource().text);
    const KernelSignature preview = kernelSignature(text, "PreviewPipe");
    // Has to stop the test on failure, because the lines below index into the list.
    ASSERT_EQ(preview.arguments.size(), 42u);
    EXPECT_EQ(preview.arguments.front(), "image_input_inverseEncodingMapping_RAW");
    EXPECT_EQ(preview.arguments[1], "inverseEncodingMapping_lookup");
    EXPECT_EQ(preview.arguments[preview.arguments.size() - 2], "imageDataConversion_image_output_ref_output");
    const auto has = [](const KernelSignature& k, const char* name) {
        return std::find(k.arguments.begin(), k.arguments.end(), name) != k.arguments.end();
    };
    EXPECT_TRUE(has(preview, "gamma_enabled"));
    EXPECT_TRUE(has(preview, "rgbToYCbCr_enabled"));
    // The high-quality pipe differs only in its name; the remote one ends after the tone curve.
    const KernelSignature hq = kernelSignature(text, "HqPreviewPipe");
    EXPECT_EQ(hq.arguments, preview.arguments);
    EXPECT_EQ(hq.body, preview.body);
    const KernelSignature remote = kernelSignature(text, "RemotePipe");
    // Without this, a missing kernel would pass the checks for absent names below, since an empty
    // signature contains nothing.
    ASSERT_FALSE(remote.arguments.empty());
    EXPECT_TRUE(has(remote, "gamma_enabled"));
    EXPECT_FALSE(has(remote, "rgbToYCbCr_enabled"));
    EXPECT_EQ(remote.body.find("hueSaturationValue"), std::string::npos);
    // All three work through eight pixels a work item, calling their members' eight-pixel forms.
    EXPECT_NE(remote.body.find("imageDataConversion8("), std::string::npos);
    // The high-quality pipe is left out because its body was found equal to the preview's above.
    for (const KernelSignature* k : {&preview, &remote}) {
        // With a factor of 8, work item 3 starts at pixel 24.
        EXPECT_NE(k->body.find("size_t _x = get_global_id(0) * 8;"), std::string::npos);
        EXPECT_NE(k->body.find("inverseEncodingMapping8("), std::string::npos);
    }
    // Every chain of the table is in the text, each once.
    for (const BuiltInChain& chain : builtInChains()) {
        const std::string head = "kernel void " + chain.name + "(";
        const size_t first = text.find(head);
        EXPECT_NE(first, std::string::npos) << chain.name;
        // If the first search failed, first + 1 wraps to 0 and this search finds nothing either,
        // so a missing chain is reported only by the check above.
        EXPECT_EQ(text.find(head, first + 1), std::string::npos) << chain.name;
    }
}

TEST(BuiltInKernelText, BadTablesFailClearly)
{
    const std::vector<FailureCase> cases = {
        {"chain missing from the table",
         {{BuiltInBlock::Chain, "Absent"}},
         testChains(),
         false,
         "Chain Absent not found"},
        {"source file missing",
         {{BuiltInBlock::SourceFile, "absent", "algorithm_absent.cl"}},
         {},
         false,
         "File not found: "},
        {"block without its final line feed",
         {{BuiltInBlock::Chain, "Cut"}},
         {{"Cut", "TestCut", {}}},
         false,
         "Block Cut does not end with a line feed"},
        {"members on a plain algorithm",
         {{BuiltInBlock::Chain, "Gain"}},
         {{"Gain", "TestGain", {{"TestMix", "Mix"}}}},
         false,
         "Chain Gain of type TestGain cannot have members"},
        {"context already precompiled", chainBlocks(testChains()), testChains(), true,
         "Context already has a precompiled source"},
    };
    for (const FailureCase& c : cases) {
        // Each case gets a new handle, so a precompiled source set for one case cannot affect the
        // next.
        std::shared_ptr<Handle> handle = testHandle();
        auto context = handle->getContext<Context_OpenCl>();
        if (c.precompiled) {
            const char text[] = "";
            context->setPrecompiledSource(text, sizeof(text));
        }
        try {
            collectBuiltInKernelText(*handle, c.blocks, c.chains);
            // Reached only when the collection returned normally, which is itself a failure of the
            // case.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const Exceptions::Exception& error) {
            // The expected message need only be part of the text. An exception of a type outside
            // the library's own is not caught here and fails the test.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
        }
        // A failed collection must leave the context unopened, just as a successful one does.
        EXPECT_FALSE(context->isInitialized()) << c.what;
    }
}

} // namespace
