/*
 * Fills the built-in factory with the items the library offers by name. registerItems, reached
 * through initialize, first ties the OpenCL context type to its context factory, runtime and code
 * generator, then adds the algorithms and finally the pipe configurers. A new item needs its
 * header included above and one line in registerItems. The string in that line is the exact key
 * callers must pass to the create methods, so renaming it breaks them with NotFound.
 */
#include "ItemFactory_Default.h"

#include "AlgorithmFactory.h"
#include "Algorithm_Cfai.h"
#include "Algorithm_ChromaNoiseFilter.h"
#include "Algorithm_ChromaSubsample.h"
#include "Algorithm_ColorCube.h"
#include "Algorithm_ColorMatrix.h"
#include "Algorithm_CombinedAlgorithm.h"
#include "Algorithm_CustomGamma.h"
#include "Algorithm_DataConversion.h"
#include "Algorithm_DeadPixelRemoval.h"
#include "Algorithm_DepthToYCbCr.h"
#include "Algorithm_Devignette.h"
#include "Algorithm_Dewarp.h"
#include "Algorithm_EndiannessConversion.h"
#include "Algorithm_FixedPatternNoise.h"
#include "Algorithm_GainMap.h"
#include "Algorithm_Gamma.h"
#include "Algorithm_Grain.h"
#include "Algorithm_HsvToRgb.h"
#include "Algorithm_HueSaturationValue.h"
#include "Algorithm_ImageDataConversion.h"
#include "Algorithm_InverseEncodingMapping.h"
#include "Algorithm_Levels.h"
#include "Algorithm_Mask.h"
#include "Algorithm_RgbToHsv.h"
#include "Algorithm_RgbToYCbCr.h"
#include "Algorithm_RgbToYuv.h"
#include "Algorithm_Scaler.h"
#include "Algorithm_SeparateComponents.h"
#include "Algorithm_Sharpen.h"
#include "Algorithm_SolidColor.h"
#include "Algorithm_SpatialNoiseFilter.h"
#include "Algorithm_Subsample.h"
#include "Algorithm_TemporalFrameHandler.h"
#include "Algorithm_TemporalNoiseFilter.h"
#include "Algorithm_Test.h"
#include "Algorithm_YuvToRgb.h"
#include "CodeGenerator.h"
#include "CodeGenerator_OpenCl.h"
#include "ContextFactory_OpenCl.h"
#include "Context_OpenCl.h"
#include "PipeConfigurer_DataConversion.h"
#include "PipeConfigurer_DepthToYCbCr.h"
#include "PipeConfigurer_PostStitch.h"
#include "PipeConfigurer_RawToBayer.h"
#include "PipeConfigurer_RawToRgb.h"
#include "PipeConfigurer_RawToRgbLowRes.h"
#include "PipeConfigurer_RawToRgbLowResHq.h"
#include "PipeConfigurer_Remote.h"
#include "PipeConfigurer_RgbToRgb.h"
#include "PipeConfigurer_SolidColor.h"
#include "PipeConfigurer_Yuv420Subsample.h"
#include "Runtime.h"
#include "Runtime_OpenCl.h"

namespace IxaIsp {

// Only the factory's name is set here. Registration waits for initialize because registerItems is
// virtual: called from the base constructor it would not reach this class's override, and the
// handle would not be stored yet.
ItemFactory_Default::ItemFactory_Default()
    : ItemFactoryBase("Default")
{
}

ItemFactory_Default::~ItemFactory_Default() = default;

void ItemFactory_Default::registerItems()
{
    // The key comes from typeName() and not from a literal, so that the context factory, the
    // runtime and the code generator are filed under one and the same string. A further back end
    // would need the same three registrations under its own type name.
    registerContextFactory(Context_OpenCl::typeName(), std::make_shared<ContextFactory_OpenCl>());
    // This call and the next are static and do not go into this factory's maps, so initialising
    // another default factory makes them again. The lambda captures nothing; it builds the runtime
    // only when invoked, with the handle it is given then and not the one stored in this factory.
    Runtime::registerRuntime(Context_OpenCl::typeName(),
                             [](Handle* handle) { return std::make_shared<Runtime_OpenCl>(handle); });
    // Unlike the runtime, the generator is built without a handle.
    CodeGenerator::registerGenerator(Context_OpenCl::typeName(),
                                     [] { return std::make_shared<CodeGenerator_OpenCl>(); });
    // Algorithms and pipe configurers in the order of the library's registration table, one line each.
    registerAlgorithmFactory("CombinedAlgorithm",
                             std::make_shared<AlgorithmFactoryFor<Algorithm_CombinedAlgorithm>>("CombinedAlgorithm"));
    // This algorithm and the one before it use the generic AlgorithmFactoryFor template; those
    // that follow bring a factory class of their own. In both cases the name is written twice,
    // once as the registry key and once for the factory's constructor, and the two must be changed
    // together.
    registerAlgorithmFactory("Test", std::make_shared<AlgorithmFactoryFor<Algorithm_Test>>("Test"));
    registerAlgorithmFactory("DataConversion", std::make_shared<AlgorithmFactory_DataConversion>("DataConversion"));
    // A separate key from "DataConversion": lookup compares whole names, so neither entry can
    // stand in for the other.
    registerAlgorithmFactory("ImageDataConversion",
                             std::make_shared<AlgorithmFactory_ImageDataConversion>("ImageDataConversion"));
    registerAlgorithmFactory("Devignette", std::make_shared<AlgorithmFactory_Devignette>("Devignette"));
    registerAlgorithmFactory("Levels", std::make_shared<AlgorithmFactory_Levels>("Levels"));
    registerAlgorithmFactory("InverseEncodingMapping",
                             std::make_shared<AlgorithmFactory_InverseEncodingMapping>("InverseEncodingMapping"));
    registerAlgorithmFactory("FixedPatternNoise",
                             std::make_shared<AlgorithmFactory_FixedPatternNoise>("FixedPatternNoise"));
    registerAlgorithmFactory("SpatialNoiseFilter",
                             std::make_shared<AlgorithmFactory_SpatialNoiseFilter>("SpatialNoiseFilter"));
    registerAlgorithmFactory("SeparateComponents",
                             std::make_shared<AlgorithmFactory_SeparateComponents>("SeparateComponents"));
    registerAlgorithmFactory("Cfai", std::make_shared<AlgorithmFactory_Cfai>("Cfai"));
    registerAlgorithmFactory("ColorMatrix", std::make_shared<AlgorithmFactory_ColorMatrix>("ColorMatrix"));
    registerAlgorithmFactory("Gamma", std::make_shared<AlgorithmFactory_Gamma>("Gamma"));
    registerAlgorithmFactory("RgbToYuv", std::make_shared<AlgorithmFactory_RgbToYuv>("RgbToYuv"));
    registerAlgorithmFactory("YuvToRgb", std::make_shared<AlgorithmFactory_YuvToRgb>("YuvToRgb"));
    registerAlgorithmFactory("ChromaNoiseFilter",
                             std::make_shared<AlgorithmFactory_ChromaNoiseFilter>("ChromaNoiseFilter"));
    registerAlgorithmFactory("RgbToHsv", std::make_shared<AlgorithmFactory_RgbToHsv>("RgbToHsv"));
    registerAlgorithmFactory("HueSaturationValue",
                             std::make_shared<AlgorithmFactory_HueSaturationValue>("HueSaturationValue"));
    registerAlgorithmFactory("HsvToRgb", std::make_shared<AlgorithmFactory_HsvToRgb>("HsvToRgb"));
    registerAlgorithmFactory("Mask", std::make_shared<AlgorithmFactory_Mask>("Mask"));
    registerAlgorithmFactory("SolidColor", std::make_shared<AlgorithmFactory_SolidColor>("SolidColor"));
    registerAlgorithmFactory("Dewarp", std::make_shared<AlgorithmFactory_Dewarp>("Dewarp"));
    registerAlgorithmFactory("EndiannessConversion",
                             std::make_shared<AlgorithmFactory_EndiannessConversion>("EndiannessConversion"));
    // "RgbToYCbCr" and "RgbToYuv" are independent entries with different factory classes, not two
    // names for one algorithm.
    registerAlgorithmFactory("RgbToYCbCr", std::make_shared<AlgorithmFactory_RgbToYCbCr>("RgbToYCbCr"));
    registerAlgorithmFactory("DepthToYCbCr", std::make_shared<AlgorithmFactory_DepthToYCbCr>("DepthToYCbCr"));
    registerAlgorithmFactory("Subsample", std::make_shared<AlgorithmFactory_Subsample>("Subsample"));
    registerAlgorithmFactory("DeadPixelRemoval",
                             std::make_shared<AlgorithmFactory_DeadPixelRemoval>("DeadPixelRemoval"));
    registerAlgorithmFactory("TemporalNoiseFilter",
                             std::make_shared<AlgorithmFactory_TemporalNoiseFilter>("TemporalNoiseFilter"));
    registerAlgorithmFactory("TemporalFrameHandler",
                             std::make_shared<AlgorithmFactory_TemporalFrameHandler>("TemporalFrameHandler"));
    registerAlgorithmFactory("ChromaSubsample", std::make_shared<AlgorithmFactory_ChromaSubsample>("ChromaSubsample"));
    registerAlgorithmFactory("Sharpen", std::make_shared<AlgorithmFactory_Sharpen>("Sharpen"));
    registerAlgorithmFactory("ColorCube", std::make_shared<AlgorithmFactory_ColorCube>("ColorCube"));
    registerAlgorithmFactory("CustomGamma", std::make_shared<AlgorithmFactory_CustomGamma>("CustomGamma"));
    registerAlgorithmFactory("Grain", std::make_shared<AlgorithmFactory_Grain>("Grain"));
    registerAlgorithmFactory("GainMap", std::make_shared<AlgorithmFactory_GainMap>("GainMap"));
    // The order of these lines does not show in getAlgorithmNames, which follows the sorted map:
    // there "Cfai" comes first and "YuvToRgb" last.
    registerAlgorithmFactory("Scaler", std::make_shared<AlgorithmFactory_Scaler>("Scaler"));
    // Pipe configurer factories take no name, so the key given here is the only place where this
    // function names them.
    registerPipeConfigurerFactory("RawToRgb", std::make_shared<PipeConfigurerFactory_RawToRgb>());
    // The three names starting with "RawToRgb" are distinct keys; asking for one that is not
    // registered does not fall back to a shorter one.
    registerPipeConfigurerFactory("RawToRgbLowRes", std::make_shared<PipeConfigurerFactory_RawToRgbLowRes>());
    registerPipeConfigurerFactory("RawToRgbLowResHq", std::make_shared<PipeConfigurerFactory_RawToRgbLowResHq>());
    registerPipeConfigurerFactory("RawToBayer", std::make_shared<PipeConfigurerFactory_RawToBayer>());
    registerPipeConfigurerFactory("RgbToRgb", std::make_shared<PipeConfigurerFactory_RgbToRgb>());
    // "SolidColor", "DepthToYCbCr" and "DataConversion" name both an algorithm and a pipe
    // configurer. They do not collide because each kind has its own map, but the caller has to use
    // the create method of the right kind.
    registerPipeConfigurerFactory("SolidColor", std::make_shared<PipeConfigurerFactory_SolidColor>());
    registerPipeConfigurerFactory("Yuv420Subsample", std::make_shared<PipeConfigurerFactory_Yuv420Subsample>());
    registerPipeConfigurerFactory("PostStitch", std::make_shared<PipeConfigurerFactory_PostStitch>());
    registerPipeConfigurerFactory("DepthToYCbCr", std::make_shared<PipeConfigurerFactory_DepthToYCbCr>());
    registerPipeConfigurerFactory("DataConversion", std::make_shared<PipeConfigurerFactory_DataConversion>());
    registerPipeConfigurerFactory("Remote", std::make_shared<PipeConfigurerFactory_Remote>());
}

// Each call returns a new factory with empty maps of its own, so the caller must run initialize on
// it before asking for names or items.
std::shared_ptr<ItemFactory> createDefaultFactory()
{
    return std::make_shared<ItemFactory_Default>();
}

} // namespace IxaIsp
