/*
 * Checks that three descriptions of the kernels' arguments agree: the table written out in
 * contract(), what the built program reports about itself, and the sizes the wrappers bind.
 * ArgumentInfo builds the program once more with argument information and measures the record
 * types on the device, and declaredArguments reads a kernel's arguments from that build. To watch
 * the wrappers, a test points the recorder of the shared Kernels at a local vector, makes its
 * calls and sets the recorder back to null before it examines the launches. The remaining tests
 * use the same recording for the rounding of global sizes and for calls that must raise before
 * anything is launched.
 */
#include "BandPyramid.h"
#include "DepthCreator.h"
#include "FastBlur.h"
#include "FisheyeFlowEstimator.h"
#include "FlowCreator.h"
#include "FlowEstimator.h"
#include "FlowFilter.h"
#include "FlowFilterBackground.h"
#include "FlowUpscaler.h"
#include "GaussianBlur.h"
#include "KernelTestSupport.h"
#include "PanoramaWriter.h"
#include "SeamConvergence.h"
#include "SphericalStereoPanorama.h"
#include "StitcherException.h"

#include "MessageCapture.h"

#include <QString>
#include <functional>
#include <map>
#include <string>

// The argument contract of every written kernel, in the wrappers' terms: mem is a memory
// object, i32/f32 a 4-byte scalar, v8 an 8-byte value (two floats or ints), q a 16-byte record
// of four floats, lens the 64-byte lens record, r48 the 48-byte pixel range.
namespace {

// Returns the expected argument kinds by kernel name, in the order of the kernel's parameters.
// Besides the kinds named above, r32 stands for a 32-byte value. A new written kernel needs a row
// here, except for the format conversions, which get theirs from the kernel table.
const std::map<std::string, std::vector<std::string>>& contract()
{
    // Lists shared by kernels with the same signature, such as a projection and its Lambert
    // counterpart, so that such rows cannot drift apart.
    static const std::vector<std::string> projection = {"mem", "mem", "lens", "v8", "v8", "q", "r48", "i32", "i32"};
    static const std::vector<std::string> crop = {"mem", "mem", "lens", "v8", "v8", "r48", "q"};
    static const std::vector<std::string> plain = {"mem", "mem", "v8", "q", "f32", "f32", "r48", "i32", "i32"};
    static const std::vector<std::string> partial = {"mem", "mem", "lens", "v8", "q", "i32", "i32"};
    static const std::vector<std::string> copy = {"mem", "mem", "f32", "i32", "i32", "i32", "i32"};
    static const std::vector<std::string> two = {"mem", "mem"};
    static const std::vector<std::string> ten(10, "mem");
    // The list is taken by value, so ten itself stays at ten entries and the result has eleven.
    const auto withScalar = [](std::vector<std::string> kinds, const char* scalar) {
        kinds.push_back(scalar);
        return kinds;
    };
    // Not const, because the loop below still adds the conversion kernels.
    static std::map<std::string, std::vector<std::string>> table = {
        {"rotatedSphericalImage", projection},
        {"rotatedSphericalLambertImage", projection},
        {"rotatedSphericalImageCrop", crop},
        {"rotatedSphericalLambertImageCrop", crop},
        {"rotatedSphericalImageNoDistortion", plain},
        {"rotatedSphericalLambertImageNoDistortion", plain},
        {"rotatedSphericalToSphericalImage", {"mem", "mem", "mem", "mem", "mem", "r48"}},
        {"rotatedSphericalPositions", {"mem", "mem", "mem", "i32", "i32", "i32", "i32", "q"}},
        {"rotatedSphericalToSphericalBuffer", {"mem", "i32", "i32", "mem", "mem", "mem", "r48"}},
        {"rotatedPartialSphericalImage", partial},
        {"rotatedPartialSphericalLambertImage", partial},
        {"buildRotatedFisheyeWarp", {"mem", "lens", "q"}},
        {"clearBuffer", {"mem", "i32"}},
        {"checkerFill", {"mem"}},
        {"clearImage", {"mem", "f32", "v8"}},
        {"clearImageArray", {"mem", "i32", "i32", "f32"}},
        {"cropImage", copy},
        {"copyPixels", copy},
        {"copyPixelsBackSeam", copy},
        {"copyImageNearest", copy},
        {"copyImageLinear", copy},
        {"copyImageBicubic", copy},
        {"copyImageLinearBlur", copy},
        {"copyImageLensCorrection", {"mem", "mem", "i32", "q"}},
        {"buildGaussianKernel", {"f32", "f32", "mem"}},
        {"gaussianDirectionalBlur", {"mem", "f32", "i32", "i32", "i32", "mem"}},
        {"gaussianMaskedDirectionalBlur", {"mem", "mem", "f32", "f32", "mem"}},
        {"convolutionFilter", {"mem", "mem", "mem", "i32"}},
        {"averageFilterImageHorizontal", {"mem", "mem", "i32"}},
        {"averageFilterImageVertical", {"mem", "mem", "i32"}},
        {"boxDownScale", {"mem", "mem", "i32", "i32"}},
        {"combineChannels", {"mem", "mem", "mem"}},
        {"combineImagesTopBottom", {"mem", "mem", "mem"}},
        {"combineImagesSideBySide", {"mem", "mem", "mem"}},
        {"inverseGammaCorrection", two},
        {"convertPartialImageFLOATtoFLOAT", {"mem", "mem", "i32", "i32", "i32", "i32", "i32", "i32"}},
        {"fastBlur", {"mem", "mem", "mem", "mem", "mem", "mem", "f32", "f32", "f32", "f32", "f32", "f32", "mem"}},
        {"jointBilateralFilter", {"mem", "mem", "mem", "mem", "mem", "i32", "i32", "i32", "f32"}},
        {"rotatedFisheyeImage", {"mem", "mem", "lens", "q"}},
        {"maskImage", {"mem", "mem", "mem"}},
        {"maskImageCL_Rmask", {"mem", "mem", "mem"}},
        {"rgb2gray", {"mem", "mem", "f32"}},
        {"rgb2lab", two},
        {"computeBilateralFilter", {"mem", "mem", "mem", "f32", "f32", "f32", "f32", "i32", "i32"}},
        {"remap", {"mem", "mem", "mem", "mem", "mem"}},
        {"remapAccurate", {"mem", "mem", "mem"}},
        {"verifyRemap", {"mem", "mem", "mem", "mem"}},
        {"computeTransform", {"mem", "mem", "mem", "i32", "i32", "mem", "mem", "mem"}},
        {"finalizeTransformedWarps", {"mem", "mem", "mem", "mem", "mem", "mem", "mem", "mem", "mem"}},
        {"solveEquation_initC0", {"mem", "mem", "mem", "mem", "mem", "i32", "i32"}},
        {"solveEquation_initC0_S", {"mem", "mem", "mem", "mem", "mem", "i32", "i32"}},
        {"solveEquation_initSCC", {"mem", "mem", "mem", "mem", "f32", "f32", "i32", "i32", "mem", "mem", "mem", "mem"}},
        {"solveEquation_initMatrices1", {"mem", "mem", "mem", "f32", "mem"}},
        {"iteration_applyLinearOperator2", {"f32", "mem", "i32", "i32", "mem", "mem", "i32", "i32"}},
        {"iteration_applyLinearOperator2_S", {"f32", "mem", "i32", "i32", "mem", "mem", "i32", "i32", "mem"}},
        {"iteration_applyAdjointLinearOperator2",
         {"f32", "mem", "mem", "i32", "i32", "i32", "i32", "v8", "f32", "i32", "i32", "mem", "mem", "mem", "i32", "i32",
          "mem"}},
        {"medianBlur", two},
        {"imageconvert2float", two},
        {"floatconvert2image", two},
        {"refineFisheyeFlowDirection", {"mem", "f32", "f32", "f32", "f32", "v8", "f32", "q", "mem", "lens"}},
        {"flowFilter", {"mem", "mem", "mem", "mem"}},
        {"medianFlowFilter", ten},
        {"averageFlowFilter", ten},
        {"temporalFlowFilter", {"mem", "mem", "mem", "mem", "mem", "q", "f32", "mem"}},
        {"changeFilter", withScalar(ten, "f32")},
        {"motionFilter", withScalar(ten, "i32")},
        {"changeAreaMask", {"mem", "mem", "mem", "mem"}},
        {"imageChangeDetect", {"mem", "mem", "mem", "mem", "i32"}},
        {"backgroundChangeFilter", {"mem", "mem", "mem", "f32"}},
        {"updateBackground", std::vector<std::string>(7, "mem")},
        {"fuseBackground", std::vector<std::string>(6, "mem")},
        {"medianBlur3x3", two},
        {"seamAreaFisheyeMask", {"q", "q", "f32", "mem"}},
        {"verifyFlow", {"mem", "mem", "mem", "i32"}},
        {"inpaint", {"mem", "mem", "mem"}},
        {"refineFlowInpaint", {"mem", "mem", "mem", "mem"}},
        {"refineFlowDepth", {"mem", "mem", "mem", "i32", "i32", "i32", "mem"}},
        {"remapShifts", {"mem", "mem", "i32", "i32", "mem"}},
        {"computeTransforms", {"mem", "i32", "i32", "mem"}},
        {"computeMapping", {"mem", "mem", "i32", "i32", "mem"}},
        {"combineTransforms", {"mem", "mem", "mem", "mem", "mem"}},
        {"computeSphericalToFisheyeLUT", {"mem", "lens", "v8", "v8", "v8", "q", "f32", "f32", "q"}},
        {"computeSeamDistortion", {"mem", "mem", "i32", "i32", "mem"}},
        {"distortionFisheyeMask", {"q", "lens", "f32", "mem", "i32", "f32", "f32", "q", "mem"}},
        {"distortionInterpolateMask", {"q", "q", "lens", "f32", "mem", "i32", "f32", "f32", "q", "mem"}},
        {"distortedFisheye", {"mem", "mem", "f32", "f32", "mem"}},
        {"gradientBlend", {"mem", "mem", "r32", "mem"}},
        {"gradientBlendHorizontal", {"mem", "mem", "mem", "v8"}},
        {"twoBandBlending", {"mem", "mem", "mem", "mem", "mem", "v8", "v8", "v8", "i32", "i32", "i32", "i32"}},
        {"twoBandsTopBottom", {"mem", "mem", "mem", "mem", "mem", "v8", "v8", "v8", "i32", "i32", "i32", "r32", "i32"}},
        {"reSize", two},
        {"interpolateMask", {"mem", "mem", "f32", "i32"}},
        {"laplacian", {"mem", "mem", "mem"}},
        {"laplacianSum", {"mem", "mem", "mem"}},
        {"multiBandBlend", {"mem", "mem", "mem", "mem"}},
        {"reverseRotatedFisheyeImageArray", {"mem", "mem", "lens", "q", "i32", "q"}},
        {"flowToDepth", {"mem", "mem", "lens", "lens", "f32", "f32", "i32", "q", "q", "q", "mem"}},
        {"depthCorrelation", {"mem", "i32", "mem", "mem", "mem", "i32", "f32", "mem"}},
        {"depthCorrelationFilter", {"mem", "i32", "mem", "mem", "f32", "mem"}},
        {"linearToLog", two},
        {"logToLinear", two},
        {"fuseDepths", two},
        {"spatialFilterDepths", {"mem", "mem", "mem", "i32"}},
        {"updateOcclusionCache", {"mem", "i32", "mem", "mem", "mem", "mem", "f32", "mem", "mem"}},
        {"renderTwoLayerPanorama",
         {"mem", "mem", "mem", "mem", "mem", "mem", "mem", "i32", "mem", "mem", "mem", "mem"}},
        {"applyWarpImage", {"mem", "mem", "mem"}},
        {"applyFlow", {"mem", "mem", "mem", "mem", "v8"}},
        {"applyFlowReverse", {"mem", "mem", "mem"}},
        {"normalizeScatterImage", {"mem", "mem", "mem"}},
        {"compareImages", {"mem", "mem", "mem"}},
        {"warpedFisheyeImage", {"mem", "mem", "mem", "mem", "lens", "r48", "f32", "f32", "v8", "v8", "v8", "q", "i32"}},
        {"warpedPartialSphericalImage",
         {"mem", "mem", "mem", "mem", "lens", "i32", "i32", "v8", "v8", "v8", "q", "i32"}},
        {"interpolatedFisheyeImage", {"mem", "mem", "mem", "mem", "mem", "f32", "f32", "f32", "f32", "f32"}},
        {"interpolationLefteyeFisheyeMask", {"q", "q", "f32", "mem"}},
        {"interpolationRighteyeFisheyeMask", {"q", "q", "f32", "mem"}},
        {"interpolationFisheyeMask", {"q", "f32", "mem"}},
        {"interpolationSphericalMask", {"q", "mem"}},
        {"edgeFilter", two},
        {"maskImageWithInterpolationMask", {"mem", "mem", "mem"}},
        {"overlayImage", {"mem", "mem", "r32", "v8", "v8", "mem"}},
    };
    // This loop runs on every call, but from the second call on it only assigns the same two kinds
    // to rows that exist already.
    for (const Kernels::KernelRow& row : Kernels::kernelTable()) {
        // With the position 0, rfind can match only at the start of the name, which makes this a
        // prefix test.
        if (row.written && std::string(row.name).rfind("convertImageFormat", 0) == 0) {
            table[row.name] = two;
        }
    }
    return table;
}

// Gives the bytes that clSetKernelArg expects for a kind. A memory object counts as its handle,
// not its contents. A misspelt kind makes at() throw, so it cannot pass as a size of 0.
size_t kindSize(const std::string& kind)
{
    static const std::map<std::string, size_t> sizes = {
        {"mem", sizeof(cl_mem)}, {"i32", 4}, {"f32", 4}, {"v8", 8}, {"q", 16}, {"lens", 64}, {"r48", 48}, {"r32", 32}};
    return sizes.at(kind);
}

// The program again, with argument information, and the record sizes as the compiler sees them.
class ArgumentInfo
{
public:
    // Builds on the first call and keeps the outcome for the process, failures included. Callers
    // check error before they trust the other members.
    static ArgumentInfo& instance()
    {
        static ArgumentInfo info;
        return info;
    }

    // The whole kernel program, built a second time so that its arguments can be queried. It stays
    // null when there is no kernel set.
    cl_program program = nullptr;
    // Size in bytes of each record type as the device's compiler lays it out, under the type name
    // that the argument query reports.
    std::map<std::string, size_t> recordSizes;
    std::string error;

private:
    ArgumentInfo()
    {
        Kernels* k = SharedKernels::get();
        // Without a kernel set there is no context to build in, so the constructor leaves only the
        // message behind.
        if (k == nullptr) {
            error = "no kernel set";
            return;
        }
        cl_device_id device = ClTestDevice::instance().id();
        // These strings belong to the caller. They are needed twice, for the full program and for
        // the probe, and are freed after both have their copy.
        std::vector<char*> sources = Kernels::kernelSources(nullptr);
        cl_int status = CL_SUCCESS;
        // The null in place of the lengths tells OpenCL that every piece ends with a zero byte.
        program = clCreateProgramWithSource(k->context, static_cast<cl_uint>(sources.size()),
                                            const_cast<const char**>(sources.data()), nullptr, &status);
        // Without this option clGetKernelArgInfo may answer that the information is not available.
        // The rest of the options are those of Kernels::buildOptions().
        const std::string options = std::string(Kernels::buildOptions()) + " -cl-kernel-arg-info";
        status |= clBuildProgram(program, 1, &device, options.c_str(), nullptr, nullptr);
        // The lens model head alone with a probe that reports the records' sizes.
        std::string probe = sources[0];
        // Host and device compilers may pad a struct differently, so the sizes are taken with
        // sizeof inside a kernel. The probe follows the first source because the records have to
        // be declared before it, and the leading line break keeps it off that source's last line.
        probe += "\n__kernel void ixaProbe(__global int* out) { out[0] = sizeof(LensDescriptor); out[1] = "
                 "sizeof(PixelRange); out[2] = sizeof(RotationQuaternion); }\n";
        // OpenCL copied the sources when the program was created and probe holds its own copy of
        // the first, so nothing refers to these strings any longer.
        for (char* text : sources) {
            free(text);
        }
        const char* text = probe.c_str();
        cl_program probeProgram = clCreateProgramWithSource(k->context, 1, &text, nullptr, &status);
        status |= clBuildProgram(probeProgram, 1, &device, "", nullptr, nullptr);
        cl_kernel probeKernel = clCreateKernel(probeProgram, "ixaProbe", &status);
        // Room for three ints, one for each sizeof the probe writes.
        cl_mem out = clCreateBuffer(k->context, CL_MEM_READ_WRITE, 3 * sizeof(cl_int), nullptr, &status);
        status |= clSetKernelArg(probeKernel, 0, sizeof(out), &out);
        const size_t one = 1;
        // A single work item is enough. The launch goes straight to OpenCL and not through a
        // wrapper, so a recorder cannot swallow it.
        status |= clEnqueueNDRangeKernel(k->hostQueue, probeKernel, 1, nullptr, &one, nullptr, 0, nullptr, nullptr);
        cl_int sizes[3] = {0, 0, 0};
        // The read blocks, so sizes holds the probe's answers before the map is filled from it.
        status |= clEnqueueReadBuffer(k->hostQueue, out, CL_TRUE, 0, sizeof(sizes), sizes, 0, nullptr, nullptr);
        // The order repeats that of out[0] to out[2] in the probe; swapping two entries on one
        // side alone would give the types each other's sizes.
        recordSizes = {{"LensDescriptor", static_cast<size_t>(sizes[0])},
                       {"PixelRange", static_cast<size_t>(sizes[1])},
                       {"RotationQuaternion", static_cast<size_t>(sizes[2])}};
        // Only the probe's objects are released here; program stays for the queries of the tests.
        clReleaseMemObject(out);
        clReleaseKernel(probeKernel);
        clReleaseProgram(probeProgram);
        if (status != CL_SUCCESS) {
            error = "building the argument-info program or the probe failed: " + std::to_string(status);
        }
    }
};

// One parameter of a kernel as the built program reports it.
struct DeclaredArgument
{
    // Global for memory objects; the first contract test requires that scalars and records report
    // something else.
    cl_kernel_arg_address_qualifier address;
    // The type name without a leading "struct ", so that it can be looked up among the record
    // sizes. It also appears in the failure messages.
    std::string type;
    // Bytes to bind for this argument, or 0 if the type name is not known here. No kind has the
    // size 0, so an unknown type fails the comparison.
    size_t size;
};

// Creates the kernel, asks it for each argument's address space and type name, and derives the
// size from the name. If the kernel cannot be created, it sets *problem and returns an empty list;
// otherwise *problem is left as it was, so callers pass an empty string.
std::vector<DeclaredArgument> declaredArguments(cl_program program, const char* name, std::string* problem)
{
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program, name, &status);
    if (status != CL_SUCCESS) {
        *problem = "not in the program";
        return {};
    }
    cl_uint count = 0;
    // The count comes from the program and not from the contract, so that an added or a dropped
    // parameter shows up as a different length.
    clGetKernelInfo(kernel, CL_KERNEL_NUM_ARGS, sizeof(count), &count, nullptr);
    std::vector<DeclaredArgument> arguments;
    for (cl_uint i = 0; i < count; ++i) {
        // The empty braces set size to 0, which is what marks a type that none of the branches
        // below recognises.
        DeclaredArgument a{};
        clGetKernelArgInfo(kernel, i, CL_KERNEL_ARG_ADDRESS_QUALIFIER, sizeof(a.address), &a.address, nullptr);
        char type[256] = {};
        // The last byte of the zeroed buffer is never offered, so the name is always terminated.
        clGetKernelArgInfo(kernel, i, CL_KERNEL_ARG_TYPE_NAME, sizeof(type) - 1, type, nullptr);
        a.type = type;
        // The name may be reported with the keyword in front. Dropping its 7 characters turns
        // "struct PixelRange" into "PixelRange", the key used in recordSizes.
        if (a.type.rfind("struct ", 0) == 0) {
            a.type = a.type.substr(7);
        }
        // Types without a star in their name. Images are listed with the size of a handle, because
        // they are bound as a cl_mem although they do not look like pointers.
        static const std::map<std::string, size_t> scalars = {{"int", 4},
                                                              {"uint", 4},
                                                              {"float", 4},
                                                              {"int2", 8},
                                                              {"float2", 8},
                                                              {"float4", 16},
                                                              {"float8", 32},
                                                              {"image2d_t", sizeof(cl_mem)},
                                                              {"image2d_array_t", sizeof(cl_mem)}};
        const auto& records = ArgumentInfo::instance().recordSizes;
        // A pointer to global memory is bound as a handle whatever it points to: float4* counts as
        // sizeof(cl_mem), not as the 16 bytes of a float4.
        if (!a.type.empty() && a.type.back() == '*') {
            a.size = sizeof(cl_mem);
        } else if (scalars.count(a.type) != 0) {
            a.size = scalars.at(a.type);
        } else if (records.count(a.type) != 0) {
            // A record passed by value, with the size the probe measured on the device.
            a.size = records.at(a.type);
        }
        arguments.push_back(a);
    }
    clReleaseKernel(kernel);
    return arguments;
}

// Finds the table row whose member of k holds this handle. Null is ruled out, since it would match
// any row whose kernel is not set. "?" tells the caller that the handle is in no row.
std::string nameOf(const Kernels& k, cl_kernel handle)
{
    for (const Kernels::KernelRow& row : Kernels::kernelTable()) {
        if (k.*row.handle == handle && handle != nullptr) {
            return row.name;
        }
    }
    return "?";
}

} // namespace

// Compares the program with the contract in number, size and address space of the arguments, for
// each kernel the table marks as written.
TEST(KernelContract, EveryWrittenKernelTakesTheTablesArguments)
{
    IXA_REQUIRE_KERNELS();
    ArgumentInfo& info = ArgumentInfo::instance();
    ASSERT_TRUE(info.error.empty()) << info.error;
    // The host passes these records as raw bytes, so both compilers must agree on their size. A
    // member added on one side only is caught here.
    EXPECT_EQ(info.recordSizes.at("LensDescriptor"), sizeof(LensDescriptor));
    EXPECT_EQ(info.recordSizes.at("PixelRange"), sizeof(PixelRange));
    EXPECT_EQ(info.recordSizes.at("RotationQuaternion"), sizeof(RotationQuaternion));
    int checked = 0;
    for (const Kernels::KernelRow& row : Kernels::kernelTable()) {
        // Rows that are not marked as written are left out and do not count towards the total
        // below.
        if (!row.written) {
            continue;
        }
        // Adds the kernel's name to every failure in this round of the loop; the messages
        // themselves carry only the argument's index and type.
        SCOPED_TRACE(row.name);
        // Stops the test with a readable message; otherwise at() on the next line would throw for
        // a kernel that has no row.
        ASSERT_EQ(contract().count(row.name), 1u) << "no contract row";
        const std::vector<std::string>& kinds = contract().at(row.name);
        std::string problem;
        const std::vector<DeclaredArgument> declared = declaredArguments(info.program, row.name, &problem);
        ASSERT_TRUE(problem.empty()) << problem;
        // Has to be an ASSERT, because the loop below indexes both lists with the same i.
        ASSERT_EQ(declared.size(), kinds.size());
        for (size_t i = 0; i < kinds.size(); ++i) {
            EXPECT_EQ(declared[i].size, kindSize(kinds[i])) << "argument " << i << " " << declared[i].type;
            const bool memory = kinds[i] == "mem";
            // Compares two truth values, so it works in both directions: a mem must be in global
            // memory, images included, and a scalar or record must not be.
            EXPECT_EQ(declared[i].address == CL_KERNEL_ARG_ADDRESS_GLOBAL, memory)
                << "argument " << i << " " << declared[i].type;
        }
        ++checked;
    }
    // The fixed total guards against a loop that skips rows unnoticed, for instance when a kernel
    // loses its written mark. It has to be changed whenever a written kernel is added or removed.
    EXPECT_EQ(checked, 136);
}

// Each wrapper, recorded instead of enqueued, against the program's declared arguments.
TEST(KernelContract, EveryWrapperBindsWhatItsKernelsDeclare)
{
    IXA_REQUIRE_KERNELS();
    ArgumentInfo& info = ArgumentInfo::instance();
    ASSERT_TRUE(info.error.empty()) << info.error;
    Kernels& k = *SharedKernels::get();
    // Two real images, as some wrappers look at the images they are given: boxDownScale derives
    // its factors from both sizes, here 8 / 4 = 2.
    TestImage small(k, 8, 8, {CL_RGBA, CL_FLOAT});
    TestImage smaller(k, 4, 4, {CL_RGBA, CL_FLOAT});
    // The same handle serves for nearly every memory argument, even where a kernel wants a buffer.
    // That works only because the launches are recorded and no kernel runs.
    cl_mem m = small.mem;
    const size_t g[2] = {8, 8};
    // Zeroed records and vectors will do, since this test compares the sizes of the arguments and
    // not their values.
    const LensDescriptor lens{};
    const PixelRange range{};
    const cl_float2 v = {{0, 0}};
    const cl_float4 q = {{0, 0, 0, 0}};

    std::vector<KernelLaunch> launches;
    // From here on the wrappers append to launches. The pointer refers to a local vector, so it
    // must be cleared before the vector goes out of scope.
    k.recorder = &launches;
    // Projection 0 picks the plain kernel and 1 its Lambert counterpart. Both are needed, because
    // the loop at the end asks for a launch of every written kernel.
    for (int projection = 0; projection < 2; ++projection) {
        k.rotatedSphericalImage(g, m, m, lens, v, v, 0, 0, 0, range, projection, 0);
        k.rotatedSphericalImageCrop(g, m, m, lens, v, v, 0, 0, 0, range, projection, 0);
        k.rotatedSphericalImageNoDistortion(g, m, m, v, 0, 0, 0, 1, 1, range, projection, 0);
        k.rotatedPartialSphericalImage(g, m, m, lens, v, 0, 0, 0, 8, 8, projection, 0);
    }
    k.rotatedSphericalToSphericalImage(g, m, m, 0, 0, 0, range, 0);
    // A half-float eye on a CPU device is read from a copy by a kernel of its own.
    TestImage half(k, 8, 8, {CL_RGBA, CL_HALF_FLOAT});
    // The source's format decides which kernel is used, so the float image m could not take the
    // place of half here.
    k.rotatedSphericalToSphericalImage(g, half.mem, m, 0, 0, 0, range, 0);
    k.buildRotatedFisheyeWarp(g, m, lens, 0, 0, 0, 0);
    k.clearBuffer(g, m, 2, 0, 0);
    k.checkerFill(g, m, 0);
    k.clearImage(g, m, 0, 0, 0, 0);
    // Wrappers that live in other classes get k as their first argument, which is how their
    // launches reach the same recorder.
    DepthCreator::clearImageArray(k, g, m, 8, 2, 0, 0);
    k.cropImage(g, m, m, 1, 0, 0, 0, 0, 0);
    k.copyPixels(g, m, m, 1, 0, 0, 0, 0, 0);
    k.copyPixelsBackSeam(g, m, m, 1, 0, 0, 0, 0, 0);
    // One wrapper serves these four kernels, whose argument lists are equal, so each handle is
    // passed in turn.
    for (cl_kernel kernel :
         {k.copyImageNearestKernel, k.copyImageLinearKernel, k.copyImageBicubicKernel, k.copyImageLinearBlurKernel}) {
        k.copyImage(kernel, g, m, m, 1, 0, 0, 0, 0, 0);
    }
    k.copyImageLensCorrection(g, m, m, 4, q, 0);
    // Takes no global size from the caller; the rounding test further down expects 1 x 1 for it.
    GaussianBlur::buildGaussianKernel(k, 2, 1, m, 0);
    k.gaussianDirectionalBlur(g, m, 1, 1, 0, 2, m, 0);
    GaussianBlur::gaussianMaskedDirectionalBlur(k, g, m, m, 0.1f, 0, m, 0);
    GaussianBlur::convolutionFilter(k, g, m, m, m, 0);
    k.averageFilterImageHorizontal(g, m, m, 1, 0);
    k.averageFilterImageVertical(g, m, m, 1, 0);
    // The target must be a smaller image whose size divides the source's, or the wrapper raises
    // "Not divisible".
    k.boxDownScale(g, small.mem, smaller.mem, 0);
    k.combineChannels(g, m, m, m, 0);
    PanoramaWriter::combineImagesTopBottom(k, g, m, m, m, 0);
    PanoramaWriter::combineImagesSideBySide(k, g, m, m, m, 0);
    k.inverseGammaCorrection(g, m, m, 0);
    FastBlur::fastBlur(k, g, m, m, m, m, m, m, 1, 0, 0, 0, 0, 0, m, 0);
    FlowUpscaler::jointBilateralFilter(k, g, m, m, m, m, m, 1, 1, 10, 50.0f, 0);
    FlowCreator::rotatedFisheyeImage(k, g, m, m, lens, 0, 0, 0, 0);
    k.maskImage(g, m, m, m, 0);
    // This overload takes the kernel's handle, so that masks with the same three arguments share
    // one wrapper.
    k.maskImage(k.maskImageCL_RmaskKernel, g, m, m, m, 0);
    k.rgb2gray(g, m, m, 255.0f, 0);
    FlowEstimator::rgb2lab(k, g, m, m, 0);
    FlowEstimator::computeBilateralFilter(k, g, m, m, m, 3, 3, 0, 1, 3, 3, 0);
    FlowEstimator::remap(k, g, m, m, m, m, m, 0);
    FlowEstimator::remapAccurate(k, g, m, m, m, 0);
    FlowEstimator::verifyRemap(k, g, m, m, m, m, 0);
    FlowEstimator::computeTransform(k, g, m, m, m, 3, 3, m, m, m, 0);
    k.finalizeTransformedWarps(g, m, m, m, m, m, m, m, m, m, 0);
    k.solveEquation_initC0(g, m, m, m, m, m, 7, 7, 0);
    k.solveEquation_initC0_S(g, m, m, m, m, m, 7, 7, 0);
    FlowEstimator::solveEquation_initSCC(k, g, m, m, m, m, 49, 5, 7, 7, m, m, m, m, 0);
    FlowEstimator::solveEquation_initMatrices1(k, g, m, m, m, 0.04f, m, 0);
    k.applyLinearOperator(g, 24.5f, m, 7, 7, m, m, 0);
    k.applyLinearOperator_S(g, 24.5f, m, 7, 7, m, m, m, 0);
    // The call passes 16 values besides g and the final 0, while the kernel declares 17 arguments,
    // one of them an 8-byte pair. The wrapper therefore packs and adds arguments itself, which is
    // where its sizes could go astray.
    k.applyAdjointLinearOperator(g, 0.04f, m, m, 0, 1, 0, 0, 1, 1, 8, 3, 3, m, m, m, m, 0);
    k.medianBlur(g, m, m, 0);
    k.imageconvert2float(g, m, m, 0);
    k.floatconvert2image(g, m, m, 0);
    const float direction[3] = {1, 0, 0};
    FisheyeFlowEstimator::refineFisheyeFlowDirection(k, g, lens, m, 0, 0, 0, 0, 1, 1, 2, direction, m, 0);
    FlowFilter::flowFilter(k, g, m, m, m, m, 0);
    FlowFilter::medianFlowFilter(k, g, m, m, m, m, m, m, m, m, m, m, 0);
    FlowFilter::averageFlowFilter(k, g, m, m, m, m, m, m, m, m, m, m, 0);
    FlowFilter::temporalFlowFilter(k, g, m, m, m, m, m, q, 1.6f, m, 0);
    FlowFilter::changeFilter(k, g, m, m, m, m, m, m, m, m, m, m, 0.04f, 0);
    k.motionFilter(g, m, m, m, m, m, m, m, m, m, m, 10, 0);
    FlowFilter::changeAreaMask(k, g, m, m, m, m, 0);
    // The kernel has four memory arguments and the call hands over three. The window is host
    // memory, so the wrapper has to provide the fourth object.
    int window[4] = {};
    k.imageChangeDetect(g, m, m, m, 10, window, 0);
    FlowFilterBackground::backgroundChangeFilter(k, g, m, m, m, 0.04f, 0);
    FlowFilterBackground::updateBackground(k, g, m, m, m, m, m, m, m, 0);
    FlowFilterBackground::fuseBackground(k, g, m, m, m, m, m, m, 0);
    k.medianBlur3x3(g, m, m, 0);
    k.seamAreaFisheyeMask(g, q, q, 1.6f, m, 0);
    k.verifyFlow(g, m, m, m, 50, 0);
    k.inpaint(g, m, m, m, 0);
    k.refineFlowInpaint(g, m, m, m, m, 0);
    k.refineFlowDepth(g, m, m, m, 2, 10, 2, m, 0);
    k.remapShifts(g, m, m, 1, 1, m, 0);
    k.computeTransforms(g, m, 8, 8, m, 0);
    k.computeMapping(g, m, m, 8, 8, m, 0);
    k.combineTransforms(g, m, m, m, m, m, 0);
    // Fills the 32-byte argument, kind r32, of the blend and overlay kernels.
    const Record32 ramp{};
    // An 8-byte argument, kind v8, for wrappers that do not take a cl_float2 or cl_int2 directly.
    const Any8 zero{};
    const cl_int2 at = {{0, 0}};
    SphericalStereoPanorama::gradientBlend(k, g, m, m, ramp, m, 0);
    SphericalStereoPanorama::gradientBlendHorizontal(k, g, m, m, m, v, 0);
    SphericalStereoPanorama::twoBandBlending(k, g, m, m, m, m, m, zero, zero, at, 8, 4, 8, 0, 0);
    SphericalStereoPanorama::twoBandsTopBottom(k, g, m, m, m, m, m, zero, zero, at, 8, 4, 8, ramp, 8, 0);
    BandPyramid::reSize(k, g, m, m, 0);
    BandPyramid::interpolateMask(k, g, m, m, 0.1f, 1, 0);
    BandPyramid::laplacian(k, g, m, m, m, 0);
    BandPyramid::laplacianSum(k, g, m, m, m, 0);
    BandPyramid::multiBandBlend(k, g, m, m, m, m, 0);
    // Uses the same prefix test as contract(), so a conversion added to the table is covered on
    // both sides without a change in this file.
    for (const Kernels::KernelRow& row : Kernels::kernelTable()) {
        if (row.written && std::string(row.name).rfind("convertImageFormat", 0) == 0) {
            k.convertImage(k.*row.handle, g, m, m, 0);
        }
    }
    k.convertPartialImage(k.convertPartialImageFLOATtoFLOATKernel, g, m, m, 0, 0, 0, 0, 8, 8, 0);
    Any8 origin{};
    // Sets the 8 bytes through the floats member; only their size is compared.
    origin.floats = v;
    SeamConvergence::computeSphericalToFisheyeLUT(k, g, m, lens, v, v, origin, 0, 0, 0, 4, 4, 0, 0, 0, 0, 0);
    SeamConvergence::computeSeamDistortion(k, g, m, m, 1, 2, m, 0);
    SeamConvergence::distortionFisheyeMask(k, g, q, lens, 1, m, 0, 4, 4, 0, 0, 0, m, 0);
    SeamConvergence::distortionInterpolateMask(k, g, q, q, lens, 1, m, 8, 4, 4, 0, 0, 0, m, 0);
    SeamConvergence::distortedFisheye(k, g, m, m, 4, 4, m, 0);
    DepthCreator::reverseRotatedFisheyeImageArray(k, g, m, m, 0, lens, q, 0, 0, 0, 0);
    DepthCreator::flowToDepth(k, g, m, m, lens, lens, 1, 100, 0, q, q, q, m, 0);
    DepthCreator::depthCorrelation(k, g, m, 0, m, m, m, 4, 0.5f, m, 0);
    DepthCreator::depthCorrelationFilter(k, g, m, 0, m, m, 0.5f, m, 0);
    DepthCreator::linearToLog(k, g, m, m, 0);
    DepthCreator::logToLinear(k, g, m, m, 0);
    DepthCreator::fuseDepths(k, g, m, m, 0);
    DepthCreator::spatialFilterDepths(k, g, m, m, m, 2, 0);
    DepthCreator::updateOcclusionCache(k, g, m, 0, m, m, m, m, 0.5f, m, m, 0);
    DepthCreator::renderTwoLayerPanorama(k, g, m, m, m, m, m, m, m, 4, m, m, m, m, 0);
    k.applyWarpImage(g, m, m, m, 0);
    k.applyFlow(g, m, m, m, m, 1.0f, m, 1.0f, 0);
    k.applyFlowReverse(g, m, m, m, 0);
    k.compareImages(g, m, m, m, 0);
    SphericalStereoPanorama::warpedFisheyeImage(k, g, m, m, m, m, lens, range, 1.0f, 0.0f, zero, v, zero, 0, 0, 0, 0);
    k.warpedPartialSphericalImage(g, m, m, m, m, lens, 8, 8, zero, zero, zero, 0, 0, 0, 0);
    SphericalStereoPanorama::interpolatedFisheyeImage(k, g, m, m, m, m, m, 0.0f, 0.0f, 1.2f, 32.0f, 0.3f, 0);
    // The masks for the left and the right eye go through one wrapper and differ only in the
    // handle.
    SphericalStereoPanorama::interpolationSingleFisheyeMask(k, k.interpolationLefteyeFisheyeMaskKernel, g, q, q, 1.6f,
                                                            m, 0);
    SphericalStereoPanorama::interpolationSingleFisheyeMask(k, k.interpolationRighteyeFisheyeMaskKernel, g, q, q, 1.6f,
                                                            m, 0);
    SphericalStereoPanorama::interpolationFisheyeMask(k, g, q, 1.6f, m, 0);
    k.interpolationSphericalMask(g, q, m, 0);
    SphericalStereoPanorama::edgeFilter(k, g, m, m, 0);
    k.maskImage(k.maskImageWithInterpolationMaskKernel, g, m, m, m, 0);
    SphericalStereoPanorama::overlay(k, k.overlayImageKernel, g, m, m, ramp, v, v, m, 0);
    // Ends the recording before the checks, so that no later use of the shared kernels writes into
    // this local vector.
    k.recorder = nullptr;

    // Counts launches per kernel, not per call above. rotatedSphericalPositions and
    // normalizeScatterImage, for example, have contract rows but no call under their own name.
    std::map<std::string, int> bound;
    for (const KernelLaunch& launch : launches) {
        const std::string name = nameOf(k, launch.kernel);
        SCOPED_TRACE(launch.label.toStdString() + " -> " + name);
        // A launch whose handle is in no table row cannot be compared with anything, so the test
        // stops here.
        ASSERT_NE(name, "?");
        std::string problem;
        const std::vector<DeclaredArgument> declared = declaredArguments(info.program, name.c_str(), &problem);
        // Also fails for a kernel that the program lacks, as its declared list is empty. It must
        // hold before the loop indexes both lists.
        ASSERT_EQ(launch.argumentSizes.size(), declared.size());
        for (size_t i = 0; i < declared.size(); ++i) {
            // clSetKernelArg rejects a size that differs from the declared one, so a mismatch here
            // would be an error in a real launch.
            EXPECT_EQ(launch.argumentSizes[i], declared[i].size) << "argument " << i;
        }
        ++bound[name];
    }
    for (const Kernels::KernelRow& row : Kernels::kernelTable()) {
        if (row.written) {
            // The opposite direction: a written kernel that nothing above launched fails too. The
            // lookup creates a count of 0 for a name that is absent.
            EXPECT_GE(bound[row.name], 1) << row.name << " has no wrapper that binds it";
        }
    }
}

// Records six launches with a known work-group multiple and compares their global sizes, and the
// image size passed to the kernel, with numbers worked out by hand.
TEST(KernelWrappers, GlobalSizesFollowTheirRoundingRules)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    TestImage image(k, 8, 8, {CL_RGBA, CL_FLOAT});
    // The device's own multiple would make the expected sizes depend on the machine, so it is
    // replaced by 32 for the calls. The kernel set is shared, which is why the old value is put
    // back right after them.
    const size_t saved = k.workGroupMultiple;
    k.workGroupMultiple = 32;
    std::vector<KernelLaunch> launches;
    k.recorder = &launches;
    // Neither side is a multiple of 32: 3960 / 32 = 123.75 rounds up to 124 * 32 = 3968, and 1980
    // / 32 = 61.875 to 62 * 32 = 1984.
    const size_t panorama[2] = {3960, 1980};
    // Already multiples of 32, so rounding must leave both as they are and not add another group.
    const size_t exact[2] = {64, 32};
    const size_t screen[2] = {640, 480};
    const LensDescriptor lens{};
    const PixelRange range{};
    const cl_float2 v = {{0, 0}};
    // The order of these six calls is the order of the rows in expected, which are matched by
    // index.
    k.rotatedSphericalImage(panorama, image.mem, image.mem, lens, v, v, 0, 0, 0, range, 0, 0);
    k.rotatedSphericalImageNoDistortion(panorama, image.mem, image.mem, v, 0, 0, 0, 1, 1, range, 1, 0);
    k.rotatedSphericalImage(exact, image.mem, image.mem, lens, v, v, 0, 0, 0, range, 1, 0);
    k.rotatedSphericalImageCrop(panorama, image.mem, image.mem, lens, v, v, 0, 0, 0, range, 0, 0);
    // The 2 multiplies the number of items: 640 * 480 * 2 = 614400 in a single dimension.
    k.clearBuffer(screen, image.mem, 2, 0, 0);
    GaussianBlur::buildGaussianKernel(k, 2, 1, image.mem, 0);
    k.recorder = nullptr;
    k.workGroupMultiple = saved;

    // Must stop the test on a mismatch, because the loop below uses the index of a launch for
    // expected, which has six rows.
    ASSERT_EQ(launches.size(), 6u);
    struct Expected
    {
        cl_kernel kernel;
        cl_uint dimensions;
        size_t width;
        // Compared only for launches with two dimensions; the 0 in the clearBuffer row is a
        // filler.
        size_t height;
        // Width of the image as the kernel is told, before any rounding.
        int W; // -1: the kernel takes no size
        int H;
    };
    // The first three rows are rounded and also pass the true size. The crop keeps 3960 x 1980
    // unrounded, and its argument list has no size in it.
    const Expected expected[] = {
        {k.rotatedSphericalImageKernel, 2, 3968, 1984, 3960, 1980},
        {k.rotatedSphericalLambertImageNoDistortionKernel, 2, 3968, 1984, 3960, 1980},
        {k.rotatedSphericalLambertImageKernel, 2, 64, 32, 64, 32},
        {k.rotatedSphericalImageCropKernel, 2, 3960, 1980, -1, -1},
        {k.clearBufferKernel, 1, 614400, 0, -1, -1},
        {k.buildGaussianKernelKernel, 2, 1, 1, -1, -1},
    };
    for (size_t i = 0; i < launches.size(); ++i) {
        const KernelLaunch& launch = launches[i];
        SCOPED_TRACE(launch.label.toStdString());
        EXPECT_EQ(launch.kernel, expected[i].kernel);
        EXPECT_EQ(launch.dimensions, expected[i].dimensions);
        EXPECT_EQ(launch.global[0], expected[i].width);
        if (expected[i].dimensions == 2) {
            EXPECT_EQ(launch.global[1], expected[i].height);
        }
        // The projections pick their own groups on the device (tiles that share their columns'
        // and rows' trigonometry); a group they give divides the global size.
        if (i < 4) {
            for (cl_uint d = 0; launch.hasLocal && d < 2; ++d) {
                // Checked first, since a local size of 0 would make the remainder below a division
                // by zero.
                ASSERT_GT(launch.local[d], 0u);
                EXPECT_EQ(launch.global[d] % launch.local[d], 0u);
            }
        } else {
            EXPECT_FALSE(launch.hasLocal);
        }
        if (expected[i].W >= 0) {
            // In the argument lists of these projections the width and height come last, so they
            // are found from the end. The recorder keeps raw bytes, hence the copy into an int.
            const size_t n = launch.argumentValues.size();
            int32_t w = 0;
            int32_t h = 0;
            std::memcpy(&w, launch.argumentValues[n - 2].data(), 4);
            std::memcpy(&h, launch.argumentValues[n - 1].data(), 4);
            // The true width, not the rounded one: with 3968 items over 3960 columns, the kernel
            // needs it to tell the 8 extra columns from the image.
            EXPECT_EQ(w, expected[i].W);
            EXPECT_EQ(h, expected[i].H);
        }
    }
    // The helper on its own: it rounds up, leaves an exact multiple unchanged, and lifts a value
    // below the multiple to one whole multiple.
    EXPECT_EQ(Kernels::roundUpToMultiple(3960, 32), 3968u);
    EXPECT_EQ(Kernels::roundUpToMultiple(64, 32), 64u);
    EXPECT_EQ(Kernels::roundUpToMultiple(1, 8), 8u);
}

// Runs calls that must raise and checks the exception's code, the logged line and that nothing was
// launched, then one valid boxDownScale for comparison.
TEST(KernelWrappers, UnsupportedProjectionsAndSizesRaiseBeforeAnyArgument)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    TestImage image(k, 8, 8, {CL_RGBA, CL_FLOAT});
    TestImage half(k, 4, 4, {CL_RGBA, CL_FLOAT});
    // 8 is not a multiple of 3, so no whole factor leads from image to this size.
    TestImage odd(k, 3, 3, {CL_RGBA, CL_FLOAT});
    const size_t g[2] = {8, 8};
    const LensDescriptor lens{};
    const PixelRange range{};
    const cl_float2 v = {{0, 0}};
    struct Case
    {
        // Each call is wrapped so that it runs inside the try block below. The lambdas capture by
        // reference and rely on the images and records above staying alive.
        std::function<void()> call;
        int32_t code;
        // Text that must occur in the captured messages, quotes and spaces included; the first
        // case has a space inside its second pair of quotes.
        const char* line;
    };
    // Only projections 0 and 1 select a kernel. The cases try the first value above them, a
    // negative one and a larger one, so both ends of the check are covered.
    const Case cases[] = {
        {[&] { k.rotatedSphericalImage(g, image.mem, image.mem, lens, v, v, 0, 0, 0, range, 2, 0); }, -9999,
         "\"Kernels::rotatedSphericalImage\" \" Not supported projection\""},
        {[&] { k.rotatedSphericalImageCrop(g, image.mem, image.mem, lens, v, v, 0, 0, 0, range, -1, 0); }, -9999,
         "\"Kernels::rotatedSphericalImageCrop\" \"Not supported projection\""},
        {[&] { k.rotatedSphericalImageNoDistortion(g, image.mem, image.mem, v, 0, 0, 0, 1, 1, range, 2, 0); }, -9999,
         "\"Kernels::rotatedSphericalImageNoDistortion\" \"Not supported projection\""},
        {[&] { k.rotatedPartialSphericalImage(g, image.mem, image.mem, lens, v, 0, 0, 0, 8, 8, 7, 0); }, -9999,
         "\"Kernels::rotatedPartialSphericalImage\" \"Not supported projection\""},
        {[&] { k.boxDownScale(g, image.mem, odd.mem, 0); }, 1, "\"Not divisible\""},
        // Only slot 0 holds a queue.
        {[&] { k.checkerFill(g, image.mem, 1); }, CL_INVALID_COMMAND_QUEUE, "\"Kernels::checkerFill\""},
    };
    for (const Case& c : cases) {
        // Recorded, so that a launch that should not happen is seen; the queue case runs for real.
        std::vector<KernelLaunch> launches;
        // With a recorder set, the launch would be stored and the missing queue never noticed, so
        // the queue case runs without one.
        k.recorder = c.code == CL_INVALID_COMMAND_QUEUE ? nullptr : &launches;
        // A fresh capture for each case, so that a line logged by an earlier case cannot satisfy
        // this one.
        MessageCapture capture;
        try {
            c.call();
            // Reached only when the call returned without raising.
            ADD_FAILURE() << c.line;
        } catch (const StitcherException& e) {
            EXPECT_EQ(e.code, c.code) << c.line;
        }
        // Placed after the try block so that it runs whether or not the call raised; launches ends
        // with this round of the loop.
        k.recorder = nullptr;
        EXPECT_TRUE(capture.contains(c.line)) << capture.lines().join('\n').toStdString();
        // The queue case had no recorder, so its empty list would prove nothing.
        if (c.code != CL_INVALID_COMMAND_QUEUE) {
            EXPECT_TRUE(launches.empty()) << c.line;
        }
    }
    // The counterpart to the "Not divisible" case: 8 x 8 to 4 x 4 is accepted and gives exactly
    // one launch.
    std::vector<KernelLaunch> launches;
    k.recorder = &launches;
    k.boxDownScale(g, image.mem, half.mem, 0);
    k.recorder = nullptr;
    ASSERT_EQ(launches.size(), 1u);
    int32_t fx = 0;
    int32_t fy = 0;
    // Arguments 2 and 3 follow the two images and hold the factors across and down, each 8 / 4 =
    // 2.
    std::memcpy(&fx, launches[0].argumentValues[2].data(), 4);
    std::memcpy(&fy, launches[0].argumentValues[3].data(), 4);
    EXPECT_EQ(fx, 2);
    EXPECT_EQ(fy, 2);
}
