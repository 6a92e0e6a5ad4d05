#pragma once

#include <QObject>
#include <QtGlobal>

// The audio player's view of a source of interleaved float audio.
class AudioSource
{
public:
    virtual int sampleRate() = 0;
    virtual int channelCount() = 0;
    virtual bool reservedQuery1() { return false; }
    virtual bool isAmbisonic() { return false; }
    virtual bool reservedQuery2() { return false; }
    // Reads up to count samples; 0 when all came, -2 when fewer were there, -5 when the read
    // stopped at a change of the metadata.
    virtual int read(float* samples, quint64 count, quint64* readCount, int timeoutMs) = 0;
    // Copies the metadata block of the samples now being read; false when there is none.
    virtual bool currentMetadata(void* out) = 0;
    virtual ~AudioSource() = default;
};

Q_DECLARE_INTERFACE(AudioSource, "AudioSource")
