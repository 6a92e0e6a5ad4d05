#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <atomic>
#include <memory>
#include <vector>

class AudioRenderer;
class AudioSource;
class AudioSourceBuffer;
class SorvantaProvider;

// Plays a preview provider's audio through PortAudio: attaches to the provider's audio buffer,
// renders it with an audio SDK processor picked from the capture format and follows the
// provider's running state. Lives on the GUI thread, which sets the properties, runs the slots
// and opens, starts, stops and closes the stream; the PortAudio thread runs the callback.
// audioLock guards provider, source, stream, renderer and every set-up field, and is held by
// the callback for its whole run; every stop, abort or close of the stream is made with it
// released, so that a callback waiting for it can finish. propertyLock guards mute, gain, the
// view angles and autoGain (the callback takes it briefly); it is never held while audioLock is
// taken.
class AudioSourcePlayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        QVariant sorvantaProvider READ sorvantaProvider WRITE setSorvantaProvider NOTIFY sorvantaProviderChanged FINAL)
    Q_PROPERTY(double viewYaw READ viewYaw WRITE setViewYaw NOTIFY viewYawChanged FINAL)
    Q_PROPERTY(double viewPitch READ viewPitch WRITE setViewPitch NOTIFY viewPitchChanged FINAL)
    Q_PROPERTY(double viewRoll READ viewRoll WRITE setViewRoll NOTIFY viewRollChanged FINAL)
    Q_PROPERTY(bool mute READ mute WRITE setMute NOTIFY muteChanged FINAL)
    Q_PROPERTY(double gain READ gain WRITE setGain NOTIFY gainChanged FINAL)
    Q_PROPERTY(bool autoGain READ autoGain WRITE setAutoGain NOTIFY autoGainChanged FINAL)

public:
    static constexpr int SampleRate = 48000;
    static constexpr int FramesPerBuffer = 512;

    explicit AudioSourcePlayer(QObject* parent = nullptr);
    ~AudioSourcePlayer() override;

    QVariant sorvantaProvider() const;
    void setSorvantaProvider(const QVariant& value);

    double viewYaw() const { return m_viewYaw; }
    double viewPitch() const { return m_viewPitch; }
    double viewRoll() const { return m_viewRoll; }
    bool mute() const { return m_mute; }
    double gain() const { return m_gain; }
    bool autoGain() const { return m_autoGain; }
    void setViewYaw(double value);
    void setViewPitch(double value);
    void setViewRoll(double value);
    void setMute(bool value);
    void setGain(double value);
    void setAutoGain(bool on);

    // One audio callback: renders frames of stereo into output. 0 go on, 1 complete, 2 abort, as
    // PortAudio reads them. Called by the stream; the benchmark calls it directly.
    int renderCallback(float* output, unsigned long frames);

    // What the current set-up plays, for diagnostics: "mk0", "mk1" or empty, and the processor
    // type (-1 without a renderer).
    QString deviceName() const;
    int processorType() const;
    // Callbacks run since the player was made.
    quint64 callbackCount() const { return callbacks.load(); }

signals:
    void sorvantaProviderChanged();
    void viewYawChanged();
    void viewPitchChanged();
    void viewRollChanged();
    void muteChanged();
    void gainChanged();
    void autoGainChanged(bool autoGain);

private slots:
    void gotMetadata();
    void runningChanged();
    void sourceChanged();
    void shutdown();

private:
    bool setUp(QMutexLocker& audioLocker, bool binaural = true, int outputs = 2);
    void startStop(QMutexLocker& audioLocker);
    void tearDown(QMutexLocker& audioLocker);
    void detach();
    void waitForMetadata();
    // Tells the buffer whether this player can play it, so that the provider's clock only waits
    // for a player that will read.
    void announceReadiness();
    // Aborts a playing stream with audioLock released; false when PortAudio reports an error.
    bool abortWhilePlaying(QMutexLocker& audioLocker);
    void closeStream(QMutexLocker& audioLocker);
    bool openStream();
    // The device name of the source's current metadata block into name; false when it has none.
    bool currentDeviceName(QString& name);

    QMutex propertyLock;
    bool m_mute = false;
    double m_gain = 1.0;
    double m_viewYaw = 0.0;
    double m_viewPitch = 0.0;
    double m_viewRoll = 0.0;
    mutable QMutex audioLock;
    SorvantaProvider* provider = nullptr;
    AudioSourceBuffer* source = nullptr;
    void* stream = nullptr;
    double workYaw = 0.0;
    double workPitch = 0.0;
    double workRoll = 0.0;
    QString m_deviceName;
    bool binaural = true;
    int sampleRate = SampleRate;
    int framesPerBuffer = FramesPerBuffer;
    int channels = 0;
    int outputs = 2;
    bool playing = false;
    bool m_autoGain = false;
    std::unique_ptr<AudioRenderer> renderer;
    bool ready = false;
    // The open stream refused its last start: it reads nothing until a start succeeds.
    bool startFailed = false;
    int fadeOutCallbacks = -1;
    // The metadata block the callback inspects at a format change, sized at set-up.
    std::vector<unsigned char> metadataScratch;
    QMetaObject::Connection metadataConnection;
    std::atomic<quint64> callbacks{0};
    bool portAudioReady = false;
};
