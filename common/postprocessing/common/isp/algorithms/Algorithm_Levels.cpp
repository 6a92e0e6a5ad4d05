/*
 * Registers the "levels" kernel with its pins and parameters, then binds its seven arguments.
 * declareFunctions has to run first, because bindArguments dereferences the handles it creates.
 * The black level map takes a detour: it is declared as an image parameter, yet the kernel
 * receives its texels through mapTable, which bindArguments points at whatever image the parameter
 * holds at that moment.
 */
#include "Algorithm_Levels.h"

#include "Format.h"
#include "NeutralImage.h"

namespace IxaIsp {

Algorithm_Levels::Algorithm_Levels() = default;

Algorithm_Levels::~Algorithm_Levels() = default;

void Algorithm_Levels::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("RAW");
    out = addOutputPin("RAW");
    blackLevel = addParam<float>("blackLevel", 0.0f);
    whiteLevel = addParam<float>("whiteLevel", 1.0f);
    spatialBlackLevelMap = addImageParam("spatialBlackLevelMap", Format::packed2d(1, 1, DataType::RGBA32_FLOAT));
    referenceMax = addParam<float>("referenceMax", 1.0f);
    mapTable = std::make_shared<BufferParamImpl>();
    mapTable->setName("spatialBlackLevelMap");
    mapTable->setKind(ParamKind::Parameter);
    function = builder.addFunction("levels");
    function->addSourceFile("OpenCl", "algorithm_levels.cl");
    function->addEightPixelForm("OpenCl");
}

void Algorithm_Levels::bindArguments()
{
    if (!isSupplied(*spatialBlackLevelMap, zeros)) {
        setEnabled(false);
        if (!isUnconfigured()) {
            static const float none[] = {0.0f, 0.0f, 0.0f, 0.0f};
            bindNeutral(*getHandle(), *spatialBlackLevelMap, zeros, Format::packed2d(1, 1, DataType::RGBA32_FLOAT),
                        none);
        }
    }
    function->setArg(0, in.getPin());
    function->setArg(1, in.getDimVariant().getPin());
    function->setArg(2, out.getRefVariant().getPin());
    function->setArg(3, blackLevel);
    function->setArg(4, whiteLevel);
    // Before the formats are known no map may be bound yet; nothing runs then.
    mapTable->setImage(spatialBlackLevelMap->hasImage() ? table.bufferOf(*getHandle(), spatialBlackLevelMap->getImage())
                                                        : nullptr);
    function->setArg(5, mapTable);
    function->setArg(6, referenceMax);
}

} // namespace IxaIsp
