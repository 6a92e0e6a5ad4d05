// The SPAC analysis of one block of the camera's eight microphones (their STFT and the analyser)
// against the plain way to the same lag correlations with FFTW: r2c of the eight blocks and, for each
// correlated band and both microphone pairs, an inverse transform of the band's cross-spectrum read at
// the 20 candidate lags (FFTW_MEASURE plans). Prints "ratio spac analysis / FFTW lag search: ours /
// reference" and the real-time factor of the whole chain to two ears (processing time of a block /
// the block's duration; below 1 is faster than real time).

#include "MicArrayFixture.h"
#include "RatioReporter.h"
#include "SpacAnalysisRig.h"
#include "SpacChain.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kBlock = 512;
constexpr int kSize = 1024;
constexpr int kBins = kSize / 2 + 1;

const std::vector<std::vector<float>>& planeWave()
{
    static const std::vector<std::vector<float>> wave =
        MicArrayFixture(0, 8192).planeWave(40.0f, 20.0f, 1, 0.1f, MicArrayFixture::Order::AnalysisSlots);
    return wave;
}

void BM_SpacAnalysis(benchmark::State& state)
{
    SpacAnalysisRig rig(0);
    const auto& wave = planeWave();
    for (auto _ : state) {
        rig.transform(wave);
        spac_analyser_process(rig.analyser(), rig.directions(), rig.config(), rig.buffers()->input_spectra.data());
        benchmark::DoNotOptimize(rig.directions()->directness.data());
    }
}

struct FftwLagSearch
{
    FftwLagSearch()
    {
        time = fftwf_alloc_real(kSize);
        for (fftwf_complex*& spectrum : spectra) {
            spectrum = fftwf_alloc_complex(kBins);
        }
        cross = fftwf_alloc_complex(kBins);
        lagTime = fftwf_alloc_real(kSize);
        forward = fftwf_plan_dft_r2c_1d(kSize, time, spectra[0], FFTW_MEASURE);
        inverse = fftwf_plan_dft_c2r_1d(kSize, cross, lagTime, FFTW_MEASURE);
        spac_config* config = nullptr;
        spac_config_create(&config, 32, 8, 36, 20, kSize, 0, 48000);
        lastBin.assign(config->band_last_bin.begin(), config->band_last_bin.end());
        spac_config_free(config);
    }
    ~FftwLagSearch()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(time);
        for (fftwf_complex* spectrum : spectra) {
            fftwf_free(spectrum);
        }
        fftwf_free(cross);
        fftwf_free(lagTime);
    }
    float* time;
    fftwf_complex* spectra[8]; // separately allocated, so every one has the plan's alignment
    fftwf_complex* cross;
    float* lagTime;
    fftwf_plan forward, inverse;
    std::vector<int32_t> lastBin;
};

void BM_FftwLagSearch(benchmark::State& state)
{
    FftwLagSearch plain;
    const auto& wave = planeWave();
    int sample = 0;
    int32_t best[2] = {0, 0};
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i) {
            const std::vector<float>& x = wave[static_cast<size_t>(i)];
            const size_t start = static_cast<size_t>(sample) % (x.size() - kSize);
            std::memcpy(plain.time, x.data() + start, sizeof(float) * kSize);
            fftwf_execute_dft_r2c(plain.forward, plain.time, plain.spectra[i]);
        }
        sample += kBlock;
        for (int band = 5; band < 31; ++band) {
            const int first = plain.lastBin[static_cast<size_t>(band - 1)] + 1;
            const int last = plain.lastBin[static_cast<size_t>(band)];
            for (int pair = 0; pair < 2; ++pair) {
                const fftwf_complex* a = plain.spectra[0];
                const fftwf_complex* b = plain.spectra[pair + 1];
                std::memset(plain.cross, 0, sizeof(fftwf_complex) * kBins);
                float norm = 0.0f;
                for (int k = first; k <= last; ++k) {
                    plain.cross[k][0] = a[k][0] * b[k][0] + a[k][1] * b[k][1];
                    plain.cross[k][1] = a[k][0] * b[k][1] - a[k][1] * b[k][0];
                    norm += std::hypot(a[k][0], a[k][1]) * std::hypot(b[k][0], b[k][1]);
                }
                fftwf_execute(plain.inverse);
                // Lag l of the correlation sits at sample -l of the inverse (circularly).
                float top = -2.0f;
                for (int d = 0; d < 20; ++d) {
                    const int l = d - 4;
                    const float rho = plain.lagTime[(kSize - l) % kSize] / (2.0f * norm + 1e-30f);
                    if (rho > top) {
                        top = rho;
                        best[pair] = d;
                    }
                }
            }
        }
        benchmark::DoNotOptimize(best);
    }
}

void BM_SpacBinauralBlock(benchmark::State& state)
{
    SpacChain chain(0);
    const std::vector<std::vector<float>> inputs =
        MicArrayFixture(0, 8192).planeWave(-60.0f, 10.0f, 2, 0.1f, MicArrayFixture::Order::CameraInputs);
    std::vector<const float*> pointers(8);
    std::vector<float> left(kBlock), right(kBlock);
    int sample = 0;
    double yaw = 0.0;
    for (auto _ : state) {
        const size_t start = static_cast<size_t>(sample) % (inputs[0].size() - kBlock);
        for (size_t c = 0; c < 8; ++c) {
            pointers[c] = inputs[c].data() + start;
        }
        chain.process(pointers.data(), yaw, 0.0, 0.0, left.data(), right.data());
        sample += kBlock;
        yaw += 0.5;
        benchmark::DoNotOptimize(left.data());
    }
}

BENCHMARK(BM_SpacAnalysis);
BENCHMARK(BM_FftwLagSearch);
BENCHMARK(BM_SpacBinauralBlock);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!reporter.printRatio("spac analysis / FFTW lag search", "BM_SpacAnalysis", "BM_FftwLagSearch")) {
        std::fprintf(stderr, "no ratio spac analysis / FFTW lag search: a benchmark did not run\n");
    }
    const double block = reporter.secondsPerIteration("BM_SpacBinauralBlock");
    if (block > 0.0) {
        std::printf("real-time factor spac binaural: %.4f\n", block / (kBlock / 48000.0));
    }
    benchmark::Shutdown();
    return 0;
}
