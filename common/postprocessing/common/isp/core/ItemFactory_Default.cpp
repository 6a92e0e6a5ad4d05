#include "ItemFactory_Default.h"

#include "AlgorithmFactory.h"
#include "Algorithm_ColorCube.h"
#include "Algorithm_ColorMatrix.h"
#include "Algorithm_CombinedAlgorithm.h"
#include "Algorithm_CustomGamma.h"
#include "Algorithm_DataConversion.h"
#include "Algorithm_DeadPixelRemoval.h"
#include "Algorithm_Devignette.h"
#include "Algorithm_FixedPatternNoise.h"
#include "Algorithm_GainMap.h"
#include "Algorithm_Gamma.h"
#include "Algorithm_HsvToRgb.h"
#include "Algorithm_HueSaturationValue.h"
#include "Algorithm_ImageDataConversion.h"
#include "Algorithm_InverseEncodingMapping.h"
#include "Algorithm_Levels.h"
#include "Algorithm_RgbToHsv.h"
#include "Algorithm_Test.h"
#include "CodeGenerator.h"
#include "CodeGenerator_OpenCl.h"
#include "ContextFactory_OpenCl.h"
#include "Context_OpenCl.h"
#include "Runtime.h"
#include "Runtime_OpenCl.h"

namespace IxaIsp {

ItemFactory_Default::ItemFactory_Default()
    : ItemFactoryBase("Default")
{
}

ItemFactory_Default::~ItemFactory_Default() = default;

void ItemFactory_Default::registerItems()
{
    registerContextFactory(Context_OpenCl::typeName(), std::make_shared<ContextFactory_OpenCl>());
    Runtime::registerRuntime(Context_OpenCl::typeName(),
                             [](Handle* handle) { return std::make_shared<Runtime_OpenCl>(handle); });
    CodeGenerator::registerGenerator(Context_OpenCl::typeName(),
                                     [] { return std::make_shared<CodeGenerator_OpenCl>(); });
    // The processing algorithms and the pipe configurers are registered here as they join the
    // library, one line each.
    registerAlgorithmFactory("Test", std::make_shared<AlgorithmFactoryFor<Algorithm_Test>>("Test"));
    registerAlgorithmFactory("CombinedAlgorithm",
                             std::make_shared<AlgorithmFactoryFor<Algorithm_CombinedAlgorithm>>("CombinedAlgorithm"));
    registerAlgorithmFactory("RgbToHsv", std::make_shared<AlgorithmFactory_RgbToHsv>("RgbToHsv"));
    registerAlgorithmFactory("HsvToRgb", std::make_shared<AlgorithmFactory_HsvToRgb>("HsvToRgb"));
    registerAlgorithmFactory("HueSaturationValue",
                             std::make_shared<AlgorithmFactory_HueSaturationValue>("HueSaturationValue"));
    registerAlgorithmFactory("GainMap", std::make_shared<AlgorithmFactory_GainMap>("GainMap"));
    registerAlgorithmFactory("Devignette", std::make_shared<AlgorithmFactory_Devignette>("Devignette"));
    registerAlgorithmFactory("ColorMatrix", std::make_shared<AlgorithmFactory_ColorMatrix>("ColorMatrix"));
    registerAlgorithmFactory("Gamma", std::make_shared<AlgorithmFactory_Gamma>("Gamma"));
    registerAlgorithmFactory("CustomGamma", std::make_shared<AlgorithmFactory_CustomGamma>("CustomGamma"));
    registerAlgorithmFactory("ColorCube", std::make_shared<AlgorithmFactory_ColorCube>("ColorCube"));
    registerAlgorithmFactory("DataConversion", std::make_shared<AlgorithmFactory_DataConversion>("DataConversion"));
    registerAlgorithmFactory("ImageDataConversion",
                             std::make_shared<AlgorithmFactory_ImageDataConversion>("ImageDataConversion"));
    registerAlgorithmFactory("InverseEncodingMapping",
                             std::make_shared<AlgorithmFactory_InverseEncodingMapping>("InverseEncodingMapping"));
    registerAlgorithmFactory("FixedPatternNoise",
                             std::make_shared<AlgorithmFactory_FixedPatternNoise>("FixedPatternNoise"));
    registerAlgorithmFactory("Levels", std::make_shared<AlgorithmFactory_Levels>("Levels"));
    registerAlgorithmFactory("DeadPixelRemoval",
                             std::make_shared<AlgorithmFactory_DeadPixelRemoval>("DeadPixelRemoval"));
}

std::shared_ptr<ItemFactory> createDefaultFactory()
{
    return std::make_shared<ItemFactory_Default>();
}

} // namespace IxaIsp
