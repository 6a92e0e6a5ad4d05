/*
 * Applies a gain ramp to audio samples while copying, converting or rewriting them. The
 * constructor works out a table of 512 gains per sample type, with the scaling to float included,
 * so a sample costs one lookup and one product. The step picks the gain and the direction says
 * whether it moves after a completed frame. run handles equal channel counts and remap differing
 * ones, and both keep their place within a frame between calls. setChannels resets the ramp, so
 * fades must be set up after it.
 */
#include "AudioFader.h"

#include <algorithm>
#include <cmath>

namespace {

// The steady-gain pass, unrolled so that the compiler packs it into vector instructions.
template <class T>
void scaleInto(float* __restrict dst, const T* __restrict src, quint64 count, float gain)
{
    // The __restrict pointers promise that the two ranges do not overlap, so run sends its
    // in-place case to scaleInPlace. A count of 19 makes two blocks of 8 and leaves 3 for the
    // second loop.
    quint64 k = 0;
    for (; k + 8 <= count; k += 8) {
        for (int j = 0; j < 8; ++j) {
            dst[k + static_cast<quint64>(j)] = static_cast<float>(src[k + static_cast<quint64>(j)]) * gain;
        }
    }
    for (; k < count; ++k) {
        dst[k] = static_cast<float>(src[k]) * gain;
    }
}

void scaleInPlace(float* samples, quint64 count, float gain)
{
    quint64 k = 0;
    for (; k + 8 <= count; k += 8) {
        for (int j = 0; j < 8; ++j) {
            samples[k + static_cast<quint64>(j)] *= gain;
        }
    }
    for (; k < count; ++k) {
        samples[k] *= gain;
    }
}

} // namespace

AudioFader::AudioFader(int tableFlags, float gainDb)
    : flags(tableFlags)
{
    // Decibels of amplitude: -20 dB gives 0.1 and 0 dB gives 1.
    const double gain = std::pow(10.0, gainDb / 20.0);
    // Full scale of each sample type, divided out in the table: the 16-bit sample -32768 becomes
    // -1.0 at step 0 and 0 dB.
    const double scales[3] = {1.0, 32768.0, 2147483648.0};
    for (int t = 0; t < 3; ++t) {
        // The float table is always kept: the in-place fades use it.
        if (t != 0 && !(flags & (1 << t))) {
            // The table stays empty, which the integer conversions test for before they choose
            // one.
            continue;
        }
        tables[t].resize(Steps);
        for (int i = 0; i < Steps; ++i) {
            // The angle runs from 0 at step 0 to a quarter turn at step 511, since 511/1022 is one
            // half. The squared cosine falls from 1 to nearly 0 and is flat at both ends, so a
            // fade starts and stops without a kink.
            const double c = std::cos(i * M_PI / 1022.0);
            tables[t][static_cast<size_t>(i)] = static_cast<float>(c * c * gain / scales[t]);
        }
    }
}

void AudioFader::setChannels(int channels)
{
    setChannels(channels, channels);
}

void AudioFader::setChannels(int inputChannels, int outputChannels)
{
    // At least 1, because run divides by the channel count.
    frameChannels = inputChannels > 0 ? inputChannels : 1;
    outChannels = outputChannels > 0 ? outputChannels : 1;
    step = 0;
    direction = 0;
    sampleInFrame = 0;
    producedInFrame = 0;
}

quint64 AudioFader::samplesLeftInFadeIn() const
{
    if (direction >= 0) {
        return 0;
    }
    // One step falls per frame, less what the current frame has already used: at step 3 with 2
    // channels and 1 sample consumed, 3 * 2 - 1 = 5 samples are left.
    const qint64 left = qint64(step) * frameChannels - sampleInFrame;
    return left > 0 ? quint64(left) : 0;
}

void AudioFader::resetToFullGain()
{
    // The direction is left alone, here and in setSilent, so a running fade goes on from the new
    // step.
    step = 0;
}

void AudioFader::setSilent()
{
    step = LastStep;
}

void AudioFader::startFadeOut()
{
    // Starts from the present step, so a fade-in that is turned round midway continues from its
    // own gain without a jump.
    direction = 1;
}

void AudioFader::armFadeIn()
{
    step = LastStep;
    direction = -1;
}

void AudioFader::advanceFrame()
{
    sampleInFrame = 0;
    producedInFrame = 0;
    stepOnce();
}

void AudioFader::stepOnce()
{
    if (direction == 0) {
        return;
    }
    step += direction;
    // Reaching either end clears the direction, which makes the fader steady and lets run take its
    // flat pass. A whole fade takes 511 frames.
    if (step <= 0) {
        step = 0;
        direction = 0;
    } else if (step >= LastStep) {
        step = LastStep;
        direction = 0;
    }
}

template <class T>
void AudioFader::run(float* dst, const T* src, quint64 count, const std::vector<float>& table)
{
    quint64 i = 0;
    while (i < count) {
        if (direction == 0 && sampleInFrame == 0) {
            // Steady gain: one flat pass over the whole frames, the common case.
            const quint64 whole = (count - i) / static_cast<quint64>(frameChannels) * frameChannels;
            // Only whole frames go through here: of 7 stereo samples, 6 are scaled at once and the
            // last goes through the loop below, which leaves the frame open for the next call.
            const float g = table[static_cast<size_t>(step)];
            if (static_cast<const void*>(dst) == static_cast<const void*>(src)) {
                scaleInPlace(dst + i, whole, g);
            } else {
                scaleInto(dst + i, src + i, whole, g);
            }
            i += whole;
            if (i == count) {
                break;
            }
        }
        const float g = table[static_cast<size_t>(step)];
        dst[i] = static_cast<float>(src[i]) * g;
        ++i;
        ++producedInFrame;
        // The step moves only when the frame is complete, so the channels of one frame share the
        // same gain.
        if (++sampleInFrame == frameChannels) {
            advanceFrame();
        }
    }
}

void AudioFader::apply(float* samples, quint64 count)
{
    run(samples, samples, count, tables[0]);
}

void AudioFader::convert(float* dst, const qint32* src, quint64 count)
{
    run(dst, src, count, tables[2].empty() ? tables[0] : tables[2]);
}

void AudioFader::convert(float* dst, const qint16* src, quint64 count)
{
    run(dst, src, count, tables[1].empty() ? tables[0] : tables[1]);
}

template <class T>
void AudioFader::remap(float* dst, quint64 dstCount, quint64* written, const T* src, quint64 srcCount,
                       quint64* consumed, qint64 fadeOutAt, const std::vector<float>& table)
{
    const int common = std::min(frameChannels, outChannels);
    quint64 in = 0;
    quint64 out = 0;
    bool fadeStarted = false;
    for (;;) {
        // Tested before a sample is taken, so a position equal to srcCount still starts the fade
        // for the next call. The flag stops a restart while in stands still during zero fill.
        // Within a frame, the gain first changes at the frame's end.
        if (!fadeStarted && fadeOutAt >= 0 && in == quint64(fadeOutAt)) {
            startFadeOut();
            fadeStarted = true;
        }
        // A frame passes through copying, then zero fill or skipping. From 4 channels to 2, two
        // samples are copied and two skipped; from 1 to 2, one is copied and one zero added.
        if (producedInFrame < common) {
            if (in == srcCount || out == dstCount) {
                break;
            }
            dst[out++] = static_cast<float>(src[in++]) * table[static_cast<size_t>(step)];
            ++sampleInFrame;
            ++producedInFrame;
        } else if (producedInFrame < outChannels) {
            // Zero fill needs no input, so a frame can be finished after the source has run out.
            if (out == dstCount) {
                break;
            }
            dst[out++] = 0.0f;
            ++producedInFrame;
        } else {
            if (in == srcCount) {
                break;
            }
            ++in;
            ++sampleInFrame;
        }
        if (sampleInFrame == frameChannels && producedInFrame == outChannels) {
            advanceFrame();
        }
    }
    *written = out;
    *consumed = in;
}

void AudioFader::convert(float* dst, quint64 dstCount, quint64* written, const float* src, quint64 srcCount,
                         quint64* consumed, qint64 fadeOutAt)
{
    remap(dst, dstCount, written, src, srcCount, consumed, fadeOutAt, tables[0]);
}

void AudioFader::convert(float* dst, quint64 dstCount, quint64* written, const qint16* src, quint64 srcCount,
                         quint64* consumed, qint64 fadeOutAt)
{
    remap(dst, dstCount, written, src, srcCount, consumed, fadeOutAt, tables[1].empty() ? tables[0] : tables[1]);
}

void AudioFader::convert(float* dst, quint64 dstCount, quint64* written, const qint32* src, quint64 srcCount,
                         quint64* consumed, qint64 fadeOutAt)
{
    remap(dst, dstCount, written, src, srcCount, consumed, fadeOutAt, tables[2].empty() ? tables[0] : tables[2]);
}

void AudioFader::writeSilence(float* dst, quint64 count)
{
    for (quint64 i = 0; i < count; ++i) {
        dst[i] = 0.0f;
        // Frames are counted in output samples here, as no input is consumed.
        if (++producedInFrame == outChannels) {
            sampleInFrame = frameChannels;
            advanceFrame();
        }
    }
}
