// The low-complexity renderers against the plain ways to the same work (FFTW_MEASURE plans):
// - one analysis hop of an 8-channel filter bank against the same ten-hop windowed fold as a plain loop
//   followed by FFTW's r2c, "ratio lc filter bank / plain fold and FFTW";
// - one 512-sample block of the reverberator against a uniformly partitioned FFTW convolution of a
//   mono send with the full two-channel 16384-sample burst, "ratio lc reverb / plain partitioned
//   convolution";
// - the real-time factor of the binaural renderer with 8 sources (processing time of a block / the
//   block's duration; below 1 is faster than real time).

#include "RatioReporter.h"
#include "lowcomplexity/LcBandConstants.h"
#include "lowcomplexity/LcBinaural.h"
#include "lowcomplexity/LcFilterBank.h"
#include "lowcomplexity/LcReverb.h"
#include "tables/LcTables.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kHop = 128;
// Also serves as the number of sources in BM_LcBinaural8Sources, so that name and the label
// printed in main hold only while this is 8.
constexpr int kChannels = 8;
constexpr int kBlock = 512;

// Repeatable noise from a linear congruential generator whose state wraps modulo 2^32 by unsigned
// arithmetic. A seed gives the same samples on every call, which is how the filter bank pair (seed
// 1) and the reverb pair (seed 2) get equal input.
std::vector<float> noise(int samples, uint32_t seed)
{
    std::vector<float> x(static_cast<size_t>(samples));
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and map to -1 up to just below 1: 0 gives -1,
        // 8388608 gives 0 and 16777215 gives 0.99999988.
        v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

void BM_LcFilterBankHop(benchmark::State& state)
{
    lc_filterbank* bank = nullptr;
    lc_filterbank_create(&bank, kHop, kChannels, 0, 0, 0);
    const std::vector<float> x = noise(kHop * kChannels, 1);
    std::vector<float> store(static_cast<size_t>(kChannels) * 2 * (kHop + 1));
    std::vector<Spectrum> spectra(kChannels);
    std::vector<const float*> inputs(kChannels);
    // Each channel owns 2 * 129 = 258 floats of store, real parts first: channel 1 has its real
    // parts at 258 and its imaginary parts at 387. The spectra only point into store, so it must
    // not be resized after this loop.
    for (int c = 0; c < kChannels; ++c) {
        spectra[static_cast<size_t>(c)] =
            Spectrum{store.data() + c * 2 * (kHop + 1), store.data() + c * 2 * (kHop + 1) + kHop + 1};
        inputs[static_cast<size_t>(c)] = x.data() + c * kHop;
    }
    for (auto _ : state) {
        lc_filterbank_analysis(bank, inputs.data(), spectra.data());
        benchmark::DoNotOptimize(store.data());
    }
    lc_filterbank_free(bank);
}

void BM_PlainFoldFftw(benchmark::State& state)
{
    const int length = 10 * kHop;
    std::vector<float> window(static_cast<size_t>(length));
    const float* taps = dsp_table_lc_prototype(0);
    // Takes every eighth tap of the prototype, so the table must reach index 1279 * 8 = 10232.
    for (int i = 0; i < length; ++i) {
        window[static_cast<size_t>(i)] = taps[i * 8] * 0.05f;
    }
    std::vector<std::vector<float>> rings(kChannels, std::vector<float>(static_cast<size_t>(length), 0.0f));
    const std::vector<float> x = noise(kHop * kChannels, 1);
    float* folded = fftwf_alloc_real(2 * kHop);
    // One aligned spectrum per channel, so that the plan runs its aligned code on every one.
    std::vector<fftwf_complex*> out(kChannels);
    for (fftwf_complex*& o : out) {
        o = fftwf_alloc_complex(kHop + 1);
    }
    // Planning with FFTW_MEASURE overwrites both arrays, so it comes before the loop puts samples
    // in folded.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(2 * kHop, folded, out[0], FFTW_MEASURE);
    int position = 0;
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c) {
            float* ring = rings[static_cast<size_t>(c)].data();
            std::copy(x.data() + c * kHop, x.data() + (c + 1) * kHop, ring + position * kHop);
            std::fill(folded, folded + 2 * kHop, 0.0f);
            for (int j = 0; j < 10; ++j) {
                // The slot after position holds the oldest hop and position itself the newest, so
                // j runs from old to new along the window. With position 3, j = 0 reads slot 4 and
                // j = 9 wraps round to slot 3.
                const float* block = ring + ((position + 1 + j) % 10) * kHop;
                const float* w = window.data() + j * kHop;
                // Even hops add into the first half and odd ones into the second, so windowed
                // sample n lands at n % 256 and 1280 samples fold to the 256 of the transform. The
                // sums build up, hence the clearing of folded for each channel.
                float* half = folded + (j % 2) * kHop;
                for (int i = 0; i < kHop; ++i) {
                    half[i] += block[i] * w[i];
                }
            }
            fftwf_execute_dft_r2c(plan, folded, out[static_cast<size_t>(c)]);
        }
        // Moves on only after the last channel, because all the rings share one write position.
        position = (position + 1) % 10;
        benchmark::DoNotOptimize(out.data());
    }
    fftwf_destroy_plan(plan);
    fftwf_free(folded);
    for (fftwf_complex* o : out) {
        fftwf_free(o);
    }
}

// Times one block from one input to two outputs, the same shape of work as
// BM_PlainPartitionedConvolution. Creating the reverberator stays outside the timed loop.
void BM_LcReverbBlock(benchmark::State& state)
{
    float times[kLcCriticalBands];
    for (int b = 0; b < kLcCriticalBands; ++b) {
        times[b] = kLcReverbTimesFull[b] * 0.5f;
    }
    lc_reverb* reverb = nullptr;
    lc_reverb_create(&reverb, 48000, kLcCriticalBands, kLcCriticalBandHz, times, kLcDiffuseEq, 1, 2, kBlock, 40.0f, 1);
    const std::vector<float> x = noise(kBlock, 2);
    std::vector<float> left(kBlock), right(kBlock);
    const float* inputs[1] = {x.data()};
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        lc_reverb_process(reverb, inputs, outputs);
        benchmark::DoNotOptimize(left.data());
    }
    lc_reverb_free(reverb);
}

// Uniformly partitioned overlap-add: the burst is cut into blocks whose spectra are computed once,
// and a block of input then costs one forward transform, a sum of products over all the partitions
// for each output, and one inverse transform per output.
void BM_PlainPartitionedConvolution(benchmark::State& state)
{
    // With a 16384-sample burst this gives 32 partitions. Two 512-sample blocks convolve to 1023
    // samples, which fit the 1024-point transform without wrapping round.
    const int partitions = kLcBurstLength / kBlock, bins = kBlock + 1;
    float* time = fftwf_alloc_real(2 * kBlock);
    fftwf_complex* spectrum = fftwf_alloc_complex(bins);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(2 * kBlock, time, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(2 * kBlock, spectrum, time, FFTW_MEASURE);
    // Interleaved complex bins, as FFTW writes them.
    const size_t width = 2 * static_cast<size_t>(bins);
    // Channel c, partition p sits at c * partitions + p, so the second channel starts at entry 32.
    std::vector<std::vector<float>> burst(static_cast<size_t>(2 * partitions), std::vector<float>(width));
    float* spectrumFloats = reinterpret_cast<float*>(spectrum);
    for (int c = 0; c < 2; ++c) {
        for (int p = 0; p < partitions; ++p) {
            std::fill(time, time + 2 * kBlock, 0.0f);
            std::copy(dsp_table_lc_burst(c) + p * kBlock, dsp_table_lc_burst(c) + (p + 1) * kBlock, time);
            fftwf_execute(forward);
            std::copy(spectrumFloats, spectrumFloats + width, burst[static_cast<size_t>(c * partitions + p)].begin());
        }
    }
    std::vector<std::vector<float>> history(static_cast<size_t>(partitions), std::vector<float>(width, 0.0f));
    std::vector<float> accumulator(width);
    std::vector<std::vector<float>> tails(2, std::vector<float>(kBlock, 0.0f));
    std::vector<float> left(kBlock), right(kBlock);
    float* out[2] = {left.data(), right.data()};
    const std::vector<float> x = noise(kBlock, 2);
    int index = 0;
    for (auto _ : state) {
        std::fill(time, time + 2 * kBlock, 0.0f);
        std::copy(x.begin(), x.end(), time);
        fftwf_execute(forward);
        // Stepping before the copy leaves index at the newest input spectrum, with the one from p
        // blocks ago at index - p, modulo partitions.
        index = (index + 1) % partitions;
        std::copy(spectrumFloats, spectrumFloats + width, history[static_cast<size_t>(index)].begin());
        for (int c = 0; c < 2; ++c) {
            std::fill(accumulator.begin(), accumulator.end(), 0.0f);
            float* acc = accumulator.data();
            for (int p = 0; p < partitions; ++p) {
                // Adding partitions keeps the left operand of % from going negative: index 1 and p
                // = 3 give (1 - 3 + 32) % 32 = 30. Partition p of the burst thus meets the input
                // of p blocks ago.
                const float* h = history[static_cast<size_t>((index - p + partitions) % partitions)].data();
                const float* b = burst[static_cast<size_t>(c * partitions + p)].data();
                for (int k = 0; k < bins; ++k) {
                    acc[2 * k] += b[2 * k] * h[2 * k] - b[2 * k + 1] * h[2 * k + 1];
                    acc[2 * k + 1] += b[2 * k] * h[2 * k + 1] + b[2 * k + 1] * h[2 * k];
                }
            }
            // The inverse transform destroys its input and both outputs share spectrum, so the sum
            // is built apart and copied in just before each run.
            std::copy(accumulator.begin(), accumulator.end(), spectrumFloats);
            fftwf_execute(inverse);
            for (int n = 0; n < kBlock; ++n) {
                // FFTW's inverse is unscaled, hence the division by the transform length 1024. The
                // tails are kept unscaled too, so both parts of the sum are scaled once, here.
                out[c][n] = (tails[static_cast<size_t>(c)][static_cast<size_t>(n)] + time[n]) / (2.0f * kBlock);
            }
            // The second half belongs to the next block. It must be saved before the other
            // channel's inverse, or the next input, overwrites time.
            std::copy(time + kBlock, time + 2 * kBlock, tails[static_cast<size_t>(c)].begin());
        }
        benchmark::DoNotOptimize(left.data());
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(time);
    fftwf_free(spectrum);
}

void BM_LcBinaural8Sources(benchmark::State& state)
{
    LcBinaural* renderer = nullptr;
    lc_binaural_create(&renderer, 48000, kBlock, kChannels);
    std::vector<std::vector<float>> sources;
    std::vector<const float*> inputs;
    for (int s = 0; s < kChannels; ++s) {
        sources.push_back(noise(kBlock, 10u + static_cast<uint32_t>(s)));
        // The pointer stays good when sources grows, because moving a vector hands over its heap
        // buffer instead of copying the samples.
        inputs.push_back(sources.back().data());
    }
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    int turn = 0;
    for (auto _ : state) {
        for (int s = 0; s < kChannels; ++s) {
            // The sources stand 45 apart and the whole ring turns by 1 per block, so setting new
            // directions is part of the timed work. The sum is not wrapped here: source 7 goes up
            // to 315 + 359 = 674.
            lc_binaural_set_direction(renderer, s, 45.0f * s + static_cast<float>(turn), 10.0f, 0.8f, 0.4f);
        }
        lc_binaural_process(renderer, inputs.data(), kChannels, outputs);
        turn = (turn + 1) % 360;
        benchmark::DoNotOptimize(left.data());
    }
    lc_binaural_free(renderer);
}

BENCHMARK(BM_LcFilterBankHop);
BENCHMARK(BM_PlainFoldFftw);
BENCHMARK(BM_LcReverbBlock);
BENCHMARK(BM_PlainPartitionedConvolution);
BENCHMARK(BM_LcBinaural8Sources);

} // namespace

// The ratios are looked up by the registered function names, so the strings here must follow any
// renaming. A run that filters out one of a pair gets a message on stderr, and the exit code is
// still 0.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!reporter.printRatio("lc filter bank / plain fold and FFTW", "BM_LcFilterBankHop", "BM_PlainFoldFftw")) {
        std::fprintf(stderr, "no ratio lc filter bank / plain fold and FFTW: a benchmark did not run\n");
    }
    if (!reporter.printRatio("lc reverb / plain partitioned convolution", "BM_LcReverbBlock",
                             "BM_PlainPartitionedConvolution")) {
        std::fprintf(stderr, "no ratio lc reverb / plain partitioned convolution: a benchmark did not run\n");
    }
    const double block = reporter.secondsPerIteration("BM_LcBinaural8Sources");
    if (block > 0.0) {
        // A block lasts 512 / 48000 s = 10.67 ms, so 2 ms of processing would print 0.1875.
        std::printf("real-time factor lc binaural 8 sources: %.4f\n", block / (kBlock / 48000.0));
    }
    benchmark::Shutdown();
    return 0;
}
