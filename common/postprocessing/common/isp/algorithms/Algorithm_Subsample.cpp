#include "Algorithm_Subsample.h"

#include "Context.h"
#include "Context_OpenCl.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "InputContainer.h"
#include "KernelCollectionImpl.h"
#include "OutputContainer.h"
#include "Ticket.h"

#include <cstdint>
#include <string>

namespace IxaIsp {

namespace {

// The kernel does a few loads and stores a work item, so on a CPU device each work-group's own cost
// (the rounding mode set, the scheduler's lock taken) weighs as much as its work when groups are
// small: groups a whole row of blocks wide make a 1920 x 1080 frame 540 groups in place of 16200.
// On a loaded machine that shortens the median and the mean frame alike by about a tenth: the
// fewer groups save more than the finer balance of many small ones gives. A width stays whole
// 16-lane vectors; a row that no such width up to MaxGroupWidth divides leaves the group to the
// runtime.
constexpr uint32_t GroupLanes = 16;
constexpr uint32_t MaxGroupWidth = 1024;

uint32_t rowGroupWidth(uint32_t blocksPerRow)
{
    for (uint32_t width = MaxGroupWidth / GroupLanes * GroupLanes; width >= GroupLanes; width -= GroupLanes) {
        if (blocksPerRow % width == 0) {
            return width;
        }
    }
    return 0;
}

} // namespace

Algorithm_Subsample::Algorithm_Subsample()
    : kernels(std::make_shared<KernelCollectionImpl>())
{
    kernels->setName("subsample");
}

Algorithm_Subsample::~Algorithm_Subsample() = default;

void Algorithm_Subsample::initialize()
{
    context = getHandle()->getContext(Context_OpenCl::typeName());
    kernels->addSourceFile(context->getTypeName(), "algorithm_subsample.cl");
    kernels->compile(context);
    addInputPin("input");
    addOutputPin("output");
}

void Algorithm_Subsample::process(InputContainer& inputs, OutputContainer& outputs)
{
    std::shared_ptr<Ticket> ticket = inputs.get("input");
    if (!ticket) {
        throw Exceptions::InvalidArg("Empty ticket on pin %s", "input");
    }
    std::shared_ptr<Image> input = ticket->getImage();
    if (!input) {
        throw Exceptions::InvalidArg("Ticket without image on pin %s", "input");
    }
    const Format& format = input->getFormat();
    // A host image would be uploaded as an image object: only OpenCL buffers are read as bytes.
    const bool buffer = input->getCurrentContextType() == Context_OpenCl::typeName() &&
                        (input->getFlags() & ImageContext_OpenCl::BufferFlag) != 0;
    if (format.channels() != 3 || format.dataLayout() != DataLayout::Planar || !buffer || format.width() % 2 != 0 ||
        format.height() % 2 != 0) {
        throw Exceptions::NotSupported("Not supported");
    }
    std::shared_ptr<KernelImpl> kernel = kernels->getKernel("subsample420_" + std::to_string(format.bitsPerChannel()));
    std::shared_ptr<Ticket> result = ticket->copy(true, false);
    std::shared_ptr<Image> output = context->createImage(format, nullptr, ImageContext_OpenCl::BufferFlag);
    result->setImage(output);
    kernel->setImageArg(0, input, 2);
    kernel->setImageArg(1, output, 2);
    const uint32_t groupWidth = rowGroupWidth(format.width() / 2);
    kernel->setLocalSize(groupWidth, groupWidth != 0 ? 1 : 0, groupWidth != 0 ? 1 : 0);
    kernel->run(context, format.width() / 2, format.height() / 2, 1, true);
    outputs.add("output", result);
}

} // namespace IxaIsp
