/*
 * Small kernel algorithms that carry their OpenCL source as strings. Each one declares its pins,
 * parameters and function in declareFunctions, and bindArguments later sets the arguments by
 * position, so the indices there must follow the parameter order in the source. The raw pair works
 * with lookup images and switches itself off without them; PixelAlgorithm is driven by an entry of
 * the table in pixelFunctions(). chainStages joins such algorithms into a pipe.
 */
#include "TestKernelAlgorithms.h"

#include "Format.h"
#include "Pipe.h"

using namespace IxaIsp;

namespace IxaIspTest {

namespace {

// Inputs are moved to texel centres before the linear lookup: with 1024 entries, 0 reads at
// 0.5/1024 and 1 at 1023.5/1024, exactly the first and last entry. The table has one channel, so
// each component needs its own read.
const char* const InverseEncodingSource = R"(
void inverseEncodingMapping(float4 input, float4* output, read_only image1d_t lookup, int lutSize)
{
    const sampler_t table = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float4 t = (input * (float)(lutSize - 1) + 0.5f) / (float)lutSize;
    const float4 v = (float4)(read_imagef(lookup, table, t.x).x, read_imagef(lookup, table, t.y).x,
                              read_imagef(lookup, table, t.z).x, read_imagef(lookup, table, t.w).x);
    *output = clamp(v, 0.0f, 1.0f);
}
)";

// Each column of the data serves one image column. Rows 0 and 1 hold factor and offset up to the
// border in row 2, rows 3 and 4 those above it. Each channel picks its side alone, and a value
// equal to the border takes the low side. Columns past the data's width read its last column.
const char* const FixedPatternNoiseSource = R"(
void fixedPatternNoise(float4 input, float4* output, read_only image2d_t data, float invReferenceMax)
{
    const sampler_t rows = CLK_NORMALIZED_COORDS_FALSE | CLK_FILTER_NEAREST | CLK_ADDRESS_CLAMP_TO_EDGE;
    const int x = get_global_id(0);
    const float4 low = input * read_imagef(data, rows, (int2)(x, 0)) + read_imagef(data, rows, (int2)(x, 1)) * invReferenceMax;
    const float4 high = input * read_imagef(data, rows, (int2)(x, 3)) + read_imagef(data, rows, (int2)(x, 4)) * invReferenceMax;
    const float4 border = read_imagef(data, rows, (int2)(x, 2)) * invReferenceMax;
    *output = clamp(select(low, high, isgreater(input, border)), 0.0f, 1.0f);
}
)";

} // namespace

void RawInverseEncoding::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("RAW");
    out = addOutputPin("RAW");
    // The width declared here need not be that of the table supplied later; the kernel is told the
    // current width when it is bound.
    Format table = Format::packed1d(1024, DataType::R32_FLOAT);
    lookup = addImageParam("lookup", table);
    function = builder.addFunction("inverseEncodingMapping");
    function->addSource("OpenCl", InverseEncodingSource);
}

void RawInverseEncoding::bindArguments()
{
    // Without a table there is nothing to map with, so the stage turns itself off. The arguments
    // are still set below.
    if (!lookup->isImageSupplied()) {
        setEnabled(false);
    }
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
    function->setArg(2, lookup);
    function->setArg<int>(3, static_cast<int>(lookup->getCurrentFormat().width()));
}

void RawFixedPatternNoise::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("RAW");
    out = addOutputPin("RAW");
    // The five rows are the ones the kernel reads by number.
    data = addImageParam("data", Format::packed2d(1, 5, DataType::RGBA32_FLOAT));
    referenceMax = addParam<float>("referenceMax", 1.0f);
    function = builder.addFunction("fixedPatternNoise");
    function->addSource("OpenCl", FixedPatternNoiseSource);
}

void RawFixedPatternNoise::bindArguments()
{
    if (!data->isImageSupplied()) {
        setEnabled(false);
    }
    function->setArg(0, in.getPin());
    function->setArg(1, out.getRefVariant().getPin());
    function->setArg(2, data);
    // Passed as a reciprocal so that the kernel multiplies: with 4, a stored border of 2 becomes
    // 0.5. The parameter must not be zero.
    function->setArg<float>(3, 1.0f / referenceMax->get());
}

PixelAlgorithm::PixelAlgorithm(PixelFunction spec)
    : spec(std::move(spec))
{
}

// The default is reported as enabled even for functions that cannot be switched.
bool PixelAlgorithm::canBeDisabled(bool& enabledByDefault) const
{
    enabledByDefault = true;
    return spec.switchable;
}

void PixelAlgorithm::declareFunctions(KernelBuilder& builder)
{
    in = addInputPin("RGB");
    out = addOutputPin("RGB");
    // The order of the list is kept, as bindArguments relies on it.
    for (const auto& param : spec.params) {
        params.push_back(addParam<float>(param.first, param.second));
    }
    function = builder.addFunction(spec.name);
    function->addSource("OpenCl", spec.source);
}

// A running index absorbs the optional size argument: pixelAspect gets input 0, size 1, output 2,
// while pixelClamp gets input 0, output 1, low 2, high 3.
void PixelAlgorithm::bindArguments()
{
    uint32_t index = 0;
    function->setArg(index++, in.getPin());
    if (spec.measuresInput) {
        function->setArg(index++, in.getDimVariant().getPin());
    }
    function->setArg(index++, out.getRefVariant().getPin());
    for (const auto& param : params) {
        function->setArg(index++, param);
    }
    // The input format is not known until the algorithm is configured, so it is passed on to the
    // output after that.
    if (!isUnconfigured()) {
        formats.setOutputFormat("RGB", formats.getInputFormat("RGB"));
    }
}

const std::vector<PixelFunction>& pixelFunctions()
{
    // Built on the first call and kept, so references to it stay valid. Parameters must be listed
    // in the order of the kernel's signature.
    static const std::vector<PixelFunction> table = {
        {"pixelGain",
         {{"gain", 1.25f}, {"offset", -0.0625f}},
         false,
         false,
         "void pixelGain(float4 input, float4* output, float gain, float offset)\n"
         "{\n    *output = input * gain + offset;\n}\n"},
        {"pixelMix",
         {{"amount", 0.25f}},
         false,
         false,
         "void pixelMix(float4 input, float4* output, float amount)\n"
         "{\n    *output = mix(input, input.zyxw, amount);\n}\n"},
        {"pixelCurve",
         {{"knee", 0.5f}},
         false,
         false,
         "void pixelCurve(float4 input, float4* output, float knee)\n"
         "{\n    *output = input * (1.0f + knee) / (fabs(input) + knee);\n}\n"},
        {"pixelInvert",
         {},
         false,
         true,
         "void pixelInvert(float4 input, float4* output)\n"
         "{\n    *output = (float4)(1.0f) - input;\n}\n"},
        {"pixelAspect",
         {},
         true,
         false,
         "void pixelAspect(float4 input, int2 size, float4* output)\n"
         "{\n    *output = input * ((float)size.y / (float)size.x);\n}\n"},
        {"pixelClamp",
         {{"low", 0.0625f}, {"high", 0.875f}},
         false,
         false,
         "void pixelClamp(float4 input, float4* output, float low, float high)\n"
         "{\n    *output = clamp(input, low, high);\n}\n"},
    };
    return table;
}

// Links each stage to the one before it by instance name, so names must be set and distinct. With
// no stages, "Input" is connected straight to "Output".
void chainStages(IxaIsp::Pipe& pipe, const std::vector<std::shared_ptr<IxaIsp::Algorithm>>& stages)
{
    pipe.addSource("Input");
    std::string previous = "Input";
    for (const auto& stage : stages) {
        pipe.addAlgorithm(stage, stage->getInstanceName());
        pipe.connect(previous, stage->getInstanceName());
        previous = stage->getInstanceName();
    }
    pipe.addSink("Output");
    pipe.connect(previous, "Output");
}

} // namespace IxaIspTest
