/*
 * Passes audio from a writer to a reader through a ring of float samples. Two semaphores count the
 * samples: the writer takes from free, fills and releases to used, and the reader does the
 * reverse. writeTime and m_readTime count samples since initialize, while the two indexes are the
 * same positions modulo the capacity. Metadata blocks are pinned to a writeTime, and reads stop
 * there. Fades at breaks, skips and stops rewrite samples already in the ring, borrowed from used
 * so that only one side touches them.
 */
#include "AudioSourceBuffer.h"

#include "AudioLogging.h"

#include <QDebug>
#include <QMutexLocker>
#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The semaphores count in int; a count beyond that can never be satisfied.
bool fitsSemaphore(quint64 count)
{
    return count <= static_cast<quint64>(INT_MAX);
}

} // namespace

AudioSourceBuffer::AudioSourceBuffer()
    : QObject(nullptr)
    , writeFader(AudioFader::FloatTable | AudioFader::Int16Table | AudioFader::Int32Table, 0.0f)
    , readFader(AudioFader::FloatTable, 0.0f)
{
}

AudioSourceBuffer::~AudioSourceBuffer()
{
    QMutexLocker locker(&streamLock);
    QMutexLocker metadataLocker(&metadataLock);
    freeMetadata();
}

// Callers hold metadataLock. The buffer owns the pending blocks and the current one, and None
// marks that no change lies ahead.
void AudioSourceBuffer::freeMetadata()
{
    for (AudioChannelMetadata* block : qAsConst(pendingMetadata)) {
        delete[] block;
    }
    pendingMetadata.clear();
    delete[] current;
    current = nullptr;
    m_nextMetadataChange = None;
}

bool AudioSourceBuffer::initialize(int channelCount, int sampleRate, int lengthMs, bool fadeIn)
{
    {
        QMutexLocker locker(&stateLock);
        // Both counters are emptied first, so that counts from an earlier setup do not add to the
        // new capacity.
        used.tryAcquire(used.available());
        free.tryAcquire(free.available());
        channels = channelCount;
        rate = sampleRate;
        fadeInAtStart = fadeIn;
        // The capacity counts samples, not frames: 48000 Hz, 2 channels and 500 ms give 48000. The
        // cast comes first so that the product is formed in 64 bits.
        const qint64 wanted = static_cast<qint64>(sampleRate) * channelCount * lengthMs / 1000;
        // The semaphores count in int, which bounds the ring.
        capacity = static_cast<quint64>(std::clamp<qint64>(wanted, 0, INT_MAX));
        storage.fill(0.0f, static_cast<int>(capacity));
        data = storage.data();
        free.release(static_cast<int>(capacity));
        writeTime = 0;
        m_readTime = 0;
        writeIndex = 0;
        readIndex = 0;
        writeFader.setChannels(channels);
        readFader.setChannels(channels);
        // Must follow setChannels, which would reset the fade to full gain.
        if (fadeInAtStart) {
            writeFader.armFadeIn();
        }
        QMutexLocker metadataLocker(&metadataLock);
        freeMetadata();
        elapsedMark = 0;
    }
    // Sent after stateLock is released, so a directly connected slot can call the getters that
    // take it.
    emit initializedChanged();
    return true;
}

bool AudioSourceBuffer::isInitialized() const
{
    QMutexLocker locker(&stateLock);
    return channels >= 0;
}

void AudioSourceBuffer::uninitialize()
{
    {
        QMutexLocker locker(&stateLock);
        // Only the mark that isInitialized tests is changed; the storage, counters and metadata
        // stay until the next initialize or the destructor.
        channels = -1;
    }
    emit initializedChanged();
}

template <class T>
bool AudioSourceBuffer::write(const T* samples, quint64 count, AudioChannelMetadata* metadata, bool discontinuity,
                              int timeoutMs)
{
    // Space for the whole count is taken at once, so a timeout writes nothing. A count above the
    // capacity can never be met.
    if (capacity == 0 || !fitsSemaphore(count) || !free.tryAcquire(static_cast<int>(count), timeoutMs)) {
        return false;
    }
    // Pinned before the samples are committed, so the reader cannot run past the change unseen. Up
    // to here the block is still the caller's; from here the buffer owns and frees it.
    if (metadata) {
        addMetadata(metadata);
    }
    if (discontinuity && !discontinuityFade()) {
        // The fade refuses to start inside a frame; the space taken above goes back because
        // nothing was written to it.
        free.release(static_cast<int>(count));
        return false;
    }
    quint64 done = 0;
    while (done < count) {
        // Pieces end at the ring's end: with a capacity of 10, writeIndex 8 and a count of 5, they
        // are 2 and then 3 samples. Each is committed at once, so the reader can start on the
        // first while the second is converted.
        const quint64 piece = std::min(count - done, capacity - writeIndex);
        writeFader.convert(data + writeIndex, samples + done, piece);
        commitSamples(piece);
        done += piece;
    }
    return true;
}

bool AudioSourceBuffer::writeInt32(const qint32* samples, quint64 count, AudioChannelMetadata* metadata,
                                   bool discontinuity, int timeoutMs)
{
    return write(samples, count, metadata, discontinuity, timeoutMs);
}

bool AudioSourceBuffer::writeInt16(const qint16* samples, quint64 count, AudioChannelMetadata* metadata,
                                   bool discontinuity, int timeoutMs)
{
    return write(samples, count, metadata, discontinuity, timeoutMs);
}

// count must not exceed the capacity. The fader keeps its place within a frame, so a frame split
// by the ring's end still gets a single gain.
void AudioSourceBuffer::applyInRing(AudioFader& fader, quint64 index, quint64 count)
{
    const quint64 first = std::min(count, capacity - index);
    fader.apply(data + index, first);
    if (first < count) {
        fader.apply(data, count - first);
    }
}

// Fades out the last samples already written and arms a fade-in for the next ones, so that a break
// in the stream does not click. It needs writeIndex at the start of a frame and fails otherwise.
bool AudioSourceBuffer::discontinuityFade()
{
    if (channels <= 0 || writeIndex % static_cast<quint64>(channels) != 0) {
        return false;
    }
    // When the fader is silent, nothing has gone through it since the last break, so there is
    // nothing to fade out.
    if (!writeFader.isSilent()) {
        // One fade-out is 511 frames, which is 1022 samples in stereo.
        const quint64 tail = static_cast<quint64>(AudioFader::LastStep) * static_cast<quint64>(channels);
        // The tail can be rewritten only while the reader has not taken it.
        if (tail <= capacity && used.tryAcquire(static_cast<int>(tail))) {
            writeFader.resetToFullGain();
            writeFader.startFadeOut();
            // The capacity is added before the subtraction because the values are unsigned: with
            // capacity 2000, writeIndex 100 and tail 1022, the fade starts at 1078 and wraps.
            applyInRing(writeFader, (writeIndex + capacity - tail) % capacity, tail);
            used.release(static_cast<int>(tail));
        } else {
            // Too few unread samples are left for a fade, so the ring stays as it is and only the
            // new samples are faded in.
            writeFader.setSilent();
        }
    }
    writeFader.armFadeIn();
    return true;
}

bool AudioSourceBuffer::writeSilence(quint64 count, int timeoutMs)
{
    // The fade comes before the wait for space, so it has taken place even if the wait then times
    // out.
    if (capacity == 0 || !discontinuityFade()) {
        return false;
    }
    if (!fitsSemaphore(count) || !free.tryAcquire(static_cast<int>(count), timeoutMs)) {
        return false;
    }
    quint64 done = 0;
    while (done < count) {
        const quint64 piece = std::min(count - done, capacity - writeIndex);
        // The zeros bypass writeFader, so the fade-in just armed is still waiting for the next
        // real samples.
        std::memset(data + writeIndex, 0, piece * sizeof(float));
        commitSamples(piece);
        done += piece;
    }
    return true;
}

// Hands out one unbroken stretch, so it may be shorter than asked: with a capacity of 10,
// writeIndex 8 and a count of 5, it is 2 samples. commitWrite must follow before the next
// reservation, since only that moves writeIndex.
std::pair<float*, quint64> AudioSourceBuffer::reserveWrite(quint64 count, int timeoutMs)
{
    if (capacity == 0) {
        return {nullptr, 0};
    }
    const quint64 n = std::min(count, capacity - writeIndex);
    if (!fitsSemaphore(n) || !free.tryAcquire(static_cast<int>(n), timeoutMs)) {
        return {nullptr, 0};
    }
    return {data + writeIndex, n};
}

void AudioSourceBuffer::commitWrite(quint64 reserved, quint64 written)
{
    written = std::min(written, reserved);
    commitSamples(written);
    // What was reserved but not filled goes back to free, or the ring would shrink for good.
    if (reserved > written) {
        free.release(static_cast<int>(reserved - written));
    }
}

void AudioSourceBuffer::commitSamples(quint64 n)
{
    if (capacity == 0 || n == 0 || !fitsSemaphore(n)) {
        return;
    }
    writeIndex = (writeIndex + n) % capacity;
    writeTime += n;
    // Last, because this lets the reader at the samples: they and the write position must be
    // finished by then.
    used.release(static_cast<int>(n));
}

namespace {

bool positionConsistent(quint64 index, quint64 time, quint64 capacity, int count)
{
    if (capacity == 0) {
        return index == 0 && count == 0;
    }
    // For example, a time of 23 with a capacity of 10 belongs to index 3.
    return index == time % capacity && count >= 0 && quint64(count) <= capacity;
}

} // namespace

bool AudioSourceBuffer::readPositionConsistent() const
{
    // Checks against free, the counter the reader releases; the writer's check uses used in the
    // same way.
    return positionConsistent(readIndex, m_readTime, capacity, free.available());
}

bool AudioSourceBuffer::writePositionConsistent() const
{
    return positionConsistent(writeIndex, writeTime, capacity, used.available());
}

void AudioSourceBuffer::addMetadata(AudioChannelMetadata* block)
{
    bool announce = false;
    {
        QMutexLocker locker(&metadataLock);
        auto existing = pendingMetadata.find(writeTime);
        if (existing != pendingMetadata.end()) {
            // Two blocks at the same position, with no samples between them: the later one wins
            // and the earlier is freed.
            delete[] existing.value();
            existing.value() = block;
        } else {
            pendingMetadata.insert(writeTime, block);
        }
        // The map is sorted by position, so its first key is the nearest change.
        m_nextMetadataChange = pendingMetadata.firstKey();
        // Only the first block after a state with no metadata is announced; later ones reach the
        // reader through the -5 of read or skipTo.
        announce = !current && pendingMetadata.size() == 1;
    }
    if (announce) {
        // Emitted after metadataLock is released, so a directly connected slot can call
        // currentMetadata.
        emit metadataAvailable();
    }
}

int AudioSourceBuffer::sampleRate()
{
    QMutexLocker locker(&stateLock);
    return rate;
}

int AudioSourceBuffer::channelCount()
{
    QMutexLocker locker(&stateLock);
    return channels;
}

bool AudioSourceBuffer::isAmbisonic()
{
    return current && current->format == AudioChannelMetadata::Ambisonic;
}

// Callers hold metadataLock. Takes the earliest pending block, frees the one it replaces and moves
// the next change on; with nothing pending, the current block stays.
bool AudioSourceBuffer::makeNextMetadataCurrent()
{
    if (pendingMetadata.isEmpty()) {
        return false;
    }
    delete[] current;
    auto first = pendingMetadata.begin();
    current = first.value();
    pendingMetadata.erase(first);
    m_nextMetadataChange = pendingMetadata.isEmpty() ? None : pendingMetadata.firstKey();
    return true;
}

// Moves to the next block once the read position has reached it, and tells whether it did.
bool AudioSourceBuffer::checkMetadataChange()
{
    QMutexLocker locker(&metadataLock);
    if (m_readTime < m_nextMetadataChange) {
        return false;
    }
    return makeNextMetadataCurrent();
}

// Copies at most up to the next metadata change. streamLock keeps it apart from skipTo and
// fadeOutForStop, which move or rewrite the same unread samples. A timeout is not a total failure:
// what is there is still delivered.
int AudioSourceBuffer::read(float* samples, quint64 count, quint64* readCount, int timeoutMs)
{
    QMutexLocker locker(&streamLock);
    *readCount = 0;
    int result = 0;
    auto beforeChange = [this]() -> quint64 {
        QMutexLocker metadataLocker(&metadataLock);
        const quint64 now = m_readTime;
        return now < m_nextMetadataChange ? m_nextMetadataChange - now : 0;
    };
    quint64 samplesBeforeChange = beforeChange();
    // A change exactly at the read position, such as a block pinned to sample 0, is taken over
    // before copying. It therefore does not cause a -5 of its own.
    if (samplesBeforeChange == 0) {
        qCDebug(lcAudio).nospace() << "samplesBeforeMetadataChange: " << samplesBeforeChange
                                   << " samplesToRead: " << count << " samples: " << used.available()
                                   << " timeout: " << timeoutMs << " m_nextMetadataChange: " << m_nextMetadataChange
                                   << " m_readTime: " << m_readTime.load() << " calling checkMetadataChange()";
        if (checkMetadataChange()) {
            samplesBeforeChange = beforeChange();
            qCDebug(lcAudio) << "Changed next metadata should pass assert now";
        }
        qCDebug(lcAudio) << "samplesBeforeMetadataChange now" << samplesBeforeChange;
    }
    quint64 n = std::min(count, samplesBeforeChange);
    if (n == 0 || capacity == 0) {
        return result;
    }
    if (!fitsSemaphore(n) || !used.tryAcquire(static_cast<int>(n), timeoutMs)) {
        // The full amount did not come in time, so take what there is. Samples may have arrived
        // since the timeout, in which case the read is complete and the result stays 0.
        const quint64 available = static_cast<quint64>(std::max(used.available(), 0));
        if (available < n) {
            result = -2;
        }
        const quint64 take = std::min(available, n);
        if (take == 0 || !used.tryAcquire(static_cast<int>(take))) {
            return result;
        }
        n = take;
    }
    {
        // A block the writer pinned while this read waited for samples still stops the read at its
        // sample: what lies beyond goes back.
        QMutexLocker metadataLocker(&metadataLock);
        if (m_readTime >= m_nextMetadataChange) {
            makeNextMetadataCurrent();
        }
        // For example, with m_readTime at 100, n at 50 and a change at 120, the limit is 20 and 30
        // samples go back to used.
        const quint64 limit = m_nextMetadataChange - m_readTime;
        if (n > limit) {
            used.release(static_cast<int>(n - limit));
            n = limit;
        }
    }
    quint64 copied = 0;
    while (copied < n) {
        const quint64 piece = std::min(n - copied, capacity - readIndex);
        std::memcpy(samples + copied, data + readIndex, piece * sizeof(float));
        readIndex = (readIndex + piece) % capacity;
        m_readTime += piece;
        copied += piece;
        *readCount += piece;
        // Released only after the copy, since the writer may overwrite the space from then on.
        free.release(static_cast<int>(piece));
        QMutexLocker metadataLocker(&metadataLock);
        // Ending exactly on a change reports -5, which replaces a -2 from above. The samples
        // counted in readCount are valid either way.
        if (m_readTime >= m_nextMetadataChange && makeNextMetadataCurrent()) {
            if (copied < n) {
                used.release(static_cast<int>(n - copied));
            }
            result = -5;
            break;
        }
    }
    // Tells the other side that space may be free again. streamLock is still held, so a slow
    // callback holds up skipTo and fadeOutForStop.
    if (readCallback) {
        readCallback(readCallbackContext);
    }
    return result;
}

bool AudioSourceBuffer::currentMetadata(void* out)
{
    QMutexLocker locker(&metadataLock);
    if (!current) {
        if (pendingMetadata.isEmpty()) {
            return false;
        }
        // Taken over ahead of its position if need be, so the metadata can be known before the
        // first read. That read then sees no change for this block.
        makeNextMetadataCurrent();
    }
    const int count = std::max(channels, 0);
    // Copies one 24-byte record per channel, 48 bytes in stereo; out must have room for them and
    // the block must hold as many.
    std::memcpy(out, current, static_cast<size_t>(count) * sizeof(AudioChannelMetadata));
    return true;
}

quint64 AudioSourceBuffer::samplesOfTime(quint64 timeNs) const
{
    // In 128 bits: a time of years in nanoseconds times the rate does not fit in 64.
    const unsigned __int128 frames = static_cast<unsigned __int128>(timeNs) * static_cast<unsigned>(rate) / 1000000000u;
    // Frames are rounded down before the channels are multiplied in, so the result falls on a
    // frame's start: 1 ms at 44100 Hz is 44 frames, or 88 samples in stereo.
    const unsigned __int128 samples = frames * static_cast<unsigned>(channels);
    return samples > None ? None : static_cast<quint64>(samples);
}

// Drops unread samples up to a time on the stream's own clock, counted from initialize. It goes no
// further than what has been written and never backwards.
int AudioSourceBuffer::skipTo(quint64 timeNs)
{
    if (!isInitialized()) {
        return 0;
    }
    QMutexLocker locker(&streamLock);
    // None as the time means skipping everything that is unread.
    const quint64 target = timeNs == None ? None : samplesOfTime(timeNs);
    const quint64 start = m_readTime;
    const quint64 limit = start + static_cast<quint64>(std::max(used.available(), 0));
    // For example, from 1000 with 500 samples unread, a target of 1800 ends at 1500, while a
    // target of 900 changes nothing.
    const quint64 t = std::min(target, limit);
    if (t < start) {
        return 0;
    }
    const quint64 skipped = t - start;
    if (!fitsSemaphore(skipped) || (skipped > 0 && !used.tryAcquire(static_cast<int>(skipped)))) {
        return -3;
    }
    m_readTime = t;
    readIndex = t % capacity;
    // The fader counts whole frames from here, so it is armed only when the new position starts
    // one.
    if (readIndex % static_cast<quint64>(channels) == 0) {
        readFader.armFadeIn();
        const quint64 fadeSamples = static_cast<quint64>(AudioFader::LastStep) * static_cast<quint64>(channels);
        // Borrowed while faded, so that the writer's discontinuity fade cannot rewrite them too.
        if (fitsSemaphore(fadeSamples) && static_cast<quint64>(std::max(used.available(), 0)) >= fadeSamples &&
            used.tryAcquire(static_cast<int>(fadeSamples))) {
            applyInRing(readFader, readIndex, fadeSamples);
            used.release(static_cast<int>(fadeSamples));
        }
    }
    if (readCallback) {
        readCallback(readCallbackContext);
    }
    if (skipped > 0) {
        // Given to the writer only now, when the read position has already left these samples.
        free.release(static_cast<int>(skipped));
    }
    // The -5 tells the caller that another metadata block now applies, as in read.
    return checkMetadataChange() ? -5 : 0;
}

// Playback time in nanoseconds since the last call, taken from the read position, so skipped
// samples count too. In stereo at 48000 Hz, 960 samples are 480 frames, or 10000000 ns.
quint64 AudioSourceBuffer::takeElapsedPlaybackTime()
{
    const quint64 now = m_readTime;
    const int ch = channels;
    const int r = rate;
    if (ch <= 0 || r <= 0) {
        // The mark moves even without a valid format, so this stretch is not counted later.
        elapsedMark = now;
        return 0;
    }
    const quint64 frames = (now - elapsedMark) / static_cast<quint64>(ch);
    elapsedMark = now;
    return frames * 1000000000ull / static_cast<quint64>(r);
}

// Rewrites the unread samples as a fade-out, a silence and a fade-in, and returns how many
// callbacks the first two last. The player can stop within the silence, and what remains in the
// ring begins with a ramp.
int AudioSourceBuffer::fadeOutForStop(int framesPerCallback)
{
    if (!isInitialized() || framesPerCallback <= 0) {
        return 0;
    }
    QMutexLocker locker(&streamLock);
    const int n = framesPerCallback;
    // This is 511 / n rounded up, plus 8. With 512 frames per callback it gives 9, of which 9 *
    // 512 - 511 = 4097 frames are silent, so at least eight whole callbacks are silence.
    const int callbacks = (AudioFader::LastStep + 9 * n - 1) / n;
    const quint64 silentFrames = static_cast<quint64>(callbacks) * n - AudioFader::LastStep;
    const quint64 ch = static_cast<quint64>(channels);
    if (ch == 0 || readIndex % ch != 0) {
        return 0;
    }
    // The unread samples are borrowed from used while they are rewritten, as the writer's
    // discontinuity fade borrows its tail: the writer then finds the tail taken and fades from
    // silence instead of rewriting the same samples at the same time.
    const int borrowed = borrowUnread();
    quint64 available = static_cast<quint64>(borrowed);
    quint64 index = readIndex;
    // Runs the fader over the next frames and moves on. If fewer samples are left than the phase
    // needs, it touches none of them and ends the sequence.
    auto phase = [&](quint64 frames) {
        const quint64 samples = frames * ch;
        if (samples > available) {
            return false;
        }
        applyInRing(readFader, index, samples);
        index = (index + samples) % capacity;
        available -= samples;
        return true;
    };
    auto fade = [&]() {
        // A fader that is already silent needs no fade-out, so the silence starts at once.
        if (!readFader.isSilent()) {
            readFader.resetToFullGain();
            readFader.startFadeOut();
            if (!phase(AudioFader::LastStep)) {
                return;
            }
        }
        readFader.setSilent();
        if (!phase(silentFrames)) {
            return;
        }
        readFader.armFadeIn();
        phase(AudioFader::LastStep);
    };
    fade();
    // The whole loan goes back, whichever phases ran; the read position has not moved.
    used.release(borrowed);
    return callbacks;
}

// Takes all unread samples out of used and returns their number, which the caller must release
// again. The count can drop between the query and the acquire, hence the retry.
int AudioSourceBuffer::borrowUnread()
{
    // Only the writer's discontinuity fade takes from used besides the reader, and it gives back
    // what it took: the loop ends.
    int n = used.available();
    while (n > 0 && !used.tryAcquire(n)) {
        n = used.available();
    }
    return std::max(n, 0);
}

void AudioSourceBuffer::setPlayer(AudioSourcePlayer* newPlayer)
{
    bool wasReady = false;
    {
        QMutexLocker locker(&stateLock);
        player = newPlayer;
        // A new player starts as not ready. The old flag is kept so that the callback runs only if
        // a ready reader was really lost.
        wasReady = std::exchange(playerReady, false);
    }
    if (wasReady) {
        notifyReadersGone();
    }
}

void AudioSourceBuffer::clearPlayer(AudioSourcePlayer* oldPlayer)
{
    bool wasReady = false;
    {
        QMutexLocker locker(&stateLock);
        // A late call from a player that has already been replaced must not remove its successor.
        if (player != oldPlayer) {
            return;
        }
        player = nullptr;
        wasReady = std::exchange(playerReady, false);
    }
    if (wasReady) {
        notifyReadersGone();
    }
}

bool AudioSourceBuffer::hasPlayer() const
{
    QMutexLocker locker(&stateLock);
    return player != nullptr;
}

void AudioSourceBuffer::setPlayerReady(AudioSourcePlayer* readyPlayer, bool ready)
{
    {
        QMutexLocker locker(&stateLock);
        // Calls from a player that is not the current one, or that change nothing, are ignored, so
        // the callback runs once per loss of readiness.
        if (player != readyPlayer || playerReady == ready) {
            return;
        }
        playerReady = ready;
    }
    if (!ready) {
        notifyReadersGone();
    }
}

bool AudioSourceBuffer::hasReadyPlayer() const
{
    QMutexLocker locker(&stateLock);
    return player != nullptr && playerReady;
}

void AudioSourceBuffer::notifyReadersGone()
{
    // Outside stateLock: the callback asks hasReadyPlayer.
    if (readCallback) {
        // The same callback that reads trigger, so a writer waiting for space also wakes up when
        // no reader is left to make any.
        readCallback(readCallbackContext);
    }
}

// The two fields are set without a lock, so this belongs before the reader and the writer start.
void AudioSourceBuffer::setReadCallback(ReadCallback callback, void* context)
{
    readCallback = callback;
    readCallbackContext = context;
}

qint64 AudioSourceBuffer::samplesForTime(qint64 timeNs) const
{
    // -1 stands for no time and passes through unchanged, matching the -1 that AudioFader takes as
    // never for fadeOutAt.
    if (timeNs == -1) {
        return -1;
    }
    // samplesOfTime reads the rate and the channel count without locking, so the lock is taken
    // here.
    QMutexLocker locker(&stateLock);
    return static_cast<qint64>(samplesOfTime(static_cast<quint64>(timeNs)));
}
