// The kernels' own acos, asin and atan2 must give the device's built-ins bit for bit: the
// projections' results were made with the built-ins, and the panoramas must not move by an ulp.
// Each case compares both on the device over a sample spread across every float (or pair of
// floats), together with the edges where the algorithms switch branches or the inputs are
// special. With IXA_EXHAUSTIVE_INVERSE_TRIG set, the one-argument functions run over all 2^32
// floats and atan2 over 2^32 pairs (minutes instead of a second).
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The comparisons, after the kernels' inverse trigonometry (the head of the program up to the
// lens model). result[0] counts the differences; the first one found lands in result[1..4]
// (inputs, built-in, ours).
const char* const comparisonKernels = R"(
inline int sameBits(float a, float b)
{
    return as_uint(a) == as_uint(b) || (isnan(a) && isnan(b));
}

inline void noteDifference(__global uint* result, float y, float x, float builtIn, float ours)
{
    if (atomic_inc(&result[0]) == 0) {
        result[1] = as_uint(y);
        result[2] = as_uint(x);
        result[3] = as_uint(builtIn);
        result[4] = as_uint(ours);
    }
}

__kernel void compareUnary(uint first, uint stride, int function, __global const float* edges, uint edgeCount,
                           __global uint* result)
{
    const uint i = (uint)get_global_id(0);
    const float d = i < edgeCount ? edges[i] : as_float(first + (i - edgeCount) * stride);
    const float builtIn = function == 0 ? acos(d) : asin(d);
    const float ours = function == 0 ? ixaAcos(d) : ixaAsin(d);
    if (!sameBits(builtIn, ours)) {
        noteDifference(result, d, 0.0f, builtIn, ours);
    }
}

inline uint mixBits(uint x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

/* Every pair of edges, then pairs from a hash of the index: half of them any two floats, half
 * two values in [-1, 1] as the rotated unit directions give. */
__kernel void compareAtan2(uint first, __global const float* edges, uint edgeCount, __global uint* result)
{
    const uint i = (uint)get_global_id(0);
    float y = 0.0f;
    float x = 0.0f;
    if (i < edgeCount * edgeCount) {
        y = edges[i / edgeCount];
        x = edges[i % edgeCount];
    } else {
        const uint n = first + i;
        const uint a = mixBits(n);
        const uint b = mixBits(n ^ 0x9e3779b9U);
        if ((n & 1U) != 0) {
            y = as_float(a);
            x = as_float(b);
        } else {
            y = (float)(a >> 8) * (2.0f / 16777216.0f) - 1.0f;
            x = (float)(b >> 8) * (2.0f / 16777216.0f) - 1.0f;
        }
    }
    const float builtIn = atan2(y, x);
    const float ours = ixaAtan2(y, x);
    if (!sameBits(builtIn, ours)) {
        noteDifference(result, y, x, builtIn, ours);
    }
}
)";

// Reinterprets a bit pattern as a float through memcpy, because a pointer cast would break the
// aliasing rules. It builds subnormals that are awkward to write as literals and turns the result
// words of the kernels back into floats for the failure message. fromBits(1), for example, is
// 2^-149, the smallest positive float.
float fromBits(uint32_t bits)
{
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Where the algorithms switch branches, and the special values, each with both signs.
std::vector<float> edgeValues()
{
    // The two bit patterns are the smallest and the largest subnormal, with FLT_MIN the first
    // normal float after them. The three values at 2^-128 are neighbours: floats there are 2^-149
    // apart, which is 2^-21 of 2^-128. The nextafter calls bracket 0.5 and 1 by one ulp on each
    // side; beyond 1, acos and asin have no real result and give NaN.
    const float magnitudes[] = {0.0f,
                                fromBits(1),
                                fromBits(0x007fffff),
                                FLT_MIN,
                                0x1p-128f,
                                0x1.000008p-128f,
                                0x1.00001p-128f,
                                1e-20f,
                                std::nextafter(0.5f, 0.0f),
                                0.5f,
                                std::nextafter(0.5f, 1.0f),
                                0.707f,
                                std::nextafter(1.0f, 0.0f),
                                1.0f,
                                std::nextafter(1.0f, 2.0f),
                                2.0f,
                                1e20f,
                                FLT_MAX,
                                std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN()};
    std::vector<float> edges;
    for (float m : magnitudes) {
        // Pushing each magnitude with both signs turns the 20 values into 40 edges. Zero counts
        // twice on purpose, since atan2 tells -0 from +0: with x = -1 it gives -pi for one and +pi
        // for the other.
        edges.push_back(m);
        edges.push_back(-m);
    }
    return edges;
}

// An unset variable, an empty one and "0" leave the long run off; any other text turns it on, even
// "false".
bool exhaustive()
{
    const char* flag = std::getenv("IXA_EXHAUSTIVE_INVERSE_TRIG");
    return flag != nullptr && *flag != '\0' && std::strcmp(flag, "0") != 0;
}

// The comparison program, built once per process.
class InverseTrigProgram
{
public:
    // The program is built on the first call and shared by the three cases after that.
    // SharedKernels::get() is dereferenced here, so a kernel set must exist before the first call;
    // the test runs IXA_REQUIRE_KERNELS ahead of it for that reason.
    static InverseTrigProgram& instance()
    {
        static InverseTrigProgram program(*SharedKernels::get());
        return program;
    }
    cl_program program = nullptr;
    // Empty when the program was built. The test has to check it before it uses program, which may
    // be null or unbuilt otherwise.
    std::string failure;

private:
    explicit InverseTrigProgram(Kernels& k)
    {
        // The caller owns the returned strings and releases them with free. The first one is
        // copied into head beforehand, so the text outlives the loop.
        std::vector<char*> sources = Kernels::kernelSources(nullptr);
        std::string head = sources[0];
        for (char* source : sources) {
            free(source);
        }
        // The include guard of the lens model marks the end of the part that is wanted. If the
        // guard is renamed, the search fails and the test reports it instead of compiling the
        // wrong text.
        const size_t lensModel = head.find("#ifndef IXA_LENS_MODEL_H");
        if (lensModel == std::string::npos) {
            failure = "the program's head holds no lens model";
            return;
        }
        // The comparison kernels go last because OpenCL C needs ixaAcos, ixaAsin and ixaAtan2
        // declared before they are called.
        const std::string text = head.substr(0, lensModel) + comparisonKernels;
        const char* source = text.c_str();
        cl_int status = CL_SUCCESS;
        program = clCreateProgramWithSource(k.context, 1, &source, nullptr, &status);
        cl_device_id device = ClTestDevice::instance().id();
        if (status == CL_SUCCESS) {
            // The options come from Kernels::buildOptions(), since options for float math can
            // change the very bits that are compared.
            status = clBuildProgram(program, 1, &device, Kernels::buildOptions(), nullptr, nullptr);
        }
        if (status != CL_SUCCESS) {
            std::vector<char> log(65536, '\0');
            // One byte less than the buffer is offered, so the zero at its end stays and the log
            // can be read as a C string.
            clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, log.size() - 1, log.data(), nullptr);
            failure = std::string("build failed: ") + log.data();
        }
    }
    ~InverseTrigProgram()
    {
        // The handle is still null when the head held no lens model, and clReleaseProgram accepts
        // only a valid program.
        if (program != nullptr) {
            clReleaseProgram(program);
        }
    }
};

// One function under test. The name becomes the suffix of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct TrigCase
{
    const char* name;
    int function; // 0 acos, 1 asin, 2 atan2
};

class InverseTrig : public testing::TestWithParam<TrigCase>
{
};

// Launches the comparison kernel over the edges and the samples, lets every launch add to the same
// result buffer, and reads that buffer once at the end. A single differing bit pattern fails the
// case, while two NaNs count as equal whatever their payload.
TEST_P(InverseTrig, GivesTheBuiltInsBits)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    InverseTrigProgram& p = InverseTrigProgram::instance();
    ASSERT_TRUE(p.failure.empty()) << p.failure;
    const TrigCase& c = GetParam();
    const bool pairs = c.function == 2;
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(p.program, pairs ? "compareAtan2" : "compareUnary", &status);
    ASSERT_EQ(status, CL_SUCCESS);

    const std::vector<float> edges = edgeValues();
    const cl_uint edgeCount = static_cast<cl_uint>(edges.size());
    // CL_MEM_COPY_HOST_PTR copies the edges while the buffer is created; the const_cast only
    // satisfies the signature of the call.
    cl_mem edgeBuffer = clCreateBuffer(k.context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, edges.size() * sizeof(float),
                                       const_cast<float*>(edges.data()), &status);
    ASSERT_EQ(status, CL_SUCCESS);
    // The zeros matter, as they are copied into the buffer: the kernels increment result[0] and
    // record a difference only when they find it at 0.
    cl_uint result[5] = {};
    cl_mem resultBuffer =
        clCreateBuffer(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, sizeof result, result, &status);
    ASSERT_EQ(status, CL_SUCCESS);

    // Samples: a stride prime to 2^32 walks every exponent and sign, 2^24 of them by default.
    const uint64_t total = exhaustive() ? (uint64_t(1) << 32) : (uint64_t(1) << 24);
    // 257 is odd, so no bit pattern repeats, and 2^24 steps of 257 cover 2^32 + 2^24, a little
    // more than one round of all patterns. Only compareUnary takes the stride; compareAtan2 hashes
    // its index instead.
    const cl_uint stride = exhaustive() ? 1u : 257u;
    // Both totals are multiples of the chunk: the default run is one launch and the exhaustive run
    // 256.
    constexpr uint64_t chunk = uint64_t(1) << 24;
    for (uint64_t done = 0; done < total && status == CL_SUCCESS; done += chunk) {
        // The edges ride along with the first chunk.
        const cl_uint edgeItems = done == 0 ? (pairs ? edgeCount * edgeCount : edgeCount) : 0;
        // The unary kernel starts at a bit pattern, so the items already done are scaled by the
        // stride; the atan2 kernel starts at a plain index for its hash.
        const cl_uint first = static_cast<cl_uint>(pairs ? done : done * stride);
        // Must agree with edgeItems. The kernel reads its first 40 items as edges (40 * 40 = 1600
        // pairs for atan2), and a count of 0 in later chunks makes it sample from its first item
        // on.
        const cl_uint withEdges = done == 0 ? edgeCount : 0;
        if (pairs) {
            status |= clSetKernelArg(kernel, 0, sizeof first, &first);
            status |= clSetKernelArg(kernel, 1, sizeof edgeBuffer, &edgeBuffer);
            status |= clSetKernelArg(kernel, 2, sizeof withEdges, &withEdges);
            status |= clSetKernelArg(kernel, 3, sizeof resultBuffer, &resultBuffer);
        } else {
            const cl_int function = c.function;
            // The indices follow the parameter order of compareUnary, and the sizes must match its
            // types. The statuses are joined by OR, so a nonzero value tells that some call failed
            // but not reliably which error it was.
            status |= clSetKernelArg(kernel, 0, sizeof first, &first);
            status |= clSetKernelArg(kernel, 1, sizeof stride, &stride);
            status |= clSetKernelArg(kernel, 2, sizeof function, &function);
            status |= clSetKernelArg(kernel, 3, sizeof edgeBuffer, &edgeBuffer);
            status |= clSetKernelArg(kernel, 4, sizeof withEdges, &withEdges);
            status |= clSetKernelArg(kernel, 5, sizeof resultBuffer, &resultBuffer);
        }
        // The edges are added to the chunk and take no samples away: the first launch has 2^24 +
        // 40 items, or 2^24 + 1600 for atan2.
        const size_t global = static_cast<size_t>(chunk) + edgeItems;
        status |= clEnqueueNDRangeKernel(k.queues[0], kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr);
    }
    ASSERT_EQ(status, CL_SUCCESS);
    // CL_TRUE makes the call wait until result is filled, so the array can be used right after it.
    ASSERT_EQ(clEnqueueReadBuffer(k.queues[0], resultBuffer, CL_TRUE, 0, sizeof result, result, 0, nullptr, nullptr),
              CL_SUCCESS);
    clReleaseMemObject(edgeBuffer);
    clReleaseMemObject(resultBuffer);
    clReleaseKernel(kernel);

    // Hexfloat prints each float exactly, where a decimal rounding could show two values one ulp
    // apart as the same number. For acos and asin the x shown is the 0 that compareUnary passes.
    EXPECT_EQ(result[0], 0u) << "first difference at " << std::hexfloat << fromBits(result[1]) << " (x "
                             << fromBits(result[2]) << " for atan2): built-in " << fromBits(result[3]) << ", ours "
                             << fromBits(result[4]);
}

// The lambda names the cases after TrigCase::name, so a single function can be picked with a test
// filter, as in Functions/InverseTrig.GivesTheBuiltInsBits/Atan2.
INSTANTIATE_TEST_SUITE_P(Functions, InverseTrig,
                         testing::Values(TrigCase{"Acos", 0}, TrigCase{"Asin", 1}, TrigCase{"Atan2", 2}),
                         [](const testing::TestParamInfo<TrigCase>& info) { return std::string(info.param.name); });

} // namespace
