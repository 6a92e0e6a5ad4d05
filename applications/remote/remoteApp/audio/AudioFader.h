#pragma once

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <vector>

// Per-frame gain ramp of the audio source buffer: full gain at step 0, near silence at step 511,
// one step per completed frame while a fade runs. A value member of its buffer, used only by the
// side (writer or reader) that owns it.
class AudioFader
{
public:
    enum TableFlag
    {
        FloatTable = 1,
        Int16Table = 2,
        Int32Table = 4,
    };
    static constexpr int Steps = 512;
    static constexpr int LastStep = Steps - 1;

    AudioFader(int tableFlags, float gainDb);

    // Starts over with channels samples per frame, at full gain and steady.
    void setChannels(int channels);
    // The same with frames of input channels converted into frames of output channels.
    void setChannels(int inputChannels, int outputChannels);
    int channels() const { return frameChannels; }
    int outputChannels() const { return outChannels; }

    void resetToFullGain();
    void setSilent();
    void startFadeOut();
    void armFadeIn();
    bool isSilent() const { return step == LastStep; }
    bool isSteady() const { return direction == 0; }
    int currentStep() const { return step; }
    // The gain of step for float samples.
    float gain(int step) const { return tables[0][static_cast<size_t>(step)]; }

    // Samples still to consume before a running fade-in reaches full gain; 0 when none runs.
    quint64 samplesLeftInFadeIn() const;
    // Moves the step once in the fade's direction, stopping at either end.
    void stepOnce();

    // In place on float samples.
    void apply(float* samples, quint64 count);
    // Converts count integer samples into dst with the table gain, advancing the fade.
    void convert(float* dst, const qint32* src, quint64 count);
    void convert(float* dst, const qint16* src, quint64 count);
    // Frame by frame between different channel counts: the first min(input, output) samples of a
    // frame are copied with the gain, surplus output samples get 0, surplus input samples are
    // skipped. Stops when either side runs out, a frame may continue in the next call. A fade-out
    // starts once fadeOutAt input samples are consumed (-1: never).
    void convert(float* dst, quint64 dstCount, quint64* written, const float* src, quint64 srcCount, quint64* consumed,
                 qint64 fadeOutAt);
    void convert(float* dst, quint64 dstCount, quint64* written, const qint16* src, quint64 srcCount, quint64* consumed,
                 qint64 fadeOutAt);
    void convert(float* dst, quint64 dstCount, quint64* written, const qint32* src, quint64 srcCount, quint64* consumed,
                 qint64 fadeOutAt);
    // count output samples of silence, counted into frames so that a running fade moves on.
    void writeSilence(float* dst, quint64 count);

private:
    template <class T>
    void run(float* dst, const T* src, quint64 count, const std::vector<float>& table);
    template <class T>
    void remap(float* dst, quint64 dstCount, quint64* written, const T* src, quint64 srcCount, quint64* consumed,
               qint64 fadeOutAt, const std::vector<float>& table);
    void advanceFrame();

    int flags;
    int frameChannels = 1; // input samples per frame
    int outChannels = 1;
    std::array<std::vector<float>, 3> tables; // float, 16-bit, 32-bit
    int step = 0;
    int direction = 0;
    int sampleInFrame = 0;   // input samples consumed in the current frame
    int producedInFrame = 0; // output samples produced in the current frame
};
