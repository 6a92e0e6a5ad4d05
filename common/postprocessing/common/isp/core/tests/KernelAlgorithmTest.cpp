/*
 * Runs small test algorithms through kernel building, compiling, argument binding and execution on
 * the "Dev" back end, and compares the resulting pixels with values computed on the host. The
 * fixture supplies a handle, 3 x 2 input images, tickets and initialized algorithms. One test
 * pushes tickets through a whole pipe; others feed pins straight into process() and collect the
 * outputs. The program map of the "Dev" context shows what was compiled, and the failure tests
 * compare both exception type and message.
 */
#include "FailsWith.h"
#include "HostAlgorithms.h"
#include "HostRuntime.h"
#include "KernelAlgorithms.h"

#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageSettings.h"
#include "InputContainerImpl.h"
#include "OutputContainer.h"
#include "Pipe.h"
#include "PipeConfigurer.h"
#include "SettingsPool.h"
#include "Sink.h"
#include "Source.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <functional>

using namespace IxaIsp;
using namespace IxaIspTest;

namespace {

// GoogleTest constructs a new fixture object for each test, so compiled program entries, or a
// context switched to precompiled mode, do not carry over into the next test.
class KernelAlgorithmTest : public ::testing::Test
{
protected:
    // Must stay declared before dev: members are initialized in declaration order, and dev's
    // initializer already reads handle.
    std::shared_ptr<Handle> handle = createHandle(std::make_shared<TestFactory>());
    std::shared_ptr<DevContext> dev = castTo<DevContext>(handle->getContext("Dev"));

    // A 3 x 2 host image whose pixel i holds first + i * step.
    std::shared_ptr<Image> image(float first, float step)
    {
        // One float per pixel, 3 * 2 = 6 in total, stored row by row. image(1, 2) therefore holds
        // 1, 3, 5 in the first row and 7, 9, 11 in the second.
        std::vector<float> values(6);
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = first + float(i) * step;
        }
        return handle->getContext("Cpu")->createImage(Format::packed2d(3, 2, DataType::R32_FLOAT), values.data(), 0);
    }

    // Builds a ticket without a configurer, so its settings lack the per-instance defaults that
    // configurer->createTicket() puts in. Tests that feed two pins copy the first ticket's id onto
    // the second, because assignNewId() has given them separate ones.
    std::shared_ptr<Ticket> ticket(const std::shared_ptr<Image>& picture)
    {
        auto t = handle->createTicket();
        t->setImage(picture);
        t->setSettings(handle->createImageSettings());
        t->assignNewId();
        return t;
    }

    // Creates an algorithm by type name and returns it ready to process. The instance name goes in
    // before initialize(), which builds and compiles the kernel: the tests expect the kernel, its
    // program entry and the frame's settings pool all to go by that name. A build failure
    // therefore surfaces as an exception from this helper.
    template <class T>
    std::shared_ptr<T> make(const std::string& type, const std::string& name)
    {
        auto algorithm = castTo<T>(handle->createAlgorithm(type));
        algorithm->setInstanceName(name);
        algorithm->initialize();
        return algorithm;
    }
};

// Sends four frames one at a time through the same Shift instance, so that an offset, image or
// result left over from an earlier frame would show up in a later one.
TEST_F(KernelAlgorithmTest, ShiftThroughPipeMatchesDirectComputationAndFollowsEachFramesOffset)
{
    auto configurer = handle->createPipeConfigurer("Kernels");
    auto pipe = configurer->getPipe();
    auto shift = castTo<Shift>(configurer->getAlgorithms()->at("S"));
    // Offsets per frame; the last frame carries no settings, so the default 1 applies again.
    const std::vector<std::pair<bool, float>> frames = {{true, 2.0f}, {true, -5.5f}, {false, 1.0f}, {true, 0.25f}};
    for (size_t n = 0; n < frames.size(); ++n) {
        // The start value changes with the frame: frame 1 holds 1, 2.5, 4, 5.5, 7, 8.5, and its
        // offset of -5.5 must give -4.5 to 3.
        auto input = image(float(n), 1.5f);
        // A configurer's ticket already has a pool for "S" whose offset can be overwritten below;
        // the plain ticket has none.
        std::shared_ptr<Ticket> t = frames[n].first ? configurer->createTicket(input) : ticket(input);
        if (frames[n].first) {
            t->getSettings()->getAlgorithmSettings("S")->set("offset", frames[n].second);
        }
        // Read before the push, while the image is still on the host, so the reference values do
        // not depend on the upload.
        const std::vector<float> in = pixels(input);
        pipe->getSource(0)->push(t);
        pipe->run();
        auto finished = pipe->getSink(0)->takeTickets();
        // Has to be an ASSERT: calling front() on an empty list below would be undefined
        // behaviour.
        ASSERT_EQ(finished->size(), 1u) << "frame " << n;
        EXPECT_EQ(finished->front()->getId(), t->getId());
        std::shared_ptr<Image> result = finished->front()->getImage();
        // The host input was uploaded: the kernel has a source only for "Dev".
        EXPECT_EQ(result->getCurrentContextType(), "Dev");
        EXPECT_EQ(input->getCurrentContextType(), "Dev");
        const std::vector<float> out = pixels(result);
        ASSERT_EQ(out.size(), in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            EXPECT_FLOAT_EQ(out[i], in[i] + frames[n].second) << "frame " << n << " pixel " << i;
        }
        // The run dropped the images it held and returned the parameter to its default.
        for (uint32_t i = 0; i < 2; ++i) {
            // Arguments 0 and 1 are In and Out, in the order Shift::bindArguments() sets them;
            // getImage() throws once no image is held.
            EXPECT_THROW(shift->getKernel()->getArg(i)->getImage(), Exceptions::InvalidState);
        }
        // Applying settings without a pool for the instance keeps the parameter's current value,
        // so this reset is what gives frame 2 the offset 1 instead of frame 1's -5.5.
        EXPECT_FLOAT_EQ(shift->offset->get(), 1.0f);
    }
    // initialize once, then configure per frame.
    EXPECT_EQ(shift->binds, 1 + int(frames.size()));
}

// Compares the kernel's argument list, its generated text and the compiled blocks with what Blend
// declares and binds. No frame is processed, so the list seen here comes from the unconfigured
// bind.
TEST_F(KernelAlgorithmTest, KernelArgumentsFollowTheFunctionsArgumentsWithTheEnabledSwitchLast)
{
    auto blend = make<Blend>("Blend", "Mix");
    const std::shared_ptr<KernelImpl>& kernel = blend->getKernel();
    // The kernel is named after the instance "Mix", not after the type "Blend", so two instances
    // of one type can have separate kernels.
    EXPECT_EQ(kernel->getName(true), "Mix");
    ASSERT_EQ(kernel->getFunctions()->size(), 1u);
    // The kernel refers to the very FuncImpl that bindArguments() fills, not to a copy.
    EXPECT_EQ(kernel->getFunctions()->front().impl, blend->function);
    std::vector<std::string> types;
    kernel->getImplementationTypes(types);
    EXPECT_EQ(types, std::vector<std::string>{"Dev"});

    struct Expected
    {
        const char* name;
        int32_t kind;
        int32_t type;
    };
    // Blend sets seven function arguments, but the dimension at index 1 needs no kernel argument
    // because the generated source derives it with dim(image_input_A). Function index 2 thus
    // becomes kernel index 1, and the unnamed width at function index 6 becomes kernel index 5
    // while its name still says 6. The enabled switch then takes index 6.
    const std::vector<Expected> expected = {
        {"image_input_A", ParamKind::InputPin, ParamType::Image2d},
        {"image_input_B", ParamKind::InputPin, ParamType::Image2d},
        {"image_output_ref_Out", ParamKind::OutputPin, ParamType::Image2d},
        {"weight", ParamKind::Parameter, ParamType::Float},
        {"invert", ParamKind::Parameter, ParamType::Bool},
        {"param_6", ParamKind::Parameter, ParamType::Int},
        {"blend_enabled", ParamKind::Parameter, ParamType::Bool},
    };
    // Stops the test on a mismatch, since getArg() throws for an index that has no argument.
    ASSERT_EQ(kernel->argCount(), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i) {
        auto arg = kernel->getArg(i);
        EXPECT_EQ(arg->getName(true), expected[i].name);
        EXPECT_EQ(arg->getKind(), expected[i].kind) << expected[i].name;
        EXPECT_EQ(arg->getType(), expected[i].type) << expected[i].name;
    }
    // Settings reach the kernel because it binds the algorithm's own parameters.
    EXPECT_EQ(kernel->getArg(3), std::static_pointer_cast<ParamBase>(blend->weight));
    EXPECT_EQ(kernel->getArg(4), std::static_pointer_cast<ParamBase>(blend->invert));
    // The switch exists because Blend::canBeDisabled() returns true; Shift does not override that
    // method and ends up with three arguments.
    EXPECT_EQ(blend->function->getEnabledParam(), kernel->getArg(6));
    const std::string source = kernel->getSource("Dev");
    // Bool parameters appear as int in the kernel signature. Images are read into locals before
    // the call, and one write after the branch serves both cases: when switched off, the kernel
    // passes input A through unchanged.
    EXPECT_EQ(source, "// Code generated by kernel builder\n"
                      "kernel Mix(read_only image2d_t image_input_A, read_only image2d_t image_input_B, "
                      "write_only image2d_t image_output_ref_Out, float weight, int invert, int param_6, "
                      "int blend_enabled)\n"
                      "{\n"
                      "int2 dim_input_A;\n"
                      "float4 input_A;\n"
                      "float4 input_B;\n"
                      "float4 output_ref_Out;\n"
                      "input_A = read(image_input_A);\n"
                      "dim_input_A = dim(image_input_A);\n"
                      "input_B = read(image_input_B);\n"
                      "if (blend_enabled) {\n"
                      "    blend(input_A, dim_input_A, input_B, &output_ref_Out, weight, invert, param_6);\n"
                      "} else {\n"
                      "    output_ref_Out = input_A;\n"
                      "}\n"
                      "write(image_output_ref_Out, output_ref_Out);\n"
                      "\n"
                      "}\n");
    // Compiled: one block per function and one for the kernel.
    ASSERT_EQ(dev->program.count("blend"), 1u);
    // A function's block holds its source text as given to addSource(), which here is the same
    // word as the function's name.
    EXPECT_EQ(dev->program.at("blend"), "blend");
    ASSERT_EQ(dev->program.count("Mix"), 1u);
    EXPECT_EQ(dev->program.at("Mix"), source);
}

// Reuses one Blend instance for three frames with different weights and signs, feeding both pins
// directly without a pipe.
TEST_F(KernelAlgorithmTest, TwoInputKernelTakesEachFramesSettingsAndFormats)
{
    auto blend = make<Blend>("Blend", "Mix");
    struct Frame
    {
        float weight;
        bool invert;
    };
    for (const Frame& frame : {Frame{0.25f, false}, Frame{0.75f, true}, Frame{1.0f, false}}) {
        auto a = ticket(image(1.0f, 2.0f));
        auto b = ticket(image(-3.0f, 0.5f));
        // Both inputs belong to one frame, so they must carry the same id.
        b->setId(a->getId());
        auto pool = handle->createSettingsPool();
        pool->set("weight", frame.weight);
        pool->set("invert", frame.invert);
        // The pool is stored under the instance name; its keys are the parameter names from
        // Blend::declareFunctions().
        a->getSettings()->setAlgorithmSettings("Mix", pool);
        InputContainerImpl inputs;
        feed(inputs, {{"A", a}, {"B", b}});
        Collect outputs;
        blend->process(inputs, outputs);

        ASSERT_EQ(outputs.items.size(), 1u);
        EXPECT_EQ(outputs.items[0].first, "Out");
        EXPECT_EQ(outputs.items[0].second->getId(), a->getId());
        // Compares pointers: the output ticket shares A's settings object, neither a copy nor the
        // one from B.
        EXPECT_EQ(outputs.items[0].second->getSettings(), a->getSettings());
        std::shared_ptr<Image> result = outputs.items[0].second->getImage();
        EXPECT_EQ(result->getWidth(), 3u);
        EXPECT_EQ(result->getHeight(), 2u);
        const std::vector<float> va = pixels(a->getImage());
        const std::vector<float> vb = pixels(b->getImage());
        const std::vector<float> out = pixels(result);
        ASSERT_EQ(out.size(), 6u);
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 3; ++x) {
                const size_t i = y * 3 + x;
                // For weight 0.75 and pixel 4 (x = 1, y = 1), A holds 1 + 4 * 2 = 9 and B holds -3
                // + 4 * 0.5 = -1, so v = 6.75 - 0.25 + 4 = 10.5, expected as -10.5 because that
                // frame inverts. The index term depends on the row width bound per frame, so a
                // wrong width would disturb the second row.
                const float v = frame.weight * va[i] + (1.0f - frame.weight) * vb[i] + float(y * 3 + x);
                EXPECT_FLOAT_EQ(out[i], frame.invert ? -v : v) << "weight " << frame.weight << " pixel " << i;
            }
        }
        // Frame values must not stay behind in the algorithm; 0.5 and false are the defaults
        // declared in Blend::declareFunctions().
        EXPECT_FLOAT_EQ(blend->weight->get(), 0.5f);
        EXPECT_FALSE(blend->invert->get());
    }
}

// Puts "enabled" = false into the frame's pool for an algorithm that has no such switch; the
// kernel must run all the same.
TEST_F(KernelAlgorithmTest, FramesSettingsNeverDisableAKernelThatCannotBeDisabled)
{
    auto shift = make<Shift>("Shift", "S");
    // In, Out and offset: there is no fourth argument that could switch the kernel off.
    EXPECT_EQ(shift->getKernel()->argCount(), 3u);
    auto in = ticket(image(0.0f, 1.0f));
    auto pool = handle->createSettingsPool();
    pool->set("enabled", false);
    in->getSettings()->setAlgorithmSettings("S", pool);
    InputContainerImpl inputs;
    feed(inputs, {{"In", in}});
    Collect outputs;
    shift->process(inputs, outputs);
    ASSERT_EQ(outputs.items.size(), 1u);
    // A ticket other than the input shows that the frame was processed rather than handed through.
    EXPECT_NE(outputs.items[0].second, in);
    // Pixel 5 holds 5, and the pool has no "offset" key, so the default 1 is added: 5 + 1 = 6.
    EXPECT_FLOAT_EQ(pixels(outputs.items[0].second->getImage())[5], 6.0f);
}

// Covers three builds that must fail: no function at all, functions without a shared context type,
// and a shared type for which no kernel text can be generated.
TEST_F(KernelAlgorithmTest, KernelBuilderNeedsFunctionsWithACommonGeneratedImplementation)
{
    KernelBuilder empty;
    EXPECT_TRUE(failsWith<Exceptions::InvalidState>([&] { empty.buildKernel("K"); }, "No functions defined"));

    // "f" has a source for "Dev" alone and "g" for "Cpu" alone, so the intersection of their types
    // is empty.
    KernelBuilder disjoint;
    disjoint.addFunction("f")->addSource("Dev", "add");
    disjoint.addFunction("g")->addSource("Cpu", "add");
    EXPECT_TRUE(failsWith<Exceptions::InternalError>([&] { disjoint.buildKernel("K"); },
                                                     "No common implementations found for functions"));

    // Every common language is generated; one without a generator fails the whole build.
    KernelBuilder both;
    both.addFunction("f")->addSource("Dev", "add");
    // Added to the same function, so both types are common. A "Dev" source alone builds in the
    // other tests, which leaves "Cpu" as the type that stops this one.
    both.getFunctions().front()->addSource("Cpu", "add");
    EXPECT_TRUE(failsWith<Exceptions::NotSupported>([&] { both.buildKernel("K"); }, "Unsupported context"));
}

// Assembles functions and kernels by hand instead of through KernelBuilder, so that each lacks one
// particular thing. The checks on the kernel "G" depend on their order, because each step removes
// the obstacle before it or adds a new one.
TEST_F(KernelAlgorithmTest, CompileAndRunFailures)
{
    std::shared_ptr<Context> cpu = handle->getContext("Cpu");
    auto hostOnly = std::make_shared<FuncImpl>();
    hostOnly->setName("h");
    hostOnly->addSource("Cpu", "add");

    auto devFunction = std::make_shared<FuncImpl>();
    devFunction->setName("d");
    devFunction->addSource("Dev", "add");

    auto missingFunctionSource = std::make_shared<KernelImpl>();
    missingFunctionSource->setName("M");
    missingFunctionSource->addSource("Dev", "// Code generated by kernel builder\n");
    // "M" has "Dev" text of its own, but its function "h" has a "Cpu" source only, so compiling
    // for "Dev" fails at the function.
    missingFunctionSource->setFunctions(std::make_shared<std::vector<Func>>(std::vector<Func>{Func{hostOnly}}));

    // A kernel of its own, never compiled, with arguments 0, 1 and 3.
    auto gap = std::make_shared<KernelImpl>();
    gap->setName("G");
    gap->addSource("Dev", "// Code generated by kernel builder\nkernel G\n");
    gap->setArg<float>(0, 1.0f);
    gap->setArg<float>(1, 1.0f);
    gap->setArg<float>(3, 1.0f);

    EXPECT_TRUE(failsWith<Exceptions::NotSupported>([&] { hostOnly->compile(cpu); }, "Unsupported context"));
    EXPECT_TRUE(failsWith<Exceptions::NotSupported>([&] { hostOnly->run(cpu, true); }, "Unsupported context"));
    // The message differs from the one for "h" because "d" has no "Cpu" source at all, while "h"
    // has one that cannot be compiled there.
    EXPECT_TRUE(failsWith<Exceptions::NotSupported>([&] { devFunction->compile(cpu); }, "Not supported"));
    EXPECT_TRUE(
        failsWith<Exceptions::NotFound>([&] { missingFunctionSource->compile(dev); }, "Implementation not found"));
    // The kernel is looked up before its arguments are checked: the gap at index 2 is reported
    // only after compile() has put "G" into the program.
    EXPECT_TRUE(failsWith<Exceptions::InternalError>([&] { gap->run(dev, true); }, "Kernel not found: G"));
    gap->compile(dev);
    EXPECT_TRUE(failsWith<Exceptions::InternalError>([&] { gap->run(dev, true); },
                                                     "Trying to run G, but parameter at index 2 is not defined"));
    // Argument 2 is still undefined, so getting this message shows that the dimensions are checked
    // before the arguments.
    gap->setDimensions(4);
    EXPECT_TRUE(failsWith<Exceptions::NotSupported>([&] { gap->run(dev, true); }, "Unsupported kernel dimensions"));

    // Compilation happens inside make(), so the algorithm is never handed out, and the check below
    // makes sure the failed build leaves no kernel entry.
    EXPECT_TRUE(failsWith<Exceptions::InternalError>([&] { make<Unbuildable>("Unbuildable", "U"); },
                                                     "Build failed: broken: unknown function no_such_function"));
    EXPECT_EQ(dev->program.count("U"), 0u);
}

// Loose declares a pin "Unused" but inherits Shift::bindArguments(), which never passes that pin
// to the function. The frame's image for it then has no argument to go to, and the failure must
// come before any output is handed out.
TEST_F(KernelAlgorithmTest, PinWithoutKernelArgumentFailsToBindAndHandsOutNothing)
{
    auto loose = make<Loose>("Loose", "L");
    auto in = ticket(image(0.0f, 1.0f));
    auto unused = ticket(image(0.0f, 1.0f));
    unused->setId(in->getId());
    InputContainerImpl inputs;
    feed(inputs, {{"In", in}, {"Unused", unused}});
    Collect outputs;
    EXPECT_TRUE(failsWith<Exceptions::NotFound>([&] { loose->process(inputs, outputs); }, "Not found"));
    EXPECT_TRUE(outputs.items.empty());
}

// In precompiled mode initialize() succeeds without adding to the program, and a missing kernel is
// noticed only when a frame is processed.
TEST_F(KernelAlgorithmTest, PrecompiledContextCompilesNothingAndRunsOnlyWhatItsProgramHolds)
{
    // Must come before make(), whose initialize() would otherwise compile "shift" and "S" into the
    // program.
    dev->setPrecompiledSource("", 0);
    auto shift = make<Shift>("Shift", "S");
    EXPECT_EQ(dev->program.count("S"), 0u);
    EXPECT_EQ(dev->program.count("shift"), 0u);
    auto in = ticket(image(0.0f, 1.0f));
    InputContainerImpl inputs;
    feed(inputs, {{"In", in}});
    Collect outputs;
    EXPECT_TRUE(failsWith<Exceptions::InternalError>([&] { shift->process(inputs, outputs); }, "Kernel not found: S"));
    EXPECT_TRUE(outputs.items.empty());
    // What the precompiled program holds runs.
    dev->program["S"] = shift->getKernel()->getSource("Dev");
    dev->program["shift"] = "add";
    // The same containers are used again; the failed attempt must have left the inputs usable.
    shift->process(inputs, outputs);
    ASSERT_EQ(outputs.items.size(), 1u);
    // Pixel 2 holds 2, plus the default offset 1.
    EXPECT_FLOAT_EQ(pixels(outputs.items[0].second->getImage())[2], 3.0f);
}

} // namespace
