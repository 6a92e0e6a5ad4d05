// The audio DSP library's hot paths against bare FFTW doing the same transforms with FFTW_MEASURE
// plans: a binaural block of 8 sources against its transforms alone, the diffuse convolver against a
// plain FFTW overlap-add, fft_forward against a bare r2c execution, and the mixed-radix 2048-point
// transform against a bare FFTW real-input transform of the same 2048 samples.
// Prints "ratio <what>: ours / reference" and the real-time factor of the binaural renderer
// (processing time of a block / the block's duration; below 1 is faster than real time).

#include "BinauralChain.h"
#include "RatioReporter.h"
#include "core/FftPlan.h"
#include "core/FirConvolver.h"
#include "core/MixedRadixFft.h"
#include "tables/DspTables.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kBlock = 512;
constexpr int kSources = 8;

// A seed fixes the samples, so two benchmarks that are compared can work on equal input by using
// equal seeds.
std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (float& v : x) {
        v = uniform(random);
    }
    return x;
}

void BM_BinauralBlock(benchmark::State& state)
{
    BinauralChain chain(kSources, 0);
    for (int i = 0; i < kSources; ++i) {
        // The values run from -180 to 135, cycle through 0, 10 and 20, and run from 1 to 8, so no
        // two sources are set alike; the line below alternates distanceModel between 0 and 1.
        direction_table_set(chain.directions(), i, -180.0f + 45.0f * i, 10.0f * (i % 3), 1.0f + i);
        chain.buffers()->distanceModel[static_cast<size_t>(i)] = i % 2;
    }
    std::vector<std::vector<float>> inputs;
    std::vector<const float*> pointers;
    for (int i = 0; i < kSources; ++i) {
        inputs.push_back(noise(kBlock, 10u + static_cast<unsigned>(i)));
        // Growing the outer list moves the inner vectors, which keep their heap buffers, so
        // pointers taken earlier stay valid.
        pointers.push_back(inputs.back().data());
    }
    std::vector<float> left(kBlock), right(kBlock);
    double yaw = 0.0;
    for (auto _ : state) {
        chain.process(pointers.data(), yaw, 5.0, 0.0, 1.0f, left.data(), right.data());
        // Changing the yaw argument on each pass keeps the orientation from standing still during
        // the measurement.
        yaw += 1.0;
        benchmark::DoNotOptimize(left.data());
    }
}

// The transforms one binaural block of 8 sources runs: 8 analyses, 36 + 12 syntheses and 36
// loudspeaker transforms with 2 ear inverses at 1024 points, and 12 forward and inverse at 4096.
struct FftwPair
{
    explicit FftwPair(int n)
        : size(n)
    {
        in = fftwf_alloc_real(static_cast<size_t>(n));
        // A real transform of n samples has n / 2 + 1 distinct bins: 513 for 1024, 2049 for 4096.
        spectrum = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
        out = fftwf_alloc_real(static_cast<size_t>(n));
        forward = fftwf_plan_dft_r2c_1d(n, in, spectrum, FFTW_MEASURE);
        // FFTW's complex-to-real transform may overwrite its input and does not normalise: forward
        // then inverse returns n times the signal, so a user who needs the level divides by n.
        inverse = fftwf_plan_dft_c2r_1d(n, spectrum, out, FFTW_MEASURE);
        const std::vector<float> x = noise(static_cast<size_t>(n), 3);
        // The samples are copied in after planning because FFTW_MEASURE overwrites the arrays
        // while it tries out plans.
        std::memcpy(in, x.data(), sizeof(float) * static_cast<size_t>(n));
    }
    ~FftwPair()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(in);
        fftwf_free(spectrum);
        fftwf_free(out);
    }
    int size;
    float* in;
    fftwf_complex* spectrum;
    float* out;
    fftwf_plan forward, inverse;
};

FftwPair& pair1024()
{
    // Planning happens once, at the first call. Callers fetch the pair before their timed loop, so
    // the cost of FFTW_MEASURE stays out of the results; the benchmarks that share a pair also
    // share its buffers.
    static FftwPair pair(1024);
    return pair;
}

FftwPair& pair4096()
{
    static FftwPair pair(4096);
    return pair;
}

void BM_BinauralFftwTransforms(benchmark::State& state)
{
    FftwPair& small = pair1024();
    FftwPair& large = pair4096();
    for (auto _ : state) {
        // With 36 loudspeakers this makes 44 forward runs, and the next loop 36 + 12 + 2 = 50
        // inverse ones. The same arrays are transformed again and again, since only the transform
        // time is of interest here.
        for (int i = 0; i < kSources + kVirtualSpeakerCount; ++i) {
            fftwf_execute(small.forward);
        }
        for (int i = 0; i < kVirtualSpeakerCount + 12 + 2; ++i) {
            fftwf_execute(small.inverse);
        }
        for (int i = 0; i < 12; ++i) {
            fftwf_execute(large.forward);
            fftwf_execute(large.inverse);
        }
        benchmark::DoNotOptimize(small.out);
        benchmark::DoNotOptimize(large.out);
    }
}

void BM_FirConvolver(benchmark::State& state)
{
    FirConvolver* raw = nullptr;
    fir_convolver_create(&raw, kBlock, 4096, 12, true);
    // Ownership passes to the smart pointer before the filters are loaded, so the convolver is
    // freed when the benchmark returns.
    FirConvolverPtr convolver(raw);
    dsp_tables_load_diffuse_filters(convolver.get());
    // The convolver is offered 36 output buffers for its 12 inputs; the plain reference below
    // writes one buffer per channel.
    std::vector<std::vector<float>> inputs, outputs(36, std::vector<float>(kBlock, 0.0f));
    std::vector<const float*> in;
    std::vector<float*> out;
    for (int c = 0; c < 12; ++c) {
        inputs.push_back(noise(kBlock, 40u + static_cast<unsigned>(c)));
        in.push_back(inputs.back().data());
    }
    for (auto& o : outputs) {
        out.push_back(o.data());
    }
    for (auto _ : state) {
        fir_convolver_process(convolver.get(), out.data(), in.data());
        benchmark::DoNotOptimize(out[4]);
    }
}

// The same job done plainly: per channel r2c of the zero-padded block, complex product with the
// filter, c2r, overlap-add of the tail and accumulation into the target.
void BM_FftwOverlapAdd(benchmark::State& state)
{
    FftwPair& plan = pair4096();
    // A 512-sample block and a filter of up to 3585 taps fit in 4096 points without wrapping
    // around, as 512 + 3585 - 1 = 4096.
    const int n = 4096, bins = n / 2 + 1;
    // Interleaved complex filter spectra.
    std::vector<std::vector<float>> filters(12, std::vector<float>(2 * static_cast<size_t>(bins)));
    for (int c = 0; c < 12; ++c) {
        const float* f = dsp_table_diffuse_filter(12, c);
        for (int k = 0; k < bins; ++k) {
            // The table holds all real parts and then all imaginary ones. Bin 3 is read from f[3]
            // and f[2052] and stored at 6 and 7, the layout FFTW uses for its own spectrum.
            filters[static_cast<size_t>(c)][2 * static_cast<size_t>(k)] = f[k];
            filters[static_cast<size_t>(c)][2 * static_cast<size_t>(k) + 1] = f[bins + k];
        }
    }
    // Each tail carries the part of a channel's convolution that reaches beyond the current block
    // into the next iteration.
    std::vector<std::vector<float>> tails(12, std::vector<float>(static_cast<size_t>(n), 0.0f));
    std::vector<std::vector<float>> inputs, outputs(12, std::vector<float>(kBlock, 0.0f));
    for (int c = 0; c < 12; ++c) {
        inputs.push_back(noise(kBlock, 40u + static_cast<unsigned>(c)));
    }
    // The shared buffer still holds noise, and each pass rewrites only its first 512 samples.
    // Clearing it once is enough, because the out-of-place forward transform leaves its input
    // intact.
    std::memset(plan.in, 0, sizeof(float) * n);
    const float scale = 1.0f / n;
    for (auto _ : state) {
        for (int c = 0; c < 12; ++c) {
            std::memcpy(plan.in, inputs[static_cast<size_t>(c)].data(), sizeof(float) * kBlock);
            fftwf_execute(plan.forward);
            const float* h = filters[static_cast<size_t>(c)].data();
            for (int k = 0; k < bins; ++k) {
                // Both parts are computed before either is stored, because each needs the old real
                // and imaginary values.
                const float re = plan.spectrum[k][0] * h[2 * k] - plan.spectrum[k][1] * h[2 * k + 1];
                const float im = plan.spectrum[k][0] * h[2 * k + 1] + plan.spectrum[k][1] * h[2 * k];
                plan.spectrum[k][0] = re;
                plan.spectrum[k][1] = im;
            }
            fftwf_execute(plan.inverse);
            float* tail = tails[static_cast<size_t>(c)].data();
            for (int i = 0; i < n; ++i) {
                tail[i] += plan.out[i];
            }
            float* y = outputs[static_cast<size_t>(c)].data();
            for (int i = 0; i < kBlock; ++i) {
                // The first 512 tail samples are final at this point, as later blocks start after
                // them. The inverse is unnormalised, so the 1 / n factor is applied here, to 512
                // samples instead of 4096.
                y[i] += tail[i] * scale;
            }
            // Source and destination overlap, which memmove allows and memcpy does not. The freed
            // 512 samples at the end are then cleared so that the next block adds onto zeros.
            std::memmove(tail, tail + kBlock, sizeof(float) * (n - kBlock));
            std::memset(tail + n - kBlock, 0, sizeof(float) * kBlock);
        }
        benchmark::DoNotOptimize(outputs[0].data());
    }
}

void BM_FftForward(benchmark::State& state)
{
    fft_plan* raw = nullptr;
    fft_create(&raw, 1024, 1);
    FftPlanPtr plan(raw);
    const std::vector<float> x = noise(1024, 5);
    std::vector<float> re(513), im(513);
    for (auto _ : state) {
        fft_forward(plan.get(), x.data(), re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
    }
}

void BM_FftwR2c(benchmark::State& state)
{
    FftwPair& plan = pair1024();
    for (auto _ : state) {
        // The input still holds the constructor's noise, as this transform does not alter it, so
        // each iteration does the same work.
        fftwf_execute(plan.forward);
        benchmark::DoNotOptimize(plan.spectrum);
    }
}

void BM_MixedRadix2048(benchmark::State& state)
{
    MixedRadixFftPtr fft(mixed_radix_fft_create(2048, 1));
    const std::vector<float> x = noise(2048, 6);
    // Room for all 2048 bins, not just the 1025 distinct ones; the FFTW counterpart therefore
    // fills its upper half as well.
    std::vector<float> re(2048), im(2048);
    for (auto _ : state) {
        mixed_radix_fft_forward_real(fft.get(), x.data(), re.data(), im.data());
        benchmark::DoNotOptimize(re.data());
    }
}

// The best plain way to the full spectrum of 2048 real samples with FFTW in double precision: the
// real-input transform, its upper half filled by symmetry.
void BM_FftwReal2048(benchmark::State& state)
{
    double* in = fftw_alloc_real(2048);
    fftw_complex* out = fftw_alloc_complex(2048);
    fftw_plan plan = fftw_plan_dft_r2c_1d(2048, in, out, FFTW_MEASURE);
    const std::vector<float> x = noise(2048, 6);
    for (int i = 0; i < 2048; ++i) {
        // Filled after planning, which may overwrite the array, and widened to double for the
        // double-precision plan.
        in[i] = x[static_cast<size_t>(i)];
    }
    for (auto _ : state) {
        fftw_execute(plan);
        // The transform delivers bins 0 to 1024. The rest are complex conjugates of their mirror
        // bins: bin 1025 comes from 1023, bin 2047 from 1.
        for (int k = 1025; k < 2048; ++k) {
            out[k][0] = out[2048 - k][0];
            out[k][1] = -out[2048 - k][1];
        }
        benchmark::DoNotOptimize(out);
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}

// Each benchmark is registered under its function name, and main looks the results up by these
// names as strings, so renaming a function means changing the table there too.
BENCHMARK(BM_BinauralBlock);
BENCHMARK(BM_BinauralFftwTransforms);
BENCHMARK(BM_FirConvolver);
BENCHMARK(BM_FftwOverlapAdd);
BENCHMARK(BM_FftForward);
BENCHMARK(BM_FftwR2c);
BENCHMARK(BM_MixedRadix2048);
BENCHMARK(BM_FftwReal2048);

} // namespace

int main(int argc, char** argv)
{
    // Takes the library's own flags out of argv; a filter given there can leave out benchmarks
    // that the comparisons need.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const struct
    {
        const char* what;
        const char* ours;
        const char* reference;
    } comparisons[] = {
        {"binaural block / its FFTW transforms", "BM_BinauralBlock", "BM_BinauralFftwTransforms"},
        {"fir convolver / plain FFTW overlap-add", "BM_FirConvolver", "BM_FftwOverlapAdd"},
        {"fft_forward / bare FFTW r2c", "BM_FftForward", "BM_FftwR2c"},
        {"mixed-radix 2048 / bare FFTW", "BM_MixedRadix2048", "BM_FftwReal2048"},
    };
    for (const auto& c : comparisons) {
        // A failed comparison is reported on stderr and the others still run; the exit code stays
        // 0.
        if (!reporter.printRatio(c.what, c.ours, c.reference)) {
            std::fprintf(stderr, "no ratio %s: a benchmark did not run\n", c.what);
        }
    }
    const double block = reporter.secondsPerIteration("BM_BinauralBlock");
    if (block > 0.0) {
        // At 48 kHz a block of 512 samples lasts about 10.67 ms, so a processing time of 1.6 ms
        // prints 0.1500.
        std::printf("real-time factor binaural 8 sources: %.4f\n", block / (kBlock / 48000.0));
    }
    benchmark::Shutdown();
    return 0;
}
