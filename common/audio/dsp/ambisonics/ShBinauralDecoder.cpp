/*
 * Turns blocks of sound-field channels into two ear signals by filtering in the frequency domain.
 * Creation copies the needed filters from a built-in table and scales them. Each block is then
 * transformed once per channel, summed over the channels with each ear's filters, and transformed
 * back once per ear. The second half of each result is kept per ear and added to the next block,
 * so blocks must be processed in order and each stream needs its own decoder.
 */
#include "ShBinauralDecoder.h"

#include "ambisonics/ShCommon.h"
#include "core/VectorOps.h"
#include "tables/DspTables.h"

#include <algorithm>

void sh_binaural_decoder_create(sh_binaural_decoder** out, int order, int blockSize)
{
    *out = nullptr;
    const int channels = sh_channel_count(order);
    if (channels == 0 || blockSize != kShDecoderBlockSize) {
        return;
    }
    const int n = blockSize;
    const size_t bins = static_cast<size_t>(n + 1);
    // The record first: it owns the plan from the moment the plan exists.
    auto decoder = std::make_unique<sh_binaural_decoder>();
    fft_plan* plan = nullptr;
    fft_create(&plan, 2 * n, 1);
    if (!plan) {
        return;
    }
    decoder->fft.reset(plan);
    decoder->channels = channels;
    decoder->blockSize = n;
    decoder->scale = 1.0f / static_cast<float>(2 * n);
    decoder->time.assign(static_cast<size_t>(2 * n), 0.0f);
    decoder->inputRe.assign(static_cast<size_t>(channels), std::vector<float>(bins, 0.0f));
    decoder->inputIm.assign(static_cast<size_t>(channels), std::vector<float>(bins, 0.0f));
    const float* set = dsp_table_sh_decoder();
    for (int ear = 0; ear < 2; ++ear) {
        for (int c = 0; c < channels; ++c) {
            // Table rows are spaced by kShDecoderChannels, but the decoder's own filter list is
            // packed by channels. At order 0 the right ear therefore reads row kShDecoderChannels
            // and stores it as entry 1.
            const size_t row = static_cast<size_t>(ear * kShDecoderChannels + c);
            const float* re = set + row * kShDecoderBins;
            // The imaginary parts follow after all the real rows, in the same row order.
            const float* im = set + (kShDecoderRows + row) * kShDecoderBins;
            // The inverse transform's 1 / (2N) is folded into the filters, which saves a pass per ear.
            decoder->filterRe.emplace_back(re, re + bins);
            decoder->filterIm.emplace_back(im, im + bins);
            vec_scale(decoder->filterRe.back().data(), decoder->filterRe.back().data(), decoder->scale, n + 1);
            vec_scale(decoder->filterIm.back().data(), decoder->filterIm.back().data(), decoder->scale, n + 1);
        }
    }
    decoder->overlap.assign(2, std::vector<float>(static_cast<size_t>(n), 0.0f));
    for (std::vector<float>* v : {&decoder->sumRe, &decoder->sumIm}) {
        v->assign(bins, 0.0f);
    }
    *out = decoder.release();
}

void sh_binaural_decoder_process(sh_binaural_decoder* decoder, const float* const* inputs, float* const* outputs)
{
    const int n = decoder->blockSize;
    const int bins = n + 1;
    const int channels = decoder->channels;
    float* time = decoder->time.data();
    // The buffer still holds the last inverse transform. Only its first N samples are replaced per
    // channel below, so the zero padding in the upper half is set once here and relies on the
    // forward transform leaving its input unchanged.
    std::fill(time, time + 2 * n, 0.0f);
    for (int c = 0; c < channels; ++c) {
        std::copy(inputs[c], inputs[c] + n, time);
        fft_forward(decoder->fft.get(), time, decoder->inputRe[static_cast<size_t>(c)].data(),
                    decoder->inputIm[static_cast<size_t>(c)].data());
    }
    float* sumRe = decoder->sumRe.data();
    float* sumIm = decoder->sumIm.data();
    // All inputs have been read by now, so writing an ear's output cannot disturb a channel still
    // to be transformed.
    for (int ear = 0; ear < 2; ++ear) {
        std::fill(sumRe, sumRe + bins, 0.0f);
        std::fill(sumIm, sumIm + bins, 0.0f);
        for (int c = 0; c < channels; ++c) {
            // Complex multiply-accumulate of the channel spectrum with the ear's filter, in one pass.
            const size_t f = static_cast<size_t>(ear * channels + c);
            const float* xRe = decoder->inputRe[static_cast<size_t>(c)].data();
            const float* xIm = decoder->inputIm[static_cast<size_t>(c)].data();
            const float* hRe = decoder->filterRe[f].data();
            const float* hIm = decoder->filterIm[f].data();
            for (int k = 0; k < bins; ++k) {
                sumRe[k] += xRe[k] * hRe[k] - xIm[k] * hIm[k];
                sumIm[k] += xRe[k] * hIm[k] + xIm[k] * hRe[k];
            }
        }
        fft_inverse(decoder->fft.get(), sumRe, sumIm, time);
        float* overlap = decoder->overlap[static_cast<size_t>(ear)].data();
        // A block of 512 samples through 513 taps gives 512 + 513 - 1 = 1024 samples, exactly the
        // transform length, so nothing wraps round. The old tail must be added before the next
        // line replaces it with the new one.
        vec_add(time, overlap, outputs[ear], n);
        std::copy(time + n, time + 2 * n, overlap);
    }
}

void sh_binaural_decoder_free(sh_binaural_decoder* decoder)
{
    delete decoder;
}
