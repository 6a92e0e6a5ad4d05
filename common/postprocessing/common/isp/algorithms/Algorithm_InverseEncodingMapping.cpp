#include "Algorithm_InverseEncodingMapping.h"

#include "Context.h"
#include "Format.h"
#include "Handle.h"
#include "NeutralImage.h"

namespace IxaIsp {

Algorithm_InverseEncodingMapping::Algorithm_InverseEncodingMapping() = default;

Algorithm_InverseEncodingMapping::~Algorithm_InverseEncodingMapping() = default;

void Algorithm_InverseEncodingMapping::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("RAW");
    out = addOutputPin("RAW");
    lookup = addImageParam("lookup", Format::packed1d(1024, DataType::R32_FLOAT));
    lookupTable = std::make_shared<BufferParamImpl>();
    lookupTable->setName("lookup");
    lookupTable->setKind(ParamKind::Parameter);
    function = builder.addFunction("inverseEncodingMapping");
    function->addSourceFile("OpenCl", "algorithm_inverseencodingmapping.cl");
    function->addEightPixelForm("OpenCl");
}

void Algorithm_InverseEncodingMapping::bindArguments()
{
    if (!isSupplied(*lookup, identity)) {
        setEnabled(false);
        if (!isUnconfigured()) {
            static const float ends[] = {0.0f, 1.0f};
            bindNeutral(*getHandle(), *lookup, identity, Format::packed1d(2, DataType::R32_FLOAT), ends);
        }
    }
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
    // Before the formats are known no table may be bound yet; nothing runs then.
    lookupTable->setImage(lookup->hasImage() ? table.bufferOf(*getHandle(), lookup->getImage()) : nullptr);
    function->setArg(2, lookupTable);
    // The table's own width: a supplied table may be longer or shorter than the declared one.
    function->setArg<int>(3, static_cast<int>(lookup->getCurrentFormat().width()));
}

} // namespace IxaIsp
