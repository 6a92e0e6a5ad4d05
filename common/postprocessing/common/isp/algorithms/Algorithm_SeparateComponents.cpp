#include "Algorithm_SeparateComponents.h"

#include "Context.h"
#include "Context_OpenCl.h"
#include "Handle.h"
#include "Image.h"
#include "KernelImpl.h"

namespace IxaIsp {

Algorithm_SeparateComponents::Algorithm_SeparateComponents()
    : SingleFrameAlgorithm(0)
    , kernel(std::make_shared<KernelImpl>())
{
    kernel->setName("separateComponents");
}

Algorithm_SeparateComponents::~Algorithm_SeparateComponents() = default;

void Algorithm_SeparateComponents::initialize()
{
    SingleFrameAlgorithm::initialize();
    context = getHandle()->getContext(Context_OpenCl::typeName());
    kernel->addSourceFile(context->getTypeName(), "algorithm_separatecomponents.cl");
    kernel->compile(context);
}

void Algorithm_SeparateComponents::setup()
{
    // The kernel reads and writes normalised or float samples; on integer samples OpenCL leaves
    // read_imagef undefined. A disabled instance hands any input on.
    const uint32_t kind = inputFormat.dataKind();
    if (isEnabled() && (inputFormat.channels() != 4 || kind == DataKind::UNSIGNED || kind == DataKind::SIGNED)) {
        throw Exceptions::NotSupported("SeparateComponents needs four normalised or float channels, not %s",
                                       dataTypeName(inputFormat.dataType()).c_str());
    }
    outputFormat.setWidth(inputFormat.width() * 2);
    outputFormat.setHeight(inputFormat.height() * 2);
    outputFormat.setChannels(1);
}

void Algorithm_SeparateComponents::processImage(const std::shared_ptr<Image>& input,
                                                const std::shared_ptr<Image>& output)
{
    kernel->setImageArg(0, input, 2);
    kernel->setImageArg(1, output, 2);
    // Even output rows take the cell's second row (G, B), odd rows its first (R, G).
    kernel->setArg<int>(2, 0);
    kernel->setArg<int>(3, 1);
    kernel->run(context, input->getWidth(), input->getHeight(), 1, true);
}

} // namespace IxaIsp
