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
    int channels() const { return frameChannels; }

    void resetToFullGain();
    void setSilent();
    void startFadeOut();
    void armFadeIn();
    bool isSilent() const { return step == LastStep; }
    bool isSteady() const { return direction == 0; }
    int currentStep() const { return step; }
    // The gain of step for float samples.
    float gain(int step) const { return tables[0][static_cast<size_t>(step)]; }

    // In place on float samples.
    void apply(float* samples, quint64 count);
    // Converts count integer samples into dst with the table gain, advancing the fade.
    void convert(float* dst, const qint32* src, quint64 count);
    void convert(float* dst, const qint16* src, quint64 count);

private:
    template <class T>
    void run(float* dst, const T* src, quint64 count, const std::vector<float>& table);
    void advanceFrame();

    int flags;
    int frameChannels = 1;
    std::array<std::vector<float>, 3> tables; // float, 16-bit, 32-bit
    int step = 0;
    int direction = 0;
    int sampleInFrame = 0;
};
