/*
 * Binds a correction table and the scale that brings its raw codes into the normalised range.
 * bindArguments first checks that both the table and the reference are usable, and otherwise
 * switches the algorithm off and puts neutral values in their place.
 */
#include "Algorithm_FixedPatternNoise.h"

#include "Format.h"
#include "NeutralImage.h"

#include <cmath>

namespace IxaIsp {

Algorithm_FixedPatternNoise::Algorithm_FixedPatternNoise() = default;

Algorithm_FixedPatternNoise::~Algorithm_FixedPatternNoise() = default;

void Algorithm_FixedPatternNoise::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("RAW");
    out = addOutputPin("RAW");
    data = addImageParam("data", Format::packed2d(1, 5, DataType::RGBA32_FLOAT));
    referenceMax = addParam<float>("referenceMax", 1.0f);
    function = builder.addFunction("fixedPatternNoise");
    function->addSourceFile("OpenCl", "algorithm_fixedpatternnoise.cl");
}

void Algorithm_FixedPatternNoise::bindArguments()
{
    const float reference = referenceMax->get();
    // 1 / 0 would turn every zero offset into NaN.
    const bool usableReference = std::isfinite(reference) && reference > 0.0f;
    // A referenceMax of 4095 gives 1 / 4095, so an offset of 4095 codes scales to 1.
    float scale = usableReference ? 1.0f / reference : 0.0f;
    if (!isSupplied(*data, neutral) || !usableReference) {
        setEnabled(false);
        if (!isUnconfigured()) {
            // Rows: gain low 1, offset low 0, border 0, gain high 1, offset high 0.
            static const float rows[] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0};
            // This also displaces supplied data when only the reference is unusable, because its
            // offsets could not be scaled.
            bindNeutral(*getHandle(), *data, neutral, Format::packed2d(1, 5, DataType::RGBA32_FLOAT), rows);
            scale = 0.0f;
        }
    }
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
    function->setArg(2, data);
    function->setArg<float>(3, scale);
}

} // namespace IxaIsp
