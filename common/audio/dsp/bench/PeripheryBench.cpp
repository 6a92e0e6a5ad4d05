// The small-array and ambisonic periphery of the DSP library against bare FFTW (FFTW_MEASURE plans):
// - one block of the 4-microphone SPAC encoder against the plain way to its lag correlations: r2c of
//   the four 2048-sample frames and, per analysed band (9 to 29) and microphone pair, a c2r transform
//   of the band's zero-padded cross-spectrum read at the searched lags;
//   "ratio spac encoder / FFTW lag search";
// - one block of the SH binaural decoder against its 4 forward and 2 inverse 1024-point transforms;
//   "ratio sh binaural decoder / its FFTW transforms";
// - "real-time factor spac encoder": processing time of a block / the block's duration.

#include "PhoneArrayFixture.h"
#include "RatioReporter.h"

#include "ambisonics/ShBinauralDecoder.h"
#include "core/DirectionTable.h"
#include "encoder/SpacEncoder.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kEncoderMics = 4;
constexpr int kEncoderId = 2; // four microphones, both pairs searched

// Builds the test signal on the first call and hands out the same one afterwards, so both encoder
// benchmarks read equal samples. They call it before their timed loops, which keeps the building
// out of the measurement.
const std::vector<std::vector<float>>& encoderWave()
{
    static const std::vector<std::vector<float>> wave = [] {
        // This encoder exists only to supply the microphone positions. They are copied into
        // vectors before the smart pointer releases it at the end of the lambda.
        spac_encoder* raw = nullptr;
        spac_encoder_create(&raw, kEncoderId);
        SpacEncoderPtr encoder(raw);
        const spac_encoder_params& p = encoder->params;
        return PhoneArrayFixture(std::vector<float>(p.micAzimuths, p.micAzimuths + kEncoderMics),
                                 std::vector<float>(p.micElevations, p.micElevations + kEncoderMics),
                                 std::vector<float>(p.micRadii, p.micRadii + kEncoderMics), 16384)
            .planeWave(40.0f, 0.0f, 3, 0.1f);
    }();
    return wave;
}

void BM_SpacEncoder(benchmark::State& state)
{
    spac_encoder* raw = nullptr;
    spac_encoder_create(&raw, kEncoderId);
    SpacEncoderPtr encoder(raw);
    direction_table* table = nullptr;
    direction_table_create(&table, 32);
    DirectionTablePtr directions(table);
    const auto& wave = encoderWave();
    int offset = 0;
    for (auto _ : state) {
        const float* inputs[kEncoderMics];
        for (int m = 0; m < kEncoderMics; ++m) {
            inputs[m] = wave[static_cast<size_t>(m)].data() + offset;
        }
        spac_encoder_process(encoder.get(), directions.get(), inputs, kEncoderMics);
        // Wrapping at the size less one hop keeps offset + kSpacEncoderHop inside the wave, so a
        // hop read from any offset never runs past its end.
        offset = (offset + kSpacEncoderHop) % (static_cast<int>(wave[0].size()) - kSpacEncoderHop);
        benchmark::DoNotOptimize(directions->azimuth.data());
    }
}

// Buffers, plans and band edges of the plain lag search, set up once outside the timed loop. The
// destructor releases raw pointers, so use it as a single object: a copy would share them.
struct FftwLagSearch
{
    static constexpr int kSize = kSpacEncoderFftSize;
    static constexpr int kBins = kSize / 2 + 1;
    FftwLagSearch()
    {
        time = fftwf_alloc_real(kSize);
        for (fftwf_complex*& spectrum : spectra) {
            spectrum = fftwf_alloc_complex(kBins);
        }
        cross = fftwf_alloc_complex(kBins);
        lagTime = fftwf_alloc_real(kSize);
        // Planned on spectra[0] but also run on the other spectra through fftwf_execute_dft_r2c,
        // which needs arrays aligned like the planned ones. Allocating each spectrum with
        // fftwf_alloc_complex provides that.
        forward = fftwf_plan_dft_r2c_1d(kSize, time, spectra[0], FFTW_MEASURE);
        inverse = fftwf_plan_dft_c2r_1d(kSize, cross, lagTime, FFTW_MEASURE);
        spac_encoder* raw = nullptr;
        spac_encoder_create(&raw, kEncoderId);
        // Band b covers the bins from edges[b] up to but not including edges[b + 1], so there is
        // one more edge than there are bands. The copy lets the encoder be freed straight away.
        edges.assign(raw->edges, raw->edges + kSpacEncoderBands + 1);
        spac_encoder_free(raw);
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
    fftwf_complex* spectra[kEncoderMics];
    fftwf_complex* cross;
    float* lagTime;
    fftwf_plan forward, inverse;
    std::vector<int16_t> edges;
};

// Costs 4 forward transforms per block and, for 21 bands and two pairs, 42 inverse ones. The best
// lag is overwritten from band to band and serves only to keep the search from being optimised
// away.
void BM_FftwEncoderLagSearch(benchmark::State& state)
{
    FftwLagSearch plain;
    const auto& wave = encoderWave();
    int offset = 0;
    int best[2] = {0, 0};
    const int reach[2] = {22, 5}; // the two pairs' searched lags of array 2
    for (auto _ : state) {
        for (int m = 0; m < kEncoderMics; ++m) {
            std::memcpy(plain.time, wave[static_cast<size_t>(m)].data() + offset, sizeof(float) * FftwLagSearch::kSize);
            fftwf_execute_dft_r2c(plain.forward, plain.time, plain.spectra[m]);
        }
        // The wrap is at the size less a whole frame, not less a hop as in BM_SpacEncoder, because
        // each pass copies kSize samples from offset.
        offset = (offset + kSpacEncoderHop) % (static_cast<int>(wave[0].size()) - FftwLagSearch::kSize);
        for (int band = 9; band <= 29; ++band) {
            for (int pair = 0; pair < 2; ++pair) {
                // Pair 0 correlates microphones 2 and 1, pair 1 microphones 1 and 3.
                const fftwf_complex* a = plain.spectra[pair == 0 ? 2 : 1];
                const fftwf_complex* b = plain.spectra[pair == 0 ? 1 : 3];
                // The band loop writes only its own bins and the inverse transform destroys its
                // input, so all the bins have to be cleared for every band and pair.
                std::memset(plain.cross, 0, sizeof(fftwf_complex) * FftwLagSearch::kBins);
                for (int k = plain.edges[static_cast<size_t>(band)]; k < plain.edges[static_cast<size_t>(band) + 1];
                     ++k) {
                    // This is a times the conjugate of b, so the inverse transform peaks at a
                    // positive lag when a is the later signal: a delayed by 3 samples against b
                    // peaks at l = 3.
                    plain.cross[k][0] = a[k][0] * b[k][0] + a[k][1] * b[k][1];
                    plain.cross[k][1] = a[k][1] * b[k][0] - a[k][0] * b[k][1];
                }
                fftwf_execute(plain.inverse);
                float top = -1e30f;
                for (int l = -reach[pair]; l <= reach[pair]; ++l) {
                    // Negative lags sit at the end of the circular result: with 2048 points, l =
                    // -22 reads sample 2026, l = 0 reads 0 and l = 22 reads 22. The values stay
                    // unscaled, which does not move the peak.
                    const float v = plain.lagTime[(FftwLagSearch::kSize + l) % FftwLagSearch::kSize];
                    // The strict comparison keeps the lowest lag when several are equal.
                    if (v > top) {
                        top = v;
                        best[pair] = l;
                    }
                }
            }
        }
        benchmark::DoNotOptimize(best);
    }
}

// The generator is seeded afresh with a fixed value on each call, so the decoder and the bare
// transforms start from the same four channels.
std::vector<std::vector<float>> decoderInput()
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<std::vector<float>> field(4, std::vector<float>(kShDecoderBlockSize));
    for (auto& channel : field) {
        for (float& v : channel) {
            v = uniform(random);
        }
    }
    return field;
}

void BM_ShBinauralDecoder(benchmark::State& state)
{
    sh_binaural_decoder* raw = nullptr;
    sh_binaural_decoder_create(&raw, 1, kShDecoderBlockSize);
    ShBinauralDecoderPtr decoder(raw);
    const auto field = decoderInput();
    const float* inputs[4] = {field[0].data(), field[1].data(), field[2].data(), field[3].data()};
    std::vector<float> left(kShDecoderBlockSize), right(kShDecoderBlockSize);
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        sh_binaural_decoder_process(decoder.get(), inputs, outputs);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
}

void BM_FftwDecoderTransforms(benchmark::State& state)
{
    // A block fills half of a transform twice its length. Real input needs only size / 2 + 1 bins,
    // 513 for 1024 points, as the rest are their conjugates.
    constexpr int size = 2 * kShDecoderBlockSize, bins = size / 2 + 1;
    float* time = fftwf_alloc_real(size);
    fftwf_complex* spectrum = fftwf_alloc_complex(bins);
    std::memset(time, 0, sizeof(float) * size);
    std::memset(spectrum, 0, sizeof(fftwf_complex) * bins);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(size, time, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(size, spectrum, time, FFTW_MEASURE);
    const auto field = decoderInput();
    for (auto _ : state) {
        for (int c = 0; c < 4; ++c) {
            std::memcpy(time, field[static_cast<size_t>(c)].data(), sizeof(float) * kShDecoderBlockSize);
            fftwf_execute(forward);
        }
        for (int ear = 0; ear < 2; ++ear) {
            fftwf_execute(inverse);
        }
        benchmark::DoNotOptimize(time);
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(time);
    fftwf_free(spectrum);
}

BENCHMARK(BM_SpacEncoder);
BENCHMARK(BM_FftwEncoderLagSearch);
BENCHMARK(BM_ShBinauralDecoder);
BENCHMARK(BM_FftwDecoderTransforms);

} // namespace

// Prints both ratios, then the real-time factor. The names passed to the reporter must match the
// registered functions, and a missing benchmark changes the output but not the exit code.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool complete = reporter.printRatio("spac encoder / FFTW lag search", "BM_SpacEncoder", "BM_FftwEncoderLagSearch");
    // The call stands to the left of && so that this ratio is still printed when the first is
    // missing; with complete in front, short-circuiting would skip it.
    complete = reporter.printRatio("sh binaural decoder / its FFTW transforms", "BM_ShBinauralDecoder",
                                   "BM_FftwDecoderTransforms") &&
               complete;
    if (!complete) {
        std::fprintf(stderr, "a ratio is missing: a benchmark did not run\n");
    }
    const double block = reporter.secondsPerIteration("BM_SpacEncoder");
    if (block > 0.0) {
        // One iteration handles one hop, so its duration at 48 kHz is the time available for it.
        std::printf("real-time factor spac encoder: %.4f\n", block / (kSpacEncoderHop / 48000.0));
    }
    benchmark::Shutdown();
    return 0;
}
