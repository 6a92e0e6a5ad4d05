#pragma once

#include "AudioSourceBuffer.h"
#include "CameraGeometry.h"
#include "SelectedSources.h"
#include "SourceTexture.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QQuickItem>
#include <QSet>
#include <atomic>

class FpsCounter;

// The item through which the views get a preview's picture, and its clock. Made on the GUI thread,
// which its frame-rate counter shares; the views read the published collections on the render
// thread, dispatcher threads read buffering and the clock, the audio player's thread runs the read
// callback. mutex guards buffering, the clock, the published collections, running and the
// restart flag's effect; the last rendered frame time is an atomic, fpsEnabled and
// rotatedTextures are set once at construction. Signals are emitted after mutex is released.
class SorvantaProvider : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(qulonglong lastRenderedFrameTime READ lastRenderedFrameTime NOTIFY lastRenderedFrameTimeChanged FINAL)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged FINAL)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged FINAL)
    Q_PROPERTY(bool fpsEnabled READ fpsEnabled NOTIFY fpsEnabledChanged FINAL)
    Q_PROPERTY(int fps READ fps NOTIFY fpsChanged FINAL)
    Q_PROPERTY(bool rotatedTextures READ rotatedTextures NOTIFY rotatedTexturesChanged)

public:
    explicit SorvantaProvider(QQuickItem* parent = nullptr);
    ~SorvantaProvider() override;

    // Render thread, before the views draw; true when the camera geometry was published anew.
    virtual bool prepareFrame();

    QMap<quint8, CameraGeometry> cameraGeometry() const;
    QMap<quint8, SourceTexture> textures() const;
    QSet<quint8> activeSources() const;

    qulonglong lastRenderedFrameTime() const;
    bool buffering() const;
    bool running() const;
    bool fpsEnabled() const { return showFps; }
    int fps() const;
    bool rotatedTextures() const { return rotated; }
    // Preview time in nanoseconds.
    qint64 clockTime() const;

    // The audio of the previewed material; the frame decoder writes it, the audio player reads it.
    AudioSourceBuffer audioBuffer;
    // How the views bind a SourceTexture; always 0 (one RGB texture per source) here.
    int textureLayout = 0;

public slots:
    virtual void setSelectedSources(SelectedSources selectedSources) = 0;
    virtual void frameSwapped() {}

signals:
    void requestUpdate();
    void runningChanged();
    void bufferingChanged();
    void lastRenderedFrameTimeChanged();
    void previewFinished();
    void fpsEnabledChanged(bool fpsEnabled);
    void fpsChanged();
    void rotatedTexturesChanged(bool isRotated);

protected:
    void setCameraGeometry(const QMap<quint8, CameraGeometry>& geometry);
    void setTextures(const QMap<quint8, SourceTexture>& textures);
    void setActiveSources(const QSet<quint8>& sources);
    void setLastRenderedFrameTime(quint64 ns);
    void setBuffering(bool buffering);
    void setRunning(bool running);

private:
    static void audioRead(void* context);
    bool followsAudio() const;

    mutable QMutex mutex;
    bool isBuffering = false;
    QElapsedTimer clockTimer;
    qint64 clockOffset = 0;
    std::atomic<quint64> lastRenderedTime{0};
    QMap<quint8, CameraGeometry> geometry;
    QMap<quint8, SourceTexture> publishedTextures;
    QSet<quint8> active;
    bool isRunning = false;
    // The current or last run's clock waited for the player and went by its audio.
    bool runFollowsAudio = false;
    // The clock waits for the player's first read, or for the player's word that it can no longer
    // play (the read callback either way).
    bool restartClockOnFirstRead = false;
    FpsCounter* fpsCounter = nullptr;
    bool showFps = false;
    bool rotated = false;
};
