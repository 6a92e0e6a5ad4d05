#include "Algorithm_Gamma.h"

#include "BufferParamImpl.h"
#include "Context.h"
#include "Context_Cpu.h"
#include "Context_OpenCl.h"
#include "Handle.h"
#include "ImageDimensions.h"

namespace IxaIsp {

namespace {
const char* const EnabledKey = "enabled";
}

Algorithm_Gamma::Algorithm_Gamma() = default;
Algorithm_Gamma::~Algorithm_Gamma() = default;

bool Algorithm_Gamma::canBeDisabled(bool& enabledByDefault) const
{
    enabledByDefault = true;
    return true;
}

void Algorithm_Gamma::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("RGB");
    out = addOutputPin("RGB");
    lookup = addImageParam("lookup", Format::packed2d(1024, 3, DataType::R32_FLOAT));
    const float curve[2] = {0.0f, 1.0f};
    identity = getHandle()
                   ->getContext(Context_Cpu::typeName())
                   ->createImage(Format::packed2d(2, 1, DataType::R32_FLOAT), curve, 0);
    lookupTable = std::make_shared<BufferParamImpl>();
    lookupTable->setName("lookup");
    lookupTable->setKind(ParamKind::Parameter);
    function = builder.addFunction("gamma");
    function->addSourceFile(Context_OpenCl::typeName(), "algorithm_gamma.cl");
    function->addEightPixelForm(Context_OpenCl::typeName());
}

void Algorithm_Gamma::bindArguments()
{
    // The stand-in stays bound after a frame that ran no kernel; it is no supplied lookup.
    const bool standIn = lookup->hasImage() && lookup->getImage() == identity;
    if (!lookup->isImageSupplied() || standIn) {
        // Off for this frame. A fused kernel reads the switch from the bound parameter, not from
        // this algorithm, so that goes off too, and the argument gets a valid image.
        setEnabled(false);
        for (const auto& param : getParams()) {
            auto flag = std::dynamic_pointer_cast<ParamImpl<bool>>(param);
            if (flag && flag->getName(false) == EnabledKey) {
                flag->set(false);
            }
        }
        lookup->setImage(identity);
    }
    requireImageDimensions(*lookup, 2);
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
    lookupTable->setImage(table.bufferOf(*getHandle(), lookup->getImage()));
    function->setArg(2, lookupTable);
}

} // namespace IxaIsp
