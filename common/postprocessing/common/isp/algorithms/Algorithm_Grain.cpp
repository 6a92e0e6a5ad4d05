#include "Algorithm_Grain.h"

#include "Context.h"
#include "Context_OpenCl.h"
#include "Handle.h"
#include "Image.h"
#include "ImageSettings.h"
#include "KernelCollectionImpl.h"

#include <cmath>

namespace IxaIsp {

Algorithm_Grain::Algorithm_Grain()
    : kernels(std::make_shared<KernelCollectionImpl>())
{
    // Filed under the function's name: the file is one block of the program whichever compiles it.
    kernels->setName("grain");
    mapKernel = kernels->addKernel("generateGrainMap");
    mapKernel->setDimensions(1);
    responseKernel = kernels->addKernel("generateGrainResponseMap");
    responseKernel->setDimensions(1);
}

Algorithm_Grain::~Algorithm_Grain() = default;

bool Algorithm_Grain::canBeDisabled(bool& enabledByDefault) const
{
    enabledByDefault = true;
    return true;
}

void Algorithm_Grain::declareFunctions(KernelBuilder& builder)
{
    context = getHandle()->getContext(Context_OpenCl::typeName());
    in = addInputPin("Y");
    out = addOutputPin("Y");
    amount = addParam<float>("amount", 0.0f);
    size = addParam<float>("size", 0.0f);
    roughness = addParam<float>("roughness", 0.0f);
    function = builder.addFunction("grain");
    function->addSourceFile(context->getTypeName(), "algorithm_grain.cl");
    kernels->addSourceFile(context->getTypeName(), "algorithm_grain.cl");
    kernels->compile(context);
}

uint32_t Algorithm_Grain::grainMapSide(uint32_t side, float size)
{
    const double product = double(side) * double(1.0f - size);
    // Negative (a size above 1) or not a number: the full side, as an unsigned comparison gives
    // it. Anything from side + 2 up ends at the side too; it is settled before the conversion, so
    // a huge product cannot overflow it.
    if (!(product >= 0.0) || product >= double(side) + 2.0) {
        return side;
    }
    uint32_t value = static_cast<uint32_t>(product) & ~1u;
    if (value < 2) {
        value = 2;
    }
    return value < side ? value : side;
}

void Algorithm_Grain::generateGrainMap(uint32_t width, uint32_t height, int frameNumber)
{
    const uint32_t mw = grainMapSide(width, size->get());
    const uint32_t mh = grainMapSide(height, size->get());
    if (!grainMap || grainMap->getWidth() != mw || grainMap->getHeight() != mh) {
        grainMap = context->createImage(Format::packed2d(mw, mh, DataType::R32_FLOAT), nullptr, 0);
    }
    // Wraps like the device's unsigned index arithmetic, so a large map cannot overflow an int.
    const uint32_t offset = static_cast<uint32_t>(frameNumber % 32) * mh * mw;
    mapKernel->setImageArg(0, grainMap, 2);
    mapKernel->setArg<int>(1, static_cast<int>(offset));
    mapKernel->setArg(2, amount);
    mapKernel->setArg(3, roughness);
    mapKernel->run(context, mh, 1, 1, true);
    if (!responseGenerated) {
        responseMap = context->createImage(Format::packed1d(ResponseMapSize, DataType::R32_FLOAT), nullptr, 0);
        responseKernel->setImageArg(0, responseMap, 1);
        responseKernel->setArg<float>(1, 2.0f);
        responseKernel->run(context, ResponseMapSize, 1, 1, true);
        responseGenerated = true;
    }
}

void Algorithm_Grain::bindArguments()
{
    if (amount->get() <= 0.0f) {
        setEnabled(false);
    } else if (!isUnconfigured() && isEnabled()) {
        int frameNumber = 0;
        std::shared_ptr<ImageSettings> settings = formats.getImageSettings();
        if (settings && settings->getGlobal()) {
            settings->getGlobal()->tryGet("frameNumber", frameNumber);
        }
        const Format& luma = formats.getInputFormat("Y");
        generateGrainMap(luma.width(), luma.height(), frameNumber);
    }
    // Placeholders give the kernel its argument types before the first frame has a map, also when
    // the algorithm starts switched off.
    if (!grainMap) {
        grainMap = context->createImage(Format::packed2d(1, 1, DataType::R16_FLOAT), nullptr, 0);
    }
    if (!responseMap) {
        responseMap = context->createImage(Format::packed1d(1, DataType::R32_FLOAT), nullptr, 0);
    }
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
    function->setImageArg(2, grainMap, 2);
    function->setImageArg(3, responseMap, 1);
    function->setArg<int>(4, ResponseMapSize);
}

} // namespace IxaIsp
