/*
 * Hands a gain map to the kernel as a buffer, not as an image. declareFunctions creates the map
 * parameter, a one-texel CPU image of unit gains and the buffer parameter. For each binding,
 * bindArguments settles which map applies, checks its dimensions and converts it into the buffer
 * that becomes argument 3.
 */
#include "Algorithm_GainMap.h"

#include "Context.h"
#include "Context_Cpu.h"
#include "Context_OpenCl.h"
#include "Handle.h"
#include "ImageDimensions.h"

namespace IxaIsp {

Algorithm_GainMap::Algorithm_GainMap() = default;
Algorithm_GainMap::~Algorithm_GainMap() = default;

void Algorithm_GainMap::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("RAW");
    out = addOutputPin("RAW");
    const Format single = Format::packed2d(1, 1, DataType::RGBA32_FLOAT);
    map = addImageParam("map", single);
    rgbInput = addParam<bool>("rgbInput", false);
    offsetX = addParam<float>("offsetX", 0.0f);
    offsetY = addParam<float>("offsetY", 0.0f);
    recoveryStrength = addParam<float>("recoveryStrength", 0.0f);
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    unitGains = getHandle()->getContext(Context_Cpu::typeName())->createImage(single, ones, 0);
    mapTable = std::make_shared<BufferParamImpl>();
    // Shares its name with the image parameter but is a separate object: settings arrive in map,
    // and bindArguments fills this one from it.
    mapTable->setName("map");
    mapTable->setKind(ParamKind::Parameter);
    function = builder.addFunction("gainMap");
    function->addSourceFile(Context_OpenCl::typeName(), "algorithm_gainmap.cl");
    function->addEightPixelForm(Context_OpenCl::typeName());
}

void Algorithm_GainMap::bindArguments()
{
    // A map the frame did not supply (the settings pool would make one of undefined content) is
    // replaced by unit gains.
    if (!map->isImageSupplied()) {
        map->setImage(unitGains);
    }
    // Checked after the substitution, so a missing map is judged by its 1 x 1 replacement.
    requireImageDimensions(*map, 2);
    function->setArg(0, in.getPin());
    function->setArg(1, in.getDimVariant().getPin());
    function->setArg(2, out.getRefVariant().getPin());
    // Has to follow the substitution and the check, as it converts whatever image map holds at
    // this point.
    mapTable->setImage(table.bufferOf(*getHandle(), map->getImage()));
    function->setArg(3, mapTable);
    function->setArg(4, rgbInput);
    function->setArg(5, offsetX);
    function->setArg(6, offsetY);
    function->setArg(7, recoveryStrength);
}

} // namespace IxaIsp
