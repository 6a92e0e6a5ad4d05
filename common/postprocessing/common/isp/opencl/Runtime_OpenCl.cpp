#include "Runtime_OpenCl.h"

#include "BalancedWorkGroup.h"
#include "Context_Cpu.h"
#include "Context_OpenCl.h"
#include "DataTransfer.h"
#include "Exception.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "KernelImpl.h"
#include "ParamBase.h"
#include "RndFeatures.h"
#include "Rnd_AlgoTimer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace IxaIsp {

namespace {

// Kernels take a flag as a 32-bit int. Any set byte counts as true, so a flag whose parameter
// holds it wider than one byte still arrives as exactly 0 or 1.
cl_int flagValue(const ParamBase& param)
{
    const void* bytes = nullptr;
    const size_t size = param.getValue(bytes);
    const auto* first = static_cast<const uint8_t*>(bytes);
    return std::any_of(first, first + size, [](uint8_t byte) { return byte != 0; }) ? 1 : 0;
}

} // namespace

Runtime_OpenCl::Runtime_OpenCl(Handle* handle)
    : handle(handle)
{
}

Runtime_OpenCl::~Runtime_OpenCl() = default;

void Runtime_OpenCl::addCode(const std::string& blockName, const std::string& source)
{
    if (blockName.empty()) {
        throw Exceptions::InternalError("Combined code block id cannot be empty");
    }
    handle->getContext<Context_OpenCl>()->addSource(blockName, source);
}

void Runtime_OpenCl::run(ImplementationBase& implementation)
{
    auto* launch = dynamic_cast<KernelImpl*>(&implementation);
    if (launch == nullptr) {
        throw Exceptions::NotSupported("Only kernels run");
    }
    std::shared_ptr<Context_OpenCl> context = handle->getContext<Context_OpenCl>();
    context->init();
    const std::string name = launch->getName(true);
    cl::Kernel kernel = context->getKernel(name);

    std::vector<cl::Event> waits;
    std::vector<std::shared_ptr<Image>> images;
    const uint32_t count = launch->argCount();
    for (uint32_t i = 0; i < count; ++i) {
        const std::shared_ptr<ParamBase> param = launch->getArg(i);
        if (param->isImage()) {
            std::shared_ptr<Image> image = param->getImage();
            // A host image goes up first; its write becomes the storage's readiness event below,
            // so the kernel waits for it on the device, not here.
            if (image->getCurrentContextType() == Context_Cpu::typeName()) {
                context->getDataTransfer()->upload(image, nullptr, nullptr);
            }
            std::shared_ptr<ImageContext_OpenCl> storage = image->getContext<ImageContext_OpenCl>();
            if (const std::vector<cl::Event>* ready = storage->waitList()) {
                waits.insert(waits.end(), ready->begin(), ready->end());
            }
            kernel.setArg(i, storage->getMemory());
            images.push_back(std::move(image));
        } else if (param->getType() == ParamType::Bool) {
            const cl_int flag = flagValue(*param);
            kernel.setArg(i, sizeof flag, &flag);
        } else {
            const void* bytes = nullptr;
            const size_t size = param->getValue(bytes);
            kernel.setArg(i, size, bytes);
        }
    }

    cl::CommandQueue queue = context->getQueue(-1);
    const std::array<uint32_t, 3>& global = launch->getGlobalSize();
    const std::array<uint32_t, 3>& local = launch->getLocalSize();
    cl::NDRange globalRange;
    // Without a complete local size, a CPU device gets a group that balances its threads where the
    // launch is large enough; otherwise the driver chooses.
    cl::NDRange localRange = cl::NullRange;
    switch (launch->getDimensions()) {
    case 1:
        globalRange = cl::NDRange(global[0]);
        if (local[0] != 0) {
            localRange = cl::NDRange(local[0]);
        }
        break;
    case 2:
        globalRange = cl::NDRange(global[0], global[1]);
        if (local[0] != 0 && local[1] != 0) {
            localRange = cl::NDRange(local[0], local[1]);
        }
        break;
    case 3:
        globalRange = cl::NDRange(global[0], global[1], global[2]);
        if (local[0] != 0 && local[1] != 0 && local[2] != 0) {
            localRange = cl::NDRange(local[0], local[1], local[2]);
        }
        break;
    default:
        throw Exceptions::NotSupported("Unsupported kernel dimensions");
    }

    const cl::Device device = queue.getInfo<CL_QUEUE_DEVICE>();
    if (localRange.dimensions() == 0 && (device.getInfo<CL_DEVICE_TYPE>() & CL_DEVICE_TYPE_CPU) != 0) {
        const std::array<uint32_t, 3> balanced =
            balancedWorkGroup(uint32_t(launch->getDimensions()), global, device.getInfo<CL_DEVICE_MAX_COMPUTE_UNITS>());
        if (balanced[0] != 0) {
            localRange =
                launch->getDimensions() == 1 ? cl::NDRange(balanced[0]) : cl::NDRange(balanced[0], balanced[1]);
        }
    }

    // A group larger than this kernel can run on the device would fail to launch; the kernels
    // adapt to any group the driver picks, so that is the fallback.
    if (localRange.dimensions() != 0) {
        size_t items = 1;
        for (cl_uint d = 0; d < localRange.dimensions(); ++d) {
            items *= localRange[d];
        }
        if (items > kernel.getWorkGroupInfo<CL_KERNEL_WORK_GROUP_SIZE>(device)) {
            localRange = cl::NullRange;
        }
    }

    cl::Event event;
    queue.enqueueNDRangeKernel(kernel, cl::NullRange, globalRange, localRange, waits.empty() ? nullptr : &waits,
                               &event);
    // Inputs and outputs alike: whatever touches one of them next waits for this launch.
    for (const std::shared_ptr<Image>& image : images) {
        image->getContext<ImageContext_OpenCl>()->setEvent(event);
    }
    if (handle->getRndFeatures()->getAlgoTimer()->isEnabled()) {
        context->getProfiler().record(name, event);
    }
    queue.flush();
}

} // namespace IxaIsp
