#pragma once

#include "BlendLayer.h"
#include "CameraGeometry.h"
#include "CameraRig.h"
#include "SourceTexture.h"
#include "ViewOverlay.h"

#include <QMap>
#include <QMatrix4x4>
#include <QObject>
#include <QOpenGLFunctions_3_2_Core>
#include <QPointer>
#include <QSGSimpleTextureNode>
#include <QSize>
#include <QVariant>
#include <map>
#include <memory>

class CameraRenderer;
class HeadsetState;
class QOpenGLFramebufferObject;
class QQuickWindow;
class QSGTexture;
class QSGTextureProvider;
class SorvantaProvider;

// The scene-graph node of the 360-degree view. Before every scene-graph render it picks the
// cameras for the view direction, asks the provider for them, and draws each camera on a sphere
// for both eyes: into framebuffers A (left, the node's texture) and B (right) in preview, or into
// the headset's eye targets with the left eye mirrored into A. Made, used and deleted on the render
// thread; the item copies its state in while the GUI thread is blocked. The provider's maps are
// read through its locked accessors and the headset through the state it shares with its device,
// whose operations lock. The overlay notice is drawn over the picture in every target.
class SorvantaViewNode : public QObject, public QSGSimpleTextureNode, protected QOpenGLFunctions_3_2_Core
{
    Q_OBJECT

public:
    SorvantaViewNode(QQuickWindow* window, const QSize& size);
    ~SorvantaViewNode() override;

    void init();
    void setProvider(SorvantaProvider* provider);
    void setVisible(bool visible);
    void setOverlay(const QVariant& overlay);
    // A device the view stops drawing with is released, with the eye targets made here.
    void setHeadsetDevice(std::shared_ptr<HeadsetState> device);
    void setYaw(double value) { yaw = value; }
    void setPitch(double value) { pitch = value; }
    void setRoll(double value) { roll = value; }
    void setPreview(bool value) { preview = value; }
    void setCrossBlendDuration(double value) { crossBlendDuration = value; }
    // Pixels between the overlay's places in the two eyes; the left eye sees it further right,
    // which puts it in front of the picture.
    void setOverlayDisparity(double value) { overlayDisparity = value; }

    QSize nodeSize() const { return size; }
    // Render thread: what a framebuffer holds (0 A, 1 B), top row first.
    QImage framebufferImage(int which) const;
    const QList<BlendLayer>& blendLayers() const { return layers; }
    const CameraRenderer* renderer(quint8 id) const;
    int rendererCount() const { return int(renderers.size()); }
    QMatrix4x4 leftEyeProjection() const { return leftProjection; }
    QMatrix4x4 rightEyeProjection() const { return rightProjection; }
    // The rotation of the view by the item's angles (degrees).
    static QMatrix4x4 viewRotation(double yaw, double pitch, double roll);

public slots:
    void renderFBOs();
    void renderToDisplay();
    void updateImageSources();

private:
    void selectCameras();
    bool prepareCamera(quint8 id);
    void drawLayer(const BlendLayer& layer, double opacity, const QMatrix4x4& rotation);
    void drawCameras(const QList<quint8>& ids, double opacity);
    void drawOverlay(bool pictureDrawn);
    void drawOverlayIntoBound(double offset, bool pictureDrawn);
    void setRendererMVP(const QMatrix4x4& mvp);
    CameraRenderer* rendererFor(quint8 id) const;

    std::unique_ptr<QOpenGLFramebufferObject> framebufferA;
    std::unique_ptr<QOpenGLFramebufferObject> framebufferB;
    QQuickWindow* window = nullptr;
    std::unique_ptr<QSGTexture> texture;
    CameraRig rig;
    double yaw = 0;
    double pitch = 0;
    double roll = 0;
    double eyeOffset = 0;
    QVector3D lastSelectionLeft;
    QVector3D lastSelectionRight;
    double rotationSpeed = 0;
    std::map<quint8, std::unique_ptr<CameraRenderer>> renderers;
    QMap<quint8, CameraGeometry> geometry;
    QMap<quint8, SourceTexture> textures;
    QMatrix4x4 leftProjection;
    QMatrix4x4 rightProjection;
    bool preview = false;
    QSize size;
    QList<BlendLayer> layers;
    QPointer<QSGTextureProvider> overlay;
    double overlayDisparity = 0;
    // Whether this frame drew any camera, so renewed the picture under the overlay.
    bool picturePainted = false;
    ViewOverlay overlayPainter;
    QPointer<SorvantaProvider> provider;
    bool resetLayers = false;
    bool visible = true;
    double crossBlendDuration = 500.0;
    // Shared with the device, so that a frame in progress outlives its destruction.
    std::shared_ptr<HeadsetState> headset;
    QMetaObject::Connection renderConnection;
};
