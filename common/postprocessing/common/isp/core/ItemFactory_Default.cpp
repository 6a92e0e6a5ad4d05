#include "ItemFactory_Default.h"

#include "AlgorithmFactory.h"
#include "Algorithm_CombinedAlgorithm.h"
#include "Algorithm_DepthToYCbCr.h"
#include "Algorithm_Dewarp.h"
#include "Algorithm_RgbToYCbCr.h"
#include "Algorithm_RgbToYuv.h"
#include "Algorithm_Scaler.h"
#include "Algorithm_TemporalFrameHandler.h"
#include "Algorithm_TemporalNoiseFilter.h"
#include "Algorithm_Test.h"
#include "Algorithm_YuvToRgb.h"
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
    registerAlgorithmFactory("DepthToYCbCr",
                             std::make_shared<AlgorithmFactoryFor<Algorithm_DepthToYCbCr>>("DepthToYCbCr"));
    registerAlgorithmFactory("RgbToYuv", std::make_shared<AlgorithmFactoryFor<Algorithm_RgbToYuv>>("RgbToYuv"));
    registerAlgorithmFactory("YuvToRgb", std::make_shared<AlgorithmFactoryFor<Algorithm_YuvToRgb>>("YuvToRgb"));
    registerAlgorithmFactory("RgbToYCbCr", std::make_shared<AlgorithmFactoryFor<Algorithm_RgbToYCbCr>>("RgbToYCbCr"));
    registerAlgorithmFactory(
        "TemporalNoiseFilter",
        std::make_shared<AlgorithmFactoryFor<Algorithm_TemporalNoiseFilter>>("TemporalNoiseFilter"));
    registerAlgorithmFactory(
        "TemporalFrameHandler",
        std::make_shared<AlgorithmFactoryFor<Algorithm_TemporalFrameHandler>>("TemporalFrameHandler"));
    registerAlgorithmFactory("Dewarp", std::make_shared<AlgorithmFactoryFor<Algorithm_Dewarp>>("Dewarp"));
    registerAlgorithmFactory("Scaler", std::make_shared<AlgorithmFactoryFor<Algorithm_Scaler>>("Scaler"));
}

std::shared_ptr<ItemFactory> createDefaultFactory()
{
    return std::make_shared<ItemFactory_Default>();
}

} // namespace IxaIsp
