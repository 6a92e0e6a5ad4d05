/*
 * Plays the audio of a provider's ring buffer through a PortAudio output stream, with a renderer
 * turning the source channels into the output block. Provider, source and metadata changes lead to
 * setUp, which prepares stream and renderer, then to startStop, which matches the stream to the
 * provider's running state, and to announceReadiness, which tells the buffer whether it will be
 * read. The PortAudio callback holds audioLock for its whole block, so calls that stop, abort or
 * close a stream release that lock first, and members may have changed once it is taken again.
 * propertyLock guards the view angles, gain, mute and auto gain; where both locks are held,
 * audioLock is taken first.
 */
#include "AudioSourcePlayer.h"

#include "AudioChannelMetadata.h"
#include "AudioLogging.h"
#include "AudioRenderer.h"
#include "AudioSourceBuffer.h"
#include "SorvantaProvider.h"
#include "SoundLibraryLog.h"

#include <QDebug>
#include <QMetaObject>
#include <algorithm>
#include <cstring>
#include <portaudio.h>

namespace {

// Processor types of the audio SDK that the player picks from.
enum ProcessorType
{
    // setUp hands these numbers to the renderer's configure as they are, so they cannot be
    // renumbered.
    BypassProcessor = 0,
    BinauralProcessor = 1,
    SpacProcessor = 3,
    LsSpacProcessor = 5,
    ShBinauralProcessor = 16,
};

// In seconds, as PortAudio expects: 30 ms.
constexpr double SuggestedLatency = 0.03;
// Turning auto gain off selects the other mode rather than removing the control, so one of these
// two modes is set at each set-up.
constexpr int AutoGainOn = 3;
constexpr int AutoGainLimiterOnly = 1;

// The name the SDK knows a capture format by: the camera's two microphone arrays; anything else
// has none.
const char* deviceNameFor(int format)
{
    // Two formats with the same result here count as the same device: neither setUp nor the
    // callback then sees a reason to build a new renderer.
    switch (format) {
    case AudioChannelMetadata::MicrophoneArrayMk0:
        return "mk0";
    case AudioChannelMetadata::MicrophoneArrayMk1:
        return "mk1";
    default:
        return "";
    }
}

// PortAudio passes back the pointer given to Pa_OpenStream as the last argument. The input is
// ignored because the stream is opened for output only, and the output is interleaved float
// because openStream asks for paFloat32.
int streamCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* player)
{
    return static_cast<AudioSourcePlayer*>(player)->renderCallback(static_cast<float*>(output), frames);
}

bool differs(double stored, double value)
{
    // A NaN never equals anything, itself included, so it always counts as a change.
    return !(stored == value);
}

} // namespace

AudioSourcePlayer::AudioSourcePlayer(QObject* parent)
    : QObject(parent)
{
    // Initialising PortAudio is when ALSA and JACK report every device they cannot find.
    SoundLibraryLog::install();
    // The result is kept because Pa_Terminate may only balance an initialisation that succeeded.
    portAudioReady = Pa_Initialize() == paNoError;
}

AudioSourcePlayer::~AudioSourcePlayer()
{
    {
        QMutexLocker locker(&audioLock);
        // A player that goes while attached lets go of the buffer, which would otherwise keep a
        // dangling player and keep the provider's clock following audio nobody reads.
        if (provider) {
            detach();
        }
        provider = nullptr;
        ready = false;
        // provider and ready are cleared before this call because it releases the lock: a callback
        // that gets in meanwhile returns silence and ends. Only after the stream is closed can the
        // renderer go, since no callback can use it any more.
        closeStream(locker);
        renderer.reset();
        source = nullptr;
    }
    if (portAudioReady) {
        Pa_Terminate();
        qCDebug(lcAudio) << "PortAudio terminated";
    }
}

QVariant AudioSourcePlayer::sorvantaProvider() const
{
    // The callback holds this lock too, so a getter may wait until the block in progress is
    // rendered.
    QMutexLocker locker(&audioLock);
    return QVariant::fromValue(provider);
}

void AudioSourcePlayer::setSorvantaProvider(const QVariant& value)
{
    SorvantaProvider* next = value.value<SorvantaProvider*>();
    {
        QMutexLocker locker(&audioLock);
        if (next == provider) {
            return;
        }
        if (provider) {
            detach();
        }
        provider = next;
        if (provider) {
            source = &provider->audioBuffer;
            // Attaching turns the buffer's readiness off, so announceReadiness has to come after
            // this and after the set-up.
            source->setPlayer(this);
            connect(provider, &SorvantaProvider::runningChanged, this, &AudioSourcePlayer::runningChanged,
                    Qt::DirectConnection);
            connect(source, &AudioSourceBuffer::initializedChanged, this, &AudioSourcePlayer::sourceChanged,
                    Qt::DirectConnection);
            connect(source, &AudioSourceBuffer::shutdown, this, &AudioSourcePlayer::shutdown, Qt::DirectConnection);
            if (setUp(locker)) {
                startStop(locker);
            } else {
                waitForMetadata();
            }
            announceReadiness();
        } else {
            tearDown(locker);
        }
    }
    // Emitted with audioLock released, because a slot that reads the property back takes that
    // lock.
    emit sorvantaProviderChanged();
}

// Needs audioLock held and provider not null. It ends the link to the buffer but leaves stream and
// renderer alone, so that setUp can reuse them for the next provider.
void AudioSourcePlayer::detach()
{
    disconnect(provider, &SorvantaProvider::runningChanged, this, &AudioSourcePlayer::runningChanged);
    AudioSourceBuffer* buffer = &provider->audioBuffer;
    disconnect(buffer, &AudioSourceBuffer::initializedChanged, this, &AudioSourcePlayer::sourceChanged);
    disconnect(buffer, &AudioSourceBuffer::shutdown, this, &AudioSourcePlayer::shutdown);
    disconnect(metadataConnection);
    buffer->clearPlayer(this);
}

// setUp needs a current metadata block to learn the capture device, so a source that has none yet
// is tried again when metadata arrives.
void AudioSourcePlayer::waitForMetadata()
{
    if (source) {
        metadataConnection = connect(source, &AudioSourceBuffer::metadataAvailable, this,
                                     &AudioSourcePlayer::gotMetadata, Qt::UniqueConnection);
    }
}

// ready goes first and the renderer after the stream: closeStream releases the lock, and a
// callback running in that gap must find the player not ready instead of a half-dismantled one.
void AudioSourcePlayer::tearDown(QMutexLocker& audioLocker)
{
    ready = false;
    closeStream(audioLocker);
    playing = false;
    renderer.reset();
    source = nullptr;
    fadeOutCallbacks = -1;
}

// The callback copies the angle once per block, so a change is heard from the next block on. Using
// propertyLock instead of audioLock spares the caller the wait for a whole block, and the signal
// goes out unlocked so that a slot may call the setters.
void AudioSourcePlayer::setViewYaw(double value)
{
    {
        QMutexLocker locker(&propertyLock);
        if (!differs(m_viewYaw, value)) {
            return;
        }
        m_viewYaw = value;
    }
    emit viewYawChanged();
}

void AudioSourcePlayer::setViewPitch(double value)
{
    {
        QMutexLocker locker(&propertyLock);
        if (!differs(m_viewPitch, value)) {
            return;
        }
        m_viewPitch = value;
    }
    emit viewPitchChanged();
}

void AudioSourcePlayer::setViewRoll(double value)
{
    {
        QMutexLocker locker(&propertyLock);
        if (!differs(m_viewRoll, value)) {
            return;
        }
        m_viewRoll = value;
    }
    emit viewRollChanged();
}

void AudioSourcePlayer::setMute(bool value)
{
    {
        QMutexLocker locker(&propertyLock);
        if (m_mute == value) {
            return;
        }
        m_mute = value;
    }
    emit muteChanged();
}

void AudioSourcePlayer::setGain(double value)
{
    {
        QMutexLocker locker(&propertyLock);
        if (!differs(m_gain, value)) {
            return;
        }
        m_gain = value;
    }
    emit gainChanged();
}

// Without a renderer the call changes nothing and emits nothing. Otherwise the value is kept, and
// setUp applies it to each later renderer.
void AudioSourcePlayer::setAutoGain(bool on)
{
    {
        QMutexLocker locker(&propertyLock);
        // The renderer is made and destroyed on this thread only, so it can be looked at here.
        if (m_autoGain == on || !renderer) {
            return;
        }
        m_autoGain = on;
        if (vrprocessor::IAgcControl* agc = renderer->agcControl()) {
            agc->setMode(on ? AutoGainOn : AutoGainLimiterOnly);
        }
        qCDebug(lcAudio) << (on ? "AutoGain on" : "AutoGain off limiter only");
    }
    emit autoGainChanged(on);
}

QString AudioSourcePlayer::deviceName() const
{
    QMutexLocker locker(&audioLock);
    return m_deviceName;
}

int AudioSourcePlayer::processorType() const
{
    QMutexLocker locker(&audioLock);
    return renderer ? renderer->processorType() : -1;
}

void AudioSourcePlayer::gotMetadata()
{
    QMutexLocker locker(&audioLock);
    disconnect(metadataConnection);
    if (provider && setUp(locker)) {
        startStop(locker);
    }
    announceReadiness();
}

void AudioSourcePlayer::runningChanged()
{
    QMutexLocker locker(&audioLock);
    startStop(locker);
}

void AudioSourcePlayer::sourceChanged()
{
    QMutexLocker locker(&audioLock);
    // The callback queues this method on a change of capture device, and the provider may have
    // been detached by the time it runs.
    if (!provider) {
        return;
    }
    if (setUp(locker)) {
        startStop(locker);
    } else {
        waitForMetadata();
    }
    announceReadiness();
}

// Needs audioLock held. All three conditions count: a set-up that succeeded, an open stream, and
// no failed start of that stream. A stream that is open but not yet started therefore counts as
// ready.
void AudioSourcePlayer::announceReadiness()
{
    if (source) {
        source->setPlayerReady(this, ready && stream && !startFailed);
    }
}

// An empty QVariant yields a null provider, which leads to detach and tearDown. The connection is
// direct, so the player has let go of the buffer when the emission returns. audioLock must not be
// held here, as the setter takes it.
void AudioSourcePlayer::shutdown()
{
    setSorvantaProvider(QVariant());
}

// Returns true when the stream is stopped or there was nothing to stop. The lock is released
// around the abort, which waits for a callback that may itself be waiting for the lock. As playing
// is false afterwards, a later startStop sees a difference from a running provider and starts the
// stream again.
bool AudioSourcePlayer::abortWhilePlaying(QMutexLocker& audioLocker)
{
    if (!playing || !stream) {
        return true;
    }
    playing = false;
    PaStream* playingStream = stream;
    audioLocker.unlock();
    const PaError result = Pa_AbortStream(playingStream);
    audioLocker.relock();
    // A stream whose callback already ended it is as stopped as an aborted one.
    return result == paNoError || result == paStreamIsStopped;
}

void AudioSourcePlayer::closeStream(QMutexLocker& audioLocker)
{
    if (!stream) {
        return;
    }
    PaStream* closing = stream;
    // Cleared before the lock is released, so that whoever takes the lock meanwhile finds no
    // stream and cannot use or close this one a second time.
    stream = nullptr;
    playing = false;
    // Closing a running stream aborts it: the callback must be able to take the lock meanwhile.
    audioLocker.unlock();
    Pa_CloseStream(closing);
    audioLocker.relock();
    qCDebug(lcAudio) << "PortAudio stream closed.";
}

// Opens the stream without starting it; startStop does that. outputs must already be set, because
// the channel count is fixed for the life of the stream. With paClipOff PortAudio does not clip
// samples outside -1 to 1.
bool AudioSourcePlayer::openStream()
{
    PaStreamParameters parameters;
    parameters.device = Pa_GetDefaultOutputDevice();
    parameters.channelCount = outputs;
    parameters.sampleFormat = paFloat32;
    parameters.suggestedLatency = SuggestedLatency;
    parameters.hostApiSpecificStreamInfo = nullptr;
    PaStream* opened = nullptr;
    const PaError result = parameters.device == paNoDevice
                               ? paInvalidDevice
                               : Pa_OpenStream(&opened, nullptr, &parameters, double(SampleRate), FramesPerBuffer,
                                               paClipOff, &streamCallback, this);
    if (result != paNoError) {
        qCDebug(lcAudio) << "PortAudio stream could not be opened:" << Pa_GetErrorText(result);
        return false;
    }
    stream = opened;
    startFailed = false;
    qCDebug(lcAudio) << "PortAudio initialized";
    return true;
}

// The scratch must hold one metadata block per channel, since currentMetadata fills it for the
// whole source; with 4 channels that is 4 times the size of a block. The first channel alone
// decides the name.
bool AudioSourcePlayer::currentDeviceName(QString& name)
{
    const int sourceChannels = source->channelCount();
    if (sourceChannels <= 0 || metadataScratch.size() < size_t(sourceChannels) * sizeof(AudioChannelMetadata)) {
        return false;
    }
    if (!source->currentMetadata(metadataScratch.data())) {
        return false;
    }
    AudioChannelMetadata first;
    std::memcpy(&first, metadataScratch.data(), sizeof first);
    name = QLatin1String(deviceNameFor(first.format));
    return true;
}

// Needs audioLock held, and may release it while a stream is aborted or closed. On false the
// player stays not ready and the caller decides whether to wait for metadata.
bool AudioSourcePlayer::setUp(QMutexLocker& audioLocker, bool binauralOutput, int outputCount)
{
    ready = false;
    source = provider ? &provider->audioBuffer : nullptr;
    if (!source) {
        return false;
    }
    const int sourceChannels = source->channelCount();
    if (sourceChannels < 0) {
        abortWhilePlaying(audioLocker);
        qCDebug(lcAudio) << "Unitialized source given to AudioSourcePlayer::Init";
        return false;
    }
    if (sourceChannels == 0) {
        abortWhilePlaying(audioLocker);
        qCDebug(lcAudio) << "No audio in AudioSourcePlayer source";
        return false;
    }
    // Sized here, on this thread, so that the callback never allocates to look at a new block.
    metadataScratch.assign(size_t(sourceChannels) * sizeof(AudioChannelMetadata), 0);
    QString name;
    if (!currentDeviceName(name)) {
        abortWhilePlaying(audioLocker);
        return false;
    }
    if (renderer) {
        // This path does not release the lock between clearing ready and setting it again, so the
        // callback never sees the gap and running playback goes on undisturbed.
        if (sourceChannels == channels && name == m_deviceName && binauralOutput == binaural &&
            outputCount == outputs) {
            ready = true;
            qCDebug(lcAudio) << "Reusing previous AudioSourcePlayer setup";
            return true;
        }
        // If the abort fails the callback may still be running, so the renderer is kept.
        if (!abortWhilePlaying(audioLocker)) {
            return false;
        }
        renderer.reset();
    }
    // An open stream outlives a change of renderer, but not a change of output count.
    if (outputCount != outputs) {
        closeStream(audioLocker);
    }
    outputs = outputCount;
    sampleRate = SampleRate;
    // Nothing here resamples, so a source at another rate is refused.
    if (source->sampleRate() != SampleRate) {
        return false;
    }
    framesPerBuffer = FramesPerBuffer;
    channels = sourceChannels;
    m_deviceName = name;
    binaural = binauralOutput;
    // Without a stream the player is not ready (announceReadiness): the provider's clock does not
    // wait for it.
    if (!stream && !openStream()) {
        return false;
    }
    renderer = std::make_unique<AudioRenderer>();
    ProcessingConfig config;
    config.inputs = channels;
    config.outputs = outputs;
    config.sampleFormat = 1;
    config.interleaved = 0;
    config.blockSize = framesPerBuffer;
    config.sampleRate = sampleRate;
    config.deviceName = m_deviceName.toStdString();
    // A named device gets 3 for binaural output, else 5. Without a name, binaural output gets 16
    // for an ambisonic source, 1 for a plain source of, say, 4 channels, and 0 for stereo, which
    // needs no processing. Without a name and without binaural output it is 0 whatever the source.
    int type = BypassProcessor;
    if (!m_deviceName.isEmpty()) {
        type = binaural ? SpacProcessor : LsSpacProcessor;
    } else if (binaural) {
        type = source->isAmbisonic() ? ShBinauralProcessor : channels != 2 ? BinauralProcessor : BypassProcessor;
    }
    if (!renderer->configure(config, type)) {
        // Channels and device name are already stored, so a renderer left here would let the next
        // setUp take the reuse path with a processor that was never configured.
        renderer.reset();
        return false;
    }
    {
        QMutexLocker locker(&propertyLock);
        renderer->setAgcMode(m_autoGain ? AutoGainOn : AutoGainLimiterOnly);
    }
    ready = true;
    qCDebug(lcAudio) << "AudioSourcePlayer initialized";
    return true;
}

// Acts only when the provider's running state differs from playing, so repeated calls do no harm.
// A change that comes before the set-up is finished is picked up by the call that follows a
// successful setUp.
void AudioSourcePlayer::startStop(QMutexLocker& audioLocker)
{
    if (!ready || !provider || !stream) {
        return;
    }
    const bool running = provider->running();
    if (running == playing) {
        return;
    }
    // Set before the stream starts: a first callback that found playing false would end the stream
    // at once.
    playing = running;
    if (running) {
        if (fadeOutCallbacks > 0) {
            qCDebug(lcAudio) << "Player started before the end fade out was compeleted";
            // The callback will no longer reach the end of this fade, so the stop that was cut
            // short is reported here.
            emit source->playbackStopped();
        }
        fadeOutCallbacks = -1;
        PaStream* current = stream;
        // A stream ended by its callback's return value is inactive but not stopped for PortAudio,
        // and needs Pa_StopStream before it can be started again.
        if (Pa_IsStreamStopped(current) == 0) {
            audioLocker.unlock();
            if (Pa_StopStream(current) == paNoError) {
                qCDebug(lcAudio) << "Audio playback stopped";
            }
            audioLocker.relock();
        }
        // The lock was released above, so the stream may have been closed or replaced meanwhile.
        if (stream == current) {
            const PaError started = Pa_StartStream(current);
            if (started == paNoError) {
                qCDebug(lcAudio) << "Audio playback started";
            } else {
                qCDebug(lcAudio) << "Audio playback could not start:" << Pa_GetErrorText(started);
            }
            // A stream that does not run reads nothing: the provider's clock must not wait for it.
            startFailed = started != paNoError;
            announceReadiness();
        }
        return;
    }
    // The callback plays on until this count is used up. With 3, three callbacks read and render,
    // taking it to 0; the fourth emits playbackStopped, sets -1 and completes the stream. -1
    // stands for no fade in progress.
    fadeOutCallbacks = source->fadeOutForStop(FramesPerBuffer);
    if (fadeOutCallbacks == 0) {
        // Nothing to fade: stop at once. The callback that sees the stop meanwhile ends the stream
        // quietly, so that playbackStopped comes once.
        fadeOutCallbacks = -1;
        PaStream* current = stream;
        // Copied because source may be cleared while the lock is released.
        AudioSourceBuffer* buffer = source;
        audioLocker.unlock();
        if (Pa_StopStream(current) == paNoError) {
            qCDebug(lcAudio) << "Audio playback stopped";
        }
        emit buffer->playbackStopped();
        audioLocker.relock();
    }
}

// Runs on PortAudio's thread. Every path fills the output, also those that end the stream, since
// PortAudio may still play that block. paContinue asks for more, paComplete lets queued audio
// finish, paAbort ends as soon as possible.
int AudioSourcePlayer::renderCallback(float* output, unsigned long frames)
{
    QMutexLocker locker(&audioLock);
    callbacks.fetch_add(1, std::memory_order_relaxed);
    // Frames times channels: 512 frames on 2 outputs are 1024 floats.
    const size_t outputSamples = size_t(frames) * size_t(std::max(outputs, 0));
    auto silence = [&]() { std::fill(output, output + outputSamples, 0.0f); };
    if (!ready || !provider || !renderer || !source) {
        silence();
        return paAbort;
    }
    if (!playing && fadeOutCallbacks <= 0) {
        if (fadeOutCallbacks != -1) {
            qCDebug(lcAudio) << "Audio playback stopped after fade out.";
            emit source->playbackStopped();
        }
        fadeOutCallbacks = -1;
        silence();
        return paComplete;
    }
    if (frames != static_cast<unsigned long>(framesPerBuffer)) {
        // The stream is opened with a fixed block; the processor renders no other size.
        silence();
        return paContinue;
    }
    quint64 count = 0;
    // The time-out of 0 keeps the audio thread from waiting for the decoder; count tells how much
    // was really read.
    const int result =
        source->read(renderer->interleavedBuffer(), quint64(channels) * quint64(framesPerBuffer), &count, 0);
    if (fadeOutCallbacks > 0) {
        --fadeOutCallbacks;
    }
    // A new metadata block became current. If it names the same device, the samples are rendered
    // as usual.
    if (result == -5) {
        AudioChannelMetadata first;
        const int sourceChannels = source->channelCount();
        // The channel count may have changed since setUp sized the scratch; the size check keeps
        // currentMetadata from writing past its end, and a mismatch leads to a new set-up.
        const bool known = sourceChannels > 0 &&
                           metadataScratch.size() >= size_t(sourceChannels) * sizeof(AudioChannelMetadata) &&
                           source->currentMetadata(metadataScratch.data());
        if (known) {
            std::memcpy(&first, metadataScratch.data(), sizeof first);
        }
        if (!known || m_deviceName != QLatin1String(deviceNameFor(first.format))) {
            // Another capture device: set up again on the GUI thread, never here. The stream ends
            // with this callback, so whatever that set-up finds, its start/stop step starts it anew.
            playing = false;
            QMetaObject::invokeMethod(this, "sourceChanged", Qt::QueuedConnection);
            silence();
            return paAbort;
        }
    } else if (result != 0 && result != -2) {
        // 0 and -2 go on to rendering with whatever count holds; other codes end the stream.
        silence();
        return paAbort;
    }
    double gainNow = 1.0;
    bool muteNow = false;
    {
        // Held just for the copy, so that the setters do not wait while the block is processed.
        QMutexLocker properties(&propertyLock);
        gainNow = m_gain;
        muteNow = m_mute;
        workYaw = m_viewYaw;
        workPitch = m_viewPitch;
        workRoll = m_viewRoll;
    }
    if (vrprocessor::IOutputChannelControl* out = renderer->outputControl()) {
        // Rounds the gain to single precision: 0.1 arrives as about 0.1000000015.
        out->setGain(double(float(gainNow)));
        out->setMute(muteNow);
    }
    if (vrprocessor::IListenerControl* listener = renderer->listenerControl()) {
        listener->setYaw(workYaw);
        listener->setPitch(workPitch);
        listener->setRoll(workRoll);
    }
    // Gets the samples really read, which may be fewer than a full block.
    renderer->process(count, output);
    return paContinue;
}
