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
    fft_plan* plan = nullptr;
    fft_create(&plan, 2 * n, 1);
    if (!plan) {
        return;
    }
    auto decoder = std::make_unique<sh_binaural_decoder>();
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
            const size_t row = static_cast<size_t>(ear * kShDecoderChannels + c);
            const float* re = set + row * kShDecoderBins;
            const float* im = set + (kShDecoderRows + row) * kShDecoderBins;
            decoder->filterRe.emplace_back(re, re + bins);
            decoder->filterIm.emplace_back(im, im + bins);
        }
    }
    decoder->overlap.assign(2, std::vector<float>(static_cast<size_t>(n), 0.0f));
    for (std::vector<float>* v : {&decoder->sumRe, &decoder->sumIm, &decoder->productRe, &decoder->productIm}) {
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
    std::fill(time, time + 2 * n, 0.0f);
    for (int c = 0; c < channels; ++c) {
        std::copy(inputs[c], inputs[c] + n, time);
        fft_forward(decoder->fft.get(), time, decoder->inputRe[static_cast<size_t>(c)].data(),
                    decoder->inputIm[static_cast<size_t>(c)].data());
    }
    for (int ear = 0; ear < 2; ++ear) {
        std::fill(decoder->sumRe.begin(), decoder->sumRe.end(), 0.0f);
        std::fill(decoder->sumIm.begin(), decoder->sumIm.end(), 0.0f);
        for (int c = 0; c < channels; ++c) {
            const size_t f = static_cast<size_t>(ear * channels + c);
            vec_complex_mul(decoder->inputRe[static_cast<size_t>(c)].data(),
                            decoder->inputIm[static_cast<size_t>(c)].data(), decoder->filterRe[f].data(),
                            decoder->filterIm[f].data(), decoder->productRe.data(), decoder->productIm.data(), bins);
            vec_add(decoder->sumRe.data(), decoder->productRe.data(), decoder->sumRe.data(), bins);
            vec_add(decoder->sumIm.data(), decoder->productIm.data(), decoder->sumIm.data(), bins);
        }
        fft_inverse(decoder->fft.get(), decoder->sumRe.data(), decoder->sumIm.data(), time);
        vec_scale(time, time, decoder->scale, 2 * n);
        float* overlap = decoder->overlap[static_cast<size_t>(ear)].data();
        vec_add(time, overlap, outputs[ear], n);
        std::copy(time + n, time + 2 * n, overlap);
    }
}

void sh_binaural_decoder_free(sh_binaural_decoder* decoder)
{
    delete decoder;
}
