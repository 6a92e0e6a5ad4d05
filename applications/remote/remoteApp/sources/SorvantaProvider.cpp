#include "SorvantaProvider.h"

#include "FpsCounter.h"
#include "SourcesLogging.h"

#include <QDebug>
#include <QMutexLocker>
#include <QProcess>
#include <utility>

SorvantaProvider::SorvantaProvider(QQuickItem* parent)
    : QQuickItem(parent)
{
    audioBuffer.setReadCallback(&SorvantaProvider::audioRead, this);
    // The whole entry, case and value exactly: "=true" or a lower-case name do not count.
    showFps = QProcess::systemEnvironment().contains(QStringLiteral("TARNIK_SHOW_FPS=1"));
    fpsCounter = new FpsCounter(2000, this);
    if (showFps) {
        connect(fpsCounter, &FpsCounter::fpsChanged, this, &SorvantaProvider::fpsChanged, Qt::QueuedConnection);
        fpsCounter->start();
    }
    emit fpsEnabledChanged(showFps);
}

SorvantaProvider::~SorvantaProvider()
{
    // A player still attached detaches and closes its stream before the buffer goes, so that no
    // callback reads a buffer that is no more.
    if (audioBuffer.hasPlayer()) {
        emit audioBuffer.shutdown();
    }
    // No read may call back into a provider that is going.
    audioBuffer.setReadCallback(nullptr, nullptr);
}

bool SorvantaProvider::prepareFrame()
{
    return false;
}

QMap<quint8, CameraGeometry> SorvantaProvider::cameraGeometry() const
{
    QMutexLocker locker(&mutex);
    return geometry;
}

QMap<quint8, SourceTexture> SorvantaProvider::textures() const
{
    QMutexLocker locker(&mutex);
    return publishedTextures;
}

QSet<quint8> SorvantaProvider::activeSources() const
{
    QMutexLocker locker(&mutex);
    return active;
}

qulonglong SorvantaProvider::lastRenderedFrameTime() const
{
    return static_cast<qulonglong>(static_cast<double>(lastRenderedTime.load()) * 1e-6);
}

bool SorvantaProvider::buffering() const
{
    QMutexLocker locker(&mutex);
    return isBuffering;
}

bool SorvantaProvider::running() const
{
    QMutexLocker locker(&mutex);
    return isRunning;
}

int SorvantaProvider::fps() const
{
    return fpsCounter->fps();
}

qint64 SorvantaProvider::clockTime() const
{
    QMutexLocker locker(&mutex);
    return clockTimer.isValid() ? clockOffset + clockTimer.nsecsElapsed() : clockOffset;
}

void SorvantaProvider::setCameraGeometry(const QMap<quint8, CameraGeometry>& newGeometry)
{
    QMutexLocker locker(&mutex);
    geometry = newGeometry;
}

void SorvantaProvider::setTextures(const QMap<quint8, SourceTexture>& newTextures)
{
    QMutexLocker locker(&mutex);
    publishedTextures = newTextures;
    if (showFps) {
        fpsCounter->countFrame();
    }
}

void SorvantaProvider::setActiveSources(const QSet<quint8>& sources)
{
    QMutexLocker locker(&mutex);
    active = sources;
}

void SorvantaProvider::setLastRenderedFrameTime(quint64 ns)
{
    if (lastRenderedTime.exchange(ns) != ns) {
        emit lastRenderedFrameTimeChanged();
    }
}

void SorvantaProvider::setBuffering(bool value)
{
    {
        QMutexLocker locker(&mutex);
        if (isBuffering == value) {
            return;
        }
        isBuffering = value;
    }
    emit bufferingChanged();
    qCDebug(lcSources) << (value ? "Buffering..." : "Buffering done.");
}

bool SorvantaProvider::followsAudio() const
{
    // Only a player that can play reads: one waiting for a capture, or without an output device,
    // would hold the clock, and with it the picture, for good.
    return audioBuffer.isInitialized() && audioBuffer.hasReadyPlayer();
}

void SorvantaProvider::setRunning(bool value)
{
    {
        QMutexLocker locker(&mutex);
        if (isRunning == value) {
            return;
        }
        isRunning = value;
        const bool audio = followsAudio();
        if (value) {
            runFollowsAudio = audio;
            if (audio) {
                // Only restarts the buffer's measurement: the clock holds until the player's first read.
                audioBuffer.takeElapsedPlaybackTime();
                restartClockOnFirstRead = true;
            } else {
                clockTimer.start();
            }
        } else {
            // Taken whichever way the run went, so that a player that became able to play during a run
            // on wall time adds only what it plays from now on.
            const qint64 played = audio ? static_cast<qint64>(audioBuffer.takeElapsedPlaybackTime()) : 0;
            qint64 elapsed = 0;
            if (audio && runFollowsAudio) {
                elapsed = played;
            } else if (clockTimer.isValid()) {
                // A run on wall time ends on wall time, also when a player got ready meanwhile, and so
                // does one whose player could no longer play: its audio stopped short of the time.
                elapsed = clockTimer.nsecsElapsed();
            }
            clockOffset += elapsed;
            clockTimer.invalidate();
        }
    }
    emit runningChanged();
    emit requestUpdate();
}

void SorvantaProvider::audioRead(void* context)
{
    auto* self = static_cast<SorvantaProvider*>(context);
    // Under the mutex, as setRunning sets the flag: a player that stops being able to play right
    // after setRunning chose to wait for it still starts the clock.
    QMutexLocker locker(&self->mutex);
    if (std::exchange(self->restartClockOnFirstRead, false) && self->isRunning) {
        self->clockTimer.start();
        // Called back by a player that can no longer play, not by a read: the run goes on wall time,
        // and its stop takes the wall time even if a player gets ready meanwhile.
        if (!self->followsAudio()) {
            self->runFollowsAudio = false;
        }
    }
    if (!self->isRunning && self->followsAudio()) {
        self->clockOffset += static_cast<qint64>(self->audioBuffer.takeElapsedPlaybackTime());
    }
}
