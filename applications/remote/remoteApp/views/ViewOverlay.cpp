#include "ViewOverlay.h"

#include <QOpenGLTextureBlitter>
#include <QSGDynamicTexture>
#include <QSGTexture>
#include <algorithm>

ViewOverlay::ViewOverlay()
{
    initializeOpenGLFunctions();
}

ViewOverlay::~ViewOverlay()
{
    if (blitter) {
        blitter->destroy();
    }
}

QRectF ViewOverlay::placement(const QSize& target, const QSize& notice, double offset)
{
    if (target.isEmpty() || notice.isEmpty()) {
        return QRectF();
    }
    const double scale = std::min(
        {1.0, LargestShare * target.width() / notice.width(), LargestShare * target.height() / notice.height()});
    const QSizeF size = QSizeF(notice) * scale;
    return QRectF((target.width() - size.width()) * 0.5 + offset, (target.height() - size.height()) * 0.5, size.width(),
                  size.height());
}

bool ViewOverlay::prepare(QSGTexture* value)
{
    texture = value;
    if (!texture) {
        return false;
    }
    // A layer is rendered by whoever draws it; its item stays hidden from the scene, so nothing
    // else brings it up to date.
    if (auto* dynamic = qobject_cast<QSGDynamicTexture*>(texture)) {
        dynamic->updateTexture();
    }
    if (texture->textureSize().isEmpty() || texture->textureId() == 0) {
        texture = nullptr;
        return false;
    }
    if (!blitter) {
        blitter = std::make_unique<QOpenGLTextureBlitter>();
        if (!blitter->create()) {
            blitter.reset();
        }
    }
    return blitter != nullptr;
}

void ViewOverlay::draw(double offset)
{
    if (!texture || !blitter) {
        return;
    }
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const QRect target(0, 0, viewport[2], viewport[3]);
    const QRectF place = placement(target.size(), texture->textureSize(), offset);
    if (place.isEmpty()) {
        return;
    }
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    // Scene-graph textures carry premultiplied alpha: the dark card lets the picture through.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    // Binding through the texture applies its filtering and wrap settings.
    texture->setFiltering(QSGTexture::Linear);
    texture->bind();
    // The placement counts y upwards, the way the target's rows run; the blitter's target rect
    // counts it downwards from the top.
    const QRectF fromTop(place.x(), target.height() - place.bottom(), place.width(), place.height());
    const QMatrix4x4 where = QOpenGLTextureBlitter::targetTransform(fromTop, target);
    const QMatrix3x3 source = QOpenGLTextureBlitter::sourceTransform(texture->normalizedTextureSubRect(), QSize(1, 1),
                                                                     QOpenGLTextureBlitter::OriginTopLeft);
    blitter->bind();
    blitter->blit(texture->textureId(), where, source);
    blitter->release();
}
