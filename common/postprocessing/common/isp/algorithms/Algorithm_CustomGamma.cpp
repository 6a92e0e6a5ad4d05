/*
 * Applies a gamma curve by having the image kernel read a table, which a second kernel fills.
 * declareFunctions creates the table without content and compiles the filling kernel from the same
 * source file. bindArguments refills the table when the exponent differs from the last one used,
 * then binds it together with the pins.
 */
#include "Algorithm_CustomGamma.h"

#include "Context.h"
#include "Context_OpenCl.h"
#include "Handle.h"
#include "KernelImpl.h"

#include <cmath>

namespace IxaIsp {

namespace {
constexpr int LookupSize = 1024;
}

Algorithm_CustomGamma::Algorithm_CustomGamma()
    : lookupKernel(std::make_shared<KernelImpl>())
{
    lookupKernel->setName("calculateCustomGammaLookup");
}

Algorithm_CustomGamma::~Algorithm_CustomGamma() = default;

void Algorithm_CustomGamma::declareFunctions(KernelBuilder& builder)
{
    context = getHandle()->getContext(Context_OpenCl::typeName());
    in = addInputPin("RGB");
    out = addOutputPin("RGB");
    gamma = addParam<float>("gamma", 1.0f);
    function = builder.addFunction("customGamma");
    function->addSourceFile(context->getTypeName(), "algorithm_customgamma.cl");
    lookup = context->createImage(Format::packed1d(LookupSize, DataType::R32_FLOAT), nullptr, 0);
    lookupKernel->addSourceFile(context->getTypeName(), "algorithm_customgamma.cl");
    lookupKernel->compile(context);
}

void Algorithm_CustomGamma::bindArguments()
{
    const float value = gamma->get();
    // A NaN on either side counts as a change, so the table never keeps a curve it was not made for.
    const bool changed = !(value == lastGamma);
    if (!isUnconfigured() && changed) {
        lookupKernel->setImageArg(0, lookup, 1);
        lookupKernel->setArg<int>(1, LookupSize);
        // The kernel receives the reciprocal: a gamma of 2 is passed as 0.5.
        lookupKernel->setArg<float>(2, 1.0f / value);
        lookupKernel->setGlobalSize(LookupSize, 1, 1);
        lookupKernel->run(context, true);
        // The value is stored only after the run, so if the run throws, the next call computes the
        // table again.
        lastGamma = value;
        ++lookupRuns;
    }
    // The table is bound on every call, including those that found it up to date.
    function->setImageArg(2, lookup, 1);
    function->setArg<int>(3, LookupSize);
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
}

} // namespace IxaIsp
