#pragma once

#include "SorvantaProvider.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSet>
#include <QThread>
#include <QVector>
#include <atomic>

// The views' test feed, shared by the views' GL tests and the QML tests.
namespace ViewFeed {

// A provider that publishes GL textures of pictures the test gives it. The pictures are uploaded
// on the render thread, before the scene graph synchronises (or in prepareFrame when a manager
// drives it); every plane is an RGBA texture so that a test chooses what each channel holds.
class PatternProvider : public SorvantaProvider
{
public:
    struct Source
    {
        QVector<QImage> planes;
        CameraGeometry geometry;
        bool withGeometry = true;
    };

    // GUI thread: the sources to show from the next upload on, replacing all earlier ones. Only
    // delivered sources are drawn by the 360 view, which is costly to draw in tests that do not
    // look at it.
    void publish(const QMap<quint8, Source>& sources, int layout = 0, bool delivered = false)
    {
        QMutexLocker locker(&pendingMutex);
        pending = sources;
        pendingLayout = layout;
        pendingDelivered = delivered;
        hasPending = true;
    }

    // Follows the window: uploads before every synchronisation.
    void attach(QQuickWindow* window)
    {
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, this, [this] { upload(); }, Qt::DirectConnection);
    }

    bool prepareFrame() override
    {
        prepareCalls.fetch_add(1);
        lastPrepareThread.store(QThread::currentThread());
        upload();
        return false;
    }

    void setSelectedSources(SelectedSources selectedSources) override
    {
        QMutexLocker locker(&pendingMutex);
        selections.append(selectedSources);
    }

    QList<SelectedSources> receivedSelections() const
    {
        QMutexLocker locker(&pendingMutex);
        return selections;
    }

    using SorvantaProvider::requestUpdate;

    std::atomic<int> prepareCalls{0};
    std::atomic<QThread*> lastPrepareThread{nullptr};

private:
    void upload()
    {
        QMutexLocker locker(&pendingMutex);
        if (!hasPending || !QOpenGLContext::currentContext()) {
            return;
        }
        hasPending = false;
        QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
        QMap<quint8, SourceTexture> textures;
        QMap<quint8, CameraGeometry> geometry;
        for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
            SourceTexture t;
            for (int i = 0; i < it->planes.size() && i < 3; ++i) {
                const QImage image = it->planes[i].convertToFormat(QImage::Format_RGBA8888);
                GLuint name = 0;
                gl->glGenTextures(1, &name);
                gl->glBindTexture(GL_TEXTURE_2D, name);
                gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width(), image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                 image.constBits());
                (pendingLayout == 0 ? t.texture : t.planeTextures[i]) = name;
                if (i == 0) {
                    t.size = image.size();
                    t.sourceSize = image.size();
                }
            }
            gl->glBindTexture(GL_TEXTURE_2D, 0);
            textures[it.key()] = t;
            if (it->withGeometry) {
                geometry[it.key()] = it->geometry;
            }
        }
        textureLayout = pendingLayout;
        setTextures(textures);
        setCameraGeometry(geometry);
        const QList<quint8> ids = textures.keys();
        setActiveSources(pendingDelivered ? QSet<quint8>(ids.begin(), ids.end()) : QSet<quint8>());
    }

    mutable QMutex pendingMutex;
    QMap<quint8, Source> pending;
    int pendingLayout = 0;
    bool pendingDelivered = false;
    bool hasPending = false;
    QList<SelectedSources> selections;
};

// A lens whose 97.5-degree ray sits at half the field of view: the picture is drawn unscaled.
inline CameraGeometry unscaledLens(int width = 256, float roll = 0)
{
    CameraGeometry g;
    g.imageWidth = width;
    g.imageHeight = width;
    g.fx = width * 0.4f;
    g.fieldOfView = 195;
    g.roll = roll;
    g.rectX = 0;
    g.rectY = 0;
    g.rectWidth = 1;
    g.rectHeight = 1;
    return g;
}

} // namespace ViewFeed
