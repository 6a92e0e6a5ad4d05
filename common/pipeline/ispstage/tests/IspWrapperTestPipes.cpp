/*
 * Builds small image pipelines for exercising a pipeline wrapper: one algorithm inverts colours on
 * an OpenCL device, another throws on request, and the configurers string them between a source
 * and a sink. The factory's registerItems ties names to these classes; a configurer's chain then
 * refers to the algorithms by those registered names, so the two sets of strings must agree.
 * Device work is ordered by events kept on the image storages, not by blocking the host.
 */
#include "IspWrapperTestPipes.h"

#include "AlgorithmFactory.h"
#include "Cast.h"
#include "Context_OpenCl.h"
#include "Exception.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "ParamImpl.h"
#include "Pipe.h"
#include "PipeConfigurerFactory.h"

#include <stdexcept>
#include <vector>

using namespace IxaIsp;

namespace IspWrapperTest {

// Pixels are read at whole coordinates without filtering, so each output pixel depends on one
// input pixel: 0.25 becomes 0.75, and alpha is copied unchanged.
const char* const kernelSource = R"CL(
constant sampler_t pixels = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;

kernel void invert(read_only image2d_t input, write_only image2d_t output)
{
    const int2 at = (int2)(get_global_id(0), get_global_id(1));
    const float4 value = read_imagef(input, pixels, at);
    write_imagef(output, at, (float4)(1.0f - value.x, 1.0f - value.y, 1.0f - value.z, value.w));
}
)CL";

Invert::Invert()
    : SingleFrameAlgorithm(0)
{
}

void Invert::processImage(const std::shared_ptr<Image>& in, const std::shared_ptr<Image>& out)
{
    const auto context = getHandle()->getContext<Context_OpenCl>();
    const auto source = castTo<ImageContext_OpenCl>(in->getContext(ImageContext_OpenCl::typeName()));
    const auto target = castTo<ImageContext_OpenCl>(out->getContext(ImageContext_OpenCl::typeName()));
    cl::Kernel kernel = context->getKernel("invert");
    kernel.setArg(0, source->getImage());
    kernel.setArg(1, target->getImage());
    // Collects work still pending on either image, so the kernel neither reads the input too early
    // nor overwrites an output in use.
    std::vector<cl::Event> wait;
    for (const auto& storage : {source, target}) {
        // A storage without an event holds a null handle, which OpenCL rejects in a wait list.
        if (storage->getEvent()() != nullptr) {
            wait.push_back(storage->getEvent());
        }
    }
    // Completes only after everything in the wait list, so it can replace both storages' earlier
    // events without losing a dependency.
    cl::Event done;
    const cl::CommandQueue queue = context->getQueue(-1);
    // The input's size sets the range, so the output must be at least as large.
    queue.enqueueNDRangeKernel(kernel, cl::NullRange, cl::NDRange(in->getWidth(), in->getHeight()), cl::NullRange,
                               wait.empty() ? nullptr : &wait, &done);
    // Submits the kernel without waiting for it; commands on other queues may wait on its event
    // only once it has been flushed.
    queue.flush();
    // Both storages are in use until the kernel is done.
    source->setEvent(done);
    target->setEvent(done);
}

Fault::Fault()
    : SingleFrameAlgorithm(1)
{
}

void Fault::initialize()
{
    SingleFrameAlgorithm::initialize();
    // The default 0 matches no throwing case, so frames pass until a test sets the parameter.
    fault = addParam<int>("fault", 0);
}

void Fault::processImageInPlace(const std::shared_ptr<Image>&)
{
    switch (fault->get()) {
    case 1:
        throw cl::Error(CL_OUT_OF_RESOURCES, "clEnqueueNDRangeKernel");
    case 2:
        throw std::runtime_error("the algorithm broke");
    default:
        break;
    }
}

void TestConfigurer::chain(std::initializer_list<const char*> stages, bool connectSink)
{
    const std::shared_ptr<Pipe> pipe = getPipe();
    addSource("Input");
    std::string previous = "Input";
    for (const char* stage : stages) {
        const std::string spec(stage);
        // "Invert:Fault" would split at 6 into type "Invert" and instance "Fault". Without a
        // colon, npos + 1 wraps to 0 and the whole string serves as both.
        const size_t colon = spec.find(':');
        const std::string instance = spec.substr(colon + 1);
        addAlgorithm(pipe, spec.substr(0, colon), instance);
        pipe->connect(previous, instance);
        previous = instance;
    }
    addSink("Output");
    // With no stages, previous is still "Input", so the source feeds the sink directly.
    if (connectSink) {
        pipe->connect(previous, "Output");
    }
}

void InvertPipe::configure()
{
    chain({"Invert:Invert"});
}

void FaultyPipe::configure()
{
    chain({"Invert:Invert", "Fault:Fault"});
}

void PassthroughPipe::configure()
{
    chain({});
}

void NoResultPipe::configure()
{
    chain({"Invert:Invert"}, false);
}

void BrokenPipe::configure()
{
    throw Exceptions::InvalidState("Broken on purpose");
}

void TestFactory::registerPipeConfigurerFactory(const std::string& name,
                                                const std::shared_ptr<PipeConfigurerFactory>& factory)
{
    // Drops these two names unless registerItems has raised the flag; other names always go
    // through.
    if (!registeringTestPipes && (name == "RgbToRgb" || name == "PostStitch")) {
        return;
    }
    ItemFactory_Default::registerPipeConfigurerFactory(name, factory);
}

void TestFactory::registerItems()
{
    // Cleared again here because an exception during an earlier registration could have left it
    // set.
    registeringTestPipes = false;
    ItemFactory_Default::registerItems();
    registeringTestPipes = true;
    registerAlgorithmFactory("Invert", std::make_shared<AlgorithmFactoryFor<Invert>>("Invert"));
    registerAlgorithmFactory("Fault", std::make_shared<AlgorithmFactoryFor<Fault>>("Fault"));
    registerPipeConfigurerFactory("InvertPipe", std::make_shared<PipeConfigurerFactoryFor<InvertPipe>>("InvertPipe"));
    registerPipeConfigurerFactory("FaultyPipe", std::make_shared<PipeConfigurerFactoryFor<FaultyPipe>>("FaultyPipe"));
    registerPipeConfigurerFactory("PassthroughPipe",
                                  std::make_shared<PipeConfigurerFactoryFor<PassthroughPipe>>("PassthroughPipe"));
    registerPipeConfigurerFactory("NoResultPipe",
                                  std::make_shared<PipeConfigurerFactoryFor<NoResultPipe>>("NoResultPipe"));
    registerPipeConfigurerFactory("BrokenPipe", std::make_shared<PipeConfigurerFactoryFor<BrokenPipe>>("BrokenPipe"));
    // Two processing modes of the renderer stage, played by test pipes.
    registerPipeConfigurerFactory("RgbToRgb", std::make_shared<PipeConfigurerFactoryFor<InvertPipe>>("RgbToRgb"));
    registerPipeConfigurerFactory("PostStitch", std::make_shared<PipeConfigurerFactoryFor<FaultyPipe>>("PostStitch"));
    registeringTestPipes = false;
}

} // namespace IspWrapperTest
