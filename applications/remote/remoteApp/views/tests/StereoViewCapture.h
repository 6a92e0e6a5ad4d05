#pragma once

// What a stereo view's node framebuffers held after the last rendered frame, read on the render
// thread right after it, for the GUI thread to check.
#include "SorvantaView.h"
#include "SorvantaViewNode.h"

#include <QImage>
#include <QMutex>
#include <QQuickWindow>

namespace ViewsTest {

struct EyeCapture
{
    QMutex mutex;
    QImage a;
    QImage b;
    QSize nodeSize;
    int frames = 0;
    QList<BlendLayer> layers;

    void follow(QQuickWindow* window, SorvantaView* view)
    {
        QObject::connect(
            window, &QQuickWindow::afterRendering, window,
            [this, view] {
                if (SorvantaViewNode* node = view->currentNode()) {
                    QMutexLocker locker(&mutex);
                    a = node->framebufferImage(0);
                    b = node->framebufferImage(1);
                    nodeSize = node->nodeSize();
                    layers = node->blendLayers();
                    ++frames;
                }
            },
            Qt::DirectConnection);
    }
    int frameCount()
    {
        QMutexLocker locker(&mutex);
        return frames;
    }
    QRgb centreOf(int which)
    {
        QMutexLocker locker(&mutex);
        const QImage& image = which == 0 ? a : b;
        return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
    }
    QList<BlendLayer> lastLayers()
    {
        QMutexLocker locker(&mutex);
        return layers;
    }
};

} // namespace ViewsTest
