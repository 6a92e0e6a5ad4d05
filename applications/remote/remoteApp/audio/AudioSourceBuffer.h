#pragma once

#include "AudioChannelMetadata.h"
#include "AudioFader.h"
#include "AudioSource.h"
#include "SampleSemaphore.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QVector>
#include <atomic>
#include <utility>

class AudioSourcePlayer;

// The ring of interleaved float audio between the frame decoder (the one writer) and the audio
// player's callback (the one reader). free and used hand samples from one side to the other;
// streamLock serialises the reader operations (read, skipTo, fadeOutForStop) and the destructor;
// metadataLock guards pendingMetadata, current and m_nextMetadataChange; stateLock guards
// channels, rate, player and playerReady for the GUI-side callers. initialize runs before either side starts.
class AudioSourceBuffer : public QObject, public AudioSource
{
    Q_OBJECT
    Q_INTERFACES(AudioSource)

public:
    using ReadCallback = void (*)(void* context);

    AudioSourceBuffer();
    ~AudioSourceBuffer() override;

    // Restarts the ring: every sample and metadata block is dropped.
    bool initialize(int channels, int sampleRate, int lengthMs, bool fadeInAtStart);
    bool isInitialized() const;
    void uninitialize();

    // Converts signed samples into the ring; false, writing nothing and leaving the block with the
    // caller, when the room did not become free within the time-out.
    bool writeInt32(const qint32* samples, quint64 count, AudioChannelMetadata* metadata, bool discontinuity,
                    int timeoutMs);
    bool writeInt16(const qint16* samples, quint64 count, AudioChannelMetadata* metadata, bool discontinuity,
                    int timeoutMs);
    bool writeSilence(quint64 count, int timeoutMs);
    // Room for min(count, samples up to the ring's end), or {null, 0} on time-out.
    std::pair<float*, quint64> reserveWrite(quint64 count, int timeoutMs);
    void commitWrite(quint64 reserved, quint64 written);
    // Publishes n samples written at writeIndex into room already taken from free.
    void commitSamples(quint64 n);
    // Takes the block; it describes the samples written from now on.
    void addMetadata(AudioChannelMetadata* block);

    int sampleRate() override;
    int channelCount() override;
    bool isAmbisonic() override;
    int read(float* samples, quint64 count, quint64* readCount, int timeoutMs) override;
    bool currentMetadata(void* out) override;

    bool checkMetadataChange();
    // Drops buffered audio up to timeNs (-1: everything); 0, -3 when it could not, -5 when a
    // metadata block became current.
    int skipTo(quint64 timeNs);
    // Nanoseconds of audio read or skipped since the previous call. Lock-free.
    quint64 takeElapsedPlaybackTime();
    // Fades the unread audio out and holds it near silence; the callbacks still to play.
    int fadeOutForStop(int framesPerCallback);

    void setPlayer(AudioSourcePlayer* player);
    void clearPlayer(AudioSourcePlayer* player);
    bool hasPlayer() const;
    // Whether the attached player can play this buffer (its stream open, a renderer for the
    // capture): one that waits for a capture or has no output device never reads, and must not hold
    // a clock that waits for its first read. Turned off, the read callback runs once, so that such a
    // clock goes on without it. Attaching or detaching a player turns it off.
    void setPlayerReady(AudioSourcePlayer* player, bool ready);
    bool hasReadyPlayer() const;
    void setReadCallback(ReadCallback callback, void* context);
    // -1 for time -1, else the samples of timeNs.
    qint64 samplesForTime(qint64 timeNs) const;

    // readIndex follows m_readTime round the ring and free never counts more than the ring holds.
    bool readPositionConsistent() const;
    // writeIndex follows writeTime round the ring and used never counts more than the ring holds.
    bool writePositionConsistent() const;

    quint64 capacitySamples() const { return capacity; }
    int freeSamples() const { return free.available(); }
    int usedSamples() const { return used.available(); }

signals:
    void initializedChanged();
    void metadataAvailable();
    void playbackStopped();
    void shutdown();

private:
    template <class T>
    bool write(const T* samples, quint64 count, AudioChannelMetadata* metadata, bool discontinuity, int timeoutMs);
    bool discontinuityFade();
    // Takes every sample the reader may take now from used; the count taken.
    int borrowUnread();
    // Under metadataLock: the first pending block becomes current.
    bool makeNextMetadataCurrent();
    // Applies the fader to count samples from index on, in two pieces at the ring's end.
    void applyInRing(AudioFader& fader, quint64 index, quint64 count);
    void freeMetadata();
    // Runs the read callback for a player that will read no more.
    void notifyReadersGone();
    quint64 samplesOfTime(quint64 timeNs) const;

    static constexpr quint64 None = ~quint64(0);

    int channels = -1;
    int rate = -1;
    bool fadeInAtStart = false;
    QVector<float> storage;
    quint64 capacity = 0;
    float* data = nullptr;
    SampleSemaphore free;
    SampleSemaphore used;
    QMutex streamLock;
    quint64 writeTime = 0;
    std::atomic<quint64> m_readTime{0};
    quint64 writeIndex = 0;
    quint64 readIndex = 0;
    AudioFader writeFader;
    AudioFader readFader;
    mutable QMutex metadataLock;
    QMap<quint64, AudioChannelMetadata*> pendingMetadata;
    AudioChannelMetadata* current = nullptr;
    quint64 m_nextMetadataChange = None;
    AudioSourcePlayer* player = nullptr;
    bool playerReady = false;
    quint64 elapsedMark = 0;
    mutable QMutex stateLock;
    ReadCallback readCallback = nullptr;
    void* readCallbackContext = nullptr;
};
