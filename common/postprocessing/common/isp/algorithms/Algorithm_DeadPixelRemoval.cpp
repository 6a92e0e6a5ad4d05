/*
 * Runs a one-dimensional kernel over a list of pixel positions and corrects those positions
 * directly in the image buffer. processImageInPlace first returns if there is nothing to do, then
 * checks the forms the kernels depend on, brings the list into a device buffer and runs the kernel
 * once per offset. The kernel is chosen by the number of planes, three or four.
 */
#include "Algorithm_DeadPixelRemoval.h"

#include "Context.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"

#include <cstdint>
#include <vector>

namespace IxaIsp {

namespace {

bool isDeviceBuffer(const Image& image)
{
    // Both tests are needed: the image must currently live in the OpenCL context and be stored
    // there as a buffer.
    return image.getCurrentContextType() == "OpenCl" && (image.getFlags() & ImageContext_OpenCl::BufferFlag) != 0;
}

} // namespace

Algorithm_DeadPixelRemoval::Algorithm_DeadPixelRemoval()
    : SingleFrameAlgorithm(1)
{
}

Algorithm_DeadPixelRemoval::~Algorithm_DeadPixelRemoval() = default;

void Algorithm_DeadPixelRemoval::initialize()
{
    SingleFrameAlgorithm::initialize();
    context = getHandle()->getContext("OpenCl");
    kernels.setName("deadPixelRemoval");
    kernels.addSourceFile(context->getTypeName(), "algorithm_deadpixelremoval.cl");
    kernels.compile(context);
    bloomFilter = addParam<bool>("bloomFilter", false);
    deadPixelList = addImageParam("deadPixelList", Format::packed2d(1, 1, DataType::RG16_UNSIGNED));
    referenceMax = addParam<int>("referenceMax", 0);
}

void Algorithm_DeadPixelRemoval::processImageInPlace(const std::shared_ptr<Image>& image)
{
    // Without a list or a positive reference width the image stays as it is, and its format is not
    // even checked.
    if (!deadPixelList->isImageSupplied() || referenceMax->get() <= 0) {
        return;
    }
    std::shared_ptr<Image> list = deadPixelList->getImage();
    const Format& format = image->getFormat();
    const Format& listFormat = list->getFormat();
    // The kernels index four (or three) whole planes and two values per entry: anything else
    // would read or write past the buffers.
    const uint32_t planes = format.channels();
    if (!isDeviceBuffer(*image) || format.dataLayout() != DataLayout::Planar || format.bitsPerChannel() != 16 ||
        (planes != 3 && planes != 4) || listFormat.bitsPerChannel() != 16 || listFormat.channels() != 2) {
        throw Exceptions::NotSupported("Only planar 16-bit buffers are supported");
    }
    // A list above a quarter of the mosaic would scale every position by zero.
    const uint32_t bayerScale = static_cast<uint32_t>(referenceMax->get()) / (2 * format.width());
    if (bayerScale == 0 || listFormat.width() == 0) {
        return;
    }
    // The kernels read the list as a buffer; one held elsewhere is copied into a device buffer.
    if (!isDeviceBuffer(*list)) {
        // The copy goes through host memory and is made anew on each call; only the local pointer
        // changes, so the parameter keeps its own image.
        std::vector<uint8_t> bytes(list->getSize());
        list->read(bytes.data());
        list = context->createImage(listFormat, bytes.data(), ImageContext_OpenCl::BufferFlag);
    }

    std::shared_ptr<KernelImpl> kernel = kernels.getKernel(planes == 3 ? "deadPixelRemovalRgb" : "deadPixelRemovalRaw");
    kernel->setDimensions(1);
    struct Offset
    {
        int x;
        int y;
    };
    // The listed pixel itself comes last, after its upper, left, right and lower neighbours.
    static const std::vector<Offset> bloom = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}, {0, 0}};
    static const std::vector<Offset> single = {{0, 0}};
    const std::vector<Offset>& runs = bloomFilter->get() ? bloom : single;
    // Each pass covers the whole list with one offset before the next begins, so bloom makes five
    // passes and the plain case one. Passes share the image, so later ones work on what earlier
    // ones wrote.
    for (size_t i = 0; i < runs.size(); ++i) {
        kernel->setImageArg(0, image, 1);
        kernel->setImageArg(1, list, 1);
        kernel->setArg<int>(2, static_cast<int>(bayerScale));
        kernel->setArg<int>(3, static_cast<int>(format.width()));
        kernel->setArg<int>(4, static_cast<int>(format.height()));
        kernel->setArg<int>(5, runs[i].x);
        kernel->setArg<int>(6, runs[i].y);
        // One work item per list entry; the last argument is true for the final pass only.
        kernel->run(context, listFormat.width(), 1, 1, i + 1 == runs.size());
    }
}

} // namespace IxaIsp
