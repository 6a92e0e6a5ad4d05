/*
 * Draws one source's texture through a scene graph node. Setters store a value and signal a
 * change, and those that affect the picture request a repaint. updatePaintNode then picks the node
 * for the provider's texture layout, maps the camera's rectangle of the texture onto the item, and
 * hands texture names and view parameters to the node's material state. The same pass updates
 * hasTexture and textureWidth.
 */
#include "CameraView.h"

#include "SorvantaProvider.h"
#include "TextureNode.h"

#include <QMetaObject>

CameraView::CameraView(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph never calls updatePaintNode.
    setFlag(ItemHasContents);
}

void CameraView::setProvider(SorvantaProvider* provider)
{
    if (provider != currentProvider) {
        currentProvider = provider;
        emit providerChanged();
    }
    // Outside the test, so setting the same provider again still requests a repaint.
    update();
}

void CameraView::setSourceId(u_int8_t sourceId)
{
    if (sourceId != id) {
        id = sourceId;
        emit sourceIdChanged(id);
    }
    update();
}

void CameraView::setShouldAnimate(bool shouldAnimate)
{
    if (shouldAnimate != animate) {
        animate = shouldAnimate;
        emit shouldAnimateChanged(animate);
    }
}

void CameraView::setShowTexture(bool showTexture)
{
    if (showTexture != show) {
        show = showTexture;
        emit showTextureChanged(show);
        update();
    }
}

// A NaN on either side compares unequal, so it always counts as a change.
void CameraView::setRectilinearize(float rectilinearize)
{
    if (rectilinearize != rectilinearizeValue) {
        rectilinearizeValue = rectilinearize;
        emit rectilinearizeChanged(rectilinearize);
        update();
    }
}

void CameraView::setZoom(float zoom)
{
    if (zoom != zoomValue) {
        zoomValue = zoom;
        emit zoomChanged(zoom);
        update();
    }
}

void CameraView::setTargetRadius(float targetRadius)
{
    if (targetRadius != targetRadiusValue) {
        targetRadiusValue = targetRadius;
        emit targetRadiusChanged(targetRadius);
        update();
    }
}

void CameraView::prepareNode()
{
    // QQuickItem::update must run on the item's thread; the queued call moves it there and returns
    // at once.
    QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

QSGNode* CameraView::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<TextureNode*>(oldNode);
    if (currentProvider) {
        const int providerLayout = currentProvider->textureLayout;
        const int mapped = providerLayout == 0 ? 0 : providerLayout == 2 ? 2 : 1;
        // A node is built for one layout, so a different layout needs a new node. Provider layouts
        // other than 0 and 2 are treated as 1, which takes three planes.
        if (node && mapped != layout) {
            delete node;
            node = nullptr;
        }
        layout = mapped;
    }
    if (!node) {
        node = new TextureNode(layout);
    }

    QRectF sourceRect(0, 0, 1, 1);
    CameraGeometry geometry;
    if (currentProvider) {
        // An id without a record yields a default-constructed geometry, whose rectangle is then
        // used.
        geometry = currentProvider->cameraGeometry().value(id);
        sourceRect = QRectF(geometry.rectX, geometry.rectY, geometry.rectWidth, geometry.rectHeight);
    }
    QSGGeometry::updateTexturedRectGeometry(node->geometry(), boundingRect(), sourceRect);

    bool hasNow = false;
    if (currentProvider) {
        // This local map keeps the iterator valid until the texture names are copied below.
        const QMap<quint8, SourceTexture> textures = currentProvider->textures();
        const auto found = textures.constFind(id);
        bool complete = false;
        if (found != textures.constEnd()) {
            const SourceTexture& t = found.value();
            complete = layout == 0   ? t.texture != 0
                       : layout == 2 ? t.planeTextures[0] != 0 && t.planeTextures[1] != 0
                                     : t.planeTextures[0] != 0 && t.planeTextures[1] != 0 && t.planeTextures[2] != 0;
        }
        CameraMaterialState& state = node->state();
        if (complete && show) {
            const SourceTexture& t = found.value();
            GLuint* names = node->textures();
            if (layout == 0) {
                names[0] = t.texture;
            } else {
                for (int i = 0; i < node->textureCount(); ++i) {
                    names[i] = t.planeTextures[i];
                }
            }
            state.showTexture = true;
            state.geometry = geometry;
            state.itemSize = QSizeF(width(), height());
            state.rectilinearize = rectilinearizeValue;
            state.zoom = zoomValue;
            state.sourceRect = sourceRect;
            state.targetRadius = targetRadiusValue;
            if (t.size.width() != width_) {
                width_ = t.size.width();
                emit textureWidthChanged(width_);
            }
        } else {
            state.showTexture = false;
        }
        // Follows the texture alone: hiding it with showTexture leaves hasTexture true.
        hasNow = complete;
    }
    if (hasNow != textured) {
        textured = hasNow;
        emit hasTextureChanged(textured);
    }
    // The vertices and material state were rewritten in place, which the scene graph learns only
    // from these flags.
    node->markDirty(QSGNode::DirtyGeometry | QSGNode::DirtyMaterial);
    return node;
}
