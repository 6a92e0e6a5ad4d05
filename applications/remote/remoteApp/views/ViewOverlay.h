#pragma once

#include <QOpenGLFunctions>
#include <QRectF>
#include <QSize>
#include <memory>

class QOpenGLTextureBlitter;
class QSGTexture;

// Blends the view's notice, a scene-graph texture such as an item's layer, over the picture in
// the bound view target. Made, used and deleted on the render thread with the scene graph's
// context current.
class ViewOverlay : protected QOpenGLFunctions
{
public:
    // Of the target's height and width at most, so the picture stays in sight around the notice.
    static constexpr double LargestShare = 0.75;

    ViewOverlay();
    ~ViewOverlay();

    // Where a notice of the given pixel size goes in a target, in the target's pixels with y up:
    // at its own size, so that its text reads as it was laid out, shrunk with its aspect kept to
    // fit the largest share of the target; centred, then moved right by offset pixels.
    static QRectF placement(const QSize& target, const QSize& notice, double offset);

    // Brings a layer's texture up to date for this frame; false when there is nothing to draw.
    bool prepare(QSGTexture* texture);
    // Draws the prepared texture over the bound target, whose viewport is set, moved by offset.
    void draw(double offset);

private:
    std::unique_ptr<QOpenGLTextureBlitter> blitter;
    QSGTexture* texture = nullptr;
};
