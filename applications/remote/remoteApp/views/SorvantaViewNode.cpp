/*
 * Draws the camera picture for both eyes into offscreen targets before the scene graph renders,
 * and shows the left eye as the node's texture. A frame runs through renderFBOs: selectCameras
 * turns view and head angles into camera lists and queues them as blend layers, drawLayer sets the
 * matrix and target of one eye at a time, and drawCameras paints that eye's cameras under stencil
 * control. updateImageSources rebuilds the renderers from the provider's geometry and has the old
 * layers dropped through resetLayers. Nothing is drawn until init has made the framebuffers, and
 * the GL work needs the scene graph's context current.
 */
#include "SorvantaViewNode.h"

#include "CameraRenderer.h"
#include "HeadsetState.h"
#include "SorvantaProvider.h"
#include "ViewCameraSetup.h"
#include "ViewsLogging.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QOpenGLFramebufferObject>
#include <QQuaternion>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGTextureProvider>
#include <QThread>
#include <algorithm>

namespace {

// Shared by all nodes for the frame-rate log; only the render thread touches them.
int frameCounter = 0;
QElapsedTimer frameTimer;

constexpr double DegreesPerRadian = 180.0 / 3.14159;
// Above this opacity a layer is drawn without blending.
constexpr double OpaqueLayer = 0.99;

} // namespace

SorvantaViewNode::SorvantaViewNode(QQuickWindow* itemWindow, const QSize& nodeSize)
    : window(itemWindow)
    , size(nodeSize)
{
    // Needs a current context, so the node has to be constructed with the scene graph's one
    // current. The node belongs to the thread that makes it, the one that emits beforeRendering,
    // so renderFBOs runs directly inside the signal.
    initializeOpenGLFunctions();
    renderConnection = connect(window, &QQuickWindow::beforeRendering, this, &SorvantaViewNode::renderFBOs);
    setFiltering(QSGTexture::Linear);
}

SorvantaViewNode::~SorvantaViewNode()
{
    qCDebug(lcViews) << "Destroying node!";
    // This connection joins the window to the provider, and neither dies with the node, so it has
    // to be cut by hand. The connection to renderFBOs ends with the node, its receiver.
    if (window && provider) {
        disconnect(window, &QQuickWindow::frameSwapped, provider.data(), &SorvantaProvider::frameSwapped);
    }
    if (headset) {
        headset->releasePendingTargets();
    }
    renderers.clear();
    framebufferA.reset();
    framebufferB.reset();
    texture.reset();
}

void SorvantaViewNode::init()
{
    qCDebug(lcViews) << "Initializing SorvantaViewNode";
    QOpenGLFramebufferObjectFormat format;
    // drawCameras keeps camera ranks in the stencil buffer, so both framebuffers need one.
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    const QSize fboSize = size.expandedTo(QSize(1, 1));
    framebufferA = std::make_unique<QOpenGLFramebufferObject>(fboSize, format);
    framebufferB = std::make_unique<QOpenGLFramebufferObject>(fboSize, format);
    const GLuint textureId = framebufferA->texture();
    // The scene-graph texture wraps A's GL texture by name instead of copying it, so whatever is
    // drawn into A is what the node shows.
    texture.reset(window->createTextureFromNativeObject(QQuickWindow::NativeObjectTexture, &textureId, 0, fboSize));
    qCDebug(lcViews) << "new texture size " << texture->textureSize();
    texture->setFiltering(QSGTexture::Linear);
    setTexture(texture.get());
    for (QOpenGLFramebufferObject* fbo : {framebufferA.get(), framebufferB.get()}) {
        fbo->bind();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        fbo->release();
    }
}

void SorvantaViewNode::setHeadsetDevice(std::shared_ptr<HeadsetState> device)
{
    if (device == headset) {
        return;
    }
    if (headset) {
        headset->release();
        headset->releasePendingTargets();
    }
    headset = std::move(device);
}

void SorvantaViewNode::setProvider(SorvantaProvider* newProvider)
{
    if (provider.data() == newProvider) {
        return;
    }
    // The old provider is cut off before the pointer changes. With a null provider
    // updateImageSources returns at once and leaves the renderers in place, but prepareCamera then
    // refuses every camera.
    if (provider) {
        disconnect(window, &QQuickWindow::frameSwapped, provider.data(), &SorvantaProvider::frameSwapped);
    }
    provider = newProvider;
    if (provider) {
        connect(window, &QQuickWindow::frameSwapped, provider.data(), &SorvantaProvider::frameSwapped);
    }
    updateImageSources();
}

void SorvantaViewNode::setVisible(bool value)
{
    if (visible == value) {
        return;
    }
    visible = value;
    // A hidden view is not connected to beforeRendering, so it selects and draws nothing, and its
    // device is released. Showing it again rebuilds the renderers and drops the old layers, so it
    // does not blend from an outdated picture.
    if (visible) {
        updateImageSources();
        renderConnection = connect(window, &QQuickWindow::beforeRendering, this, &SorvantaViewNode::renderFBOs);
    } else {
        disconnect(renderConnection);
        if (headset) {
            headset->release();
        }
    }
}

void SorvantaViewNode::setOverlay(const QVariant& value)
{
    auto* item = qobject_cast<QQuickItem*>(value.value<QObject*>());
    if (item && item->isTextureProvider()) {
        overlay = item->textureProvider();
        qCDebug(lcViews) << "Set overlay provider to " << overlay.data();
    } else {
        qCDebug(lcViews) << "Overlay is not a valid texture provider!";
        overlay = nullptr;
    }
}

QMatrix4x4 SorvantaViewNode::viewRotation(double yawDegrees, double pitchDegrees, double rollDegrees)
{
    // The product applies yaw first, then pitch, then roll. The angles are negated because the
    // scene turns against the viewer: at yaw 90 the point (-1, 0, 0) lands on (0, 0, -1), straight
    // ahead in OpenGL's view space.
    const QQuaternion qY = QQuaternion::fromAxisAndAngle(0, 1, 0, float(-yawDegrees));
    const QQuaternion qP = QQuaternion::fromAxisAndAngle(1, 0, 0, float(-pitchDegrees));
    const QQuaternion qR = QQuaternion::fromAxisAndAngle(0, 0, 1, float(-rollDegrees));
    QMatrix4x4 m;
    m.rotate((qR * qP * qY).normalized());
    return m;
}

void SorvantaViewNode::selectCameras()
{
    const QVector3D oldLeft = rig.leftDirection();
    const QVector3D oldRight = rig.rightDirection();
    // The headset's angles are in radians and the item's in degrees: a head yaw of 0.5 adds about
    // 28.6 to the item's yaw.
    const double selectionYaw = yaw + headset->totalYaw() * DegreesPerRadian;
    const double selectionPitch = pitch + headset->totalPitch() * DegreesPerRadian;
    const double selectionRoll = roll + headset->totalRoll() * DegreesPerRadian;
    const auto lists = rig.selectSources(selectionYaw, selectionPitch, selectionRoll);
    BlendLayer selection;
    selection.left = lists.first;
    selection.right = lists.second;
    const QVector3D newLeft = rig.leftDirection();
    const QVector3D newRight = rig.rightDirection();
    rotationSpeed = BlendLayers::nextRotationSpeed(rotationSpeed, BlendLayers::turnBetween(oldLeft, newLeft),
                                                   BlendLayers::turnBetween(oldRight, newRight));
    // The speed above compares with the previous call; this turn is counted from the last layer
    // added, so slow movement adds up over frames instead of being lost in small steps.
    const double turn =
        BlendLayers::turnBetween(lastSelectionLeft, newLeft) + BlendLayers::turnBetween(lastSelectionRight, newRight);
    if (resetLayers) {
        layers.clear();
    } else if (BlendLayers::keepsLayers(layers, selection, turn)) {
        return;
    }
    resetLayers = false;

    const SelectedSources selected = BlendLayers::selectedSources(selection.left, selection.right);
    // The sources are requested before the check whether they have arrived. Until every primary
    // one is active the existing layers stay, and with them the earlier picture; after a reset
    // there are none and no camera is drawn.
    provider->setSelectedSources(selected);
    const QSet<quint8> active = provider->activeSources();
    if (selected.primary.isEmpty() || !active.contains(selected.primary)) {
        // Not delivered yet: the next frame asks again.
        return;
    }
    if (layers.isEmpty() || layers.last() != selection) {
        // A new selection enters opaque, so it replaces the picture on this frame.
        selection.weight = 1.0;
        layers.append(selection);
        BlendLayers::limit(layers);
        lastSelectionLeft = rig.leftDirection();
        lastSelectionRight = rig.rightDirection();
    }
}

void SorvantaViewNode::renderFBOs()
{
    QThread::currentThread()->setPriority(QThread::TimeCriticalPriority);
    // The device may be destroyed on the GUI thread during this frame: it detaches the state,
    // which stays alive here, and the rest of the frame finds no back end.
    const std::shared_ptr<HeadsetState> device = headset;
    if (!device || !framebufferA) {
        return;
    }
    // A back end shut down on the GUI thread since the last frame left its eye targets for this
    // context, also when the device has gone.
    device->releasePendingTargets();
    if (!device->isAttached()) {
        return;
    }
    device->announce(device->makeReady());

    if (!frameTimer.isValid()) {
        frameTimer.start();
    }
    if (++frameCounter >= 60) {
        qCDebug(lcViews) << "SorvantaView frames per second:" << frameCounter / (frameTimer.elapsed() / 1000.0);
        frameTimer.restart();
        frameCounter = 0;
    }

    if (provider) {
        selectCameras();
        framebufferA->bind();
        // The renderers may be rebuilt here, after the cameras were selected. The layers already
        // chosen are still drawn this frame, skipping cameras without a renderer, and resetLayers
        // empties them at the next selection.
        if (provider->prepareFrame()) {
            updateImageSources();
        }
    }

    // The notice's layer is rendered before the view's targets are bound and their state is set.
    const bool withOverlay = overlay && overlayPainter.prepare(overlay->texture());

    const QMatrix4x4 rotation = viewRotation(yaw, pitch, roll);
    glViewport(0, 0, texture->textureSize().width(), texture->textureSize().height());
    device->announce(device->updateTracking());
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);

    picturePainted = false;
    if (!layers.isEmpty()) {
        BlendLayers::rise(layers, rotationSpeed, crossBlendDuration);
        for (int i = 0; i < layers.size(); ++i) {
            // The bottom layer is drawn at full opacity whatever its weight: A and B are not
            // cleared before the layers, so a translucent one would let last frame's picture
            // through. Weights of 0.4 and 0.7 are drawn as 1.0 and 0.7.
            drawLayer(layers[i], i == 0 ? 1.0 : layers[i].weight, rotation);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    if (withOverlay) {
        drawOverlay(picturePainted);
    }

    device->submitFrame();
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_STENCIL_TEST);
    // The scene graph draws after this signal and relies on its own GL state, so the default
    // framebuffer is bound again and the state changed above is reset.
    QOpenGLFramebufferObject::bindDefault();
    window->resetOpenGLState();
}

void SorvantaViewNode::renderToDisplay()
{
    if (!preview) {
        glViewport(0, 0, size.width(), size.height());
    }
}

void SorvantaViewNode::setRendererMVP(const QMatrix4x4& mvp)
{
    for (auto& entry : renderers) {
        entry.second->setMVP(mvp);
    }
}

void SorvantaViewNode::drawLayer(const BlendLayer& layer, double opacity, const QMatrix4x4& rotation)
{
    QMatrix4x4 leftMvp = leftProjection * rotation;
    QMatrix4x4 rightMvp = rightProjection * rotation;
    const QMatrix4x4 head = preview ? QMatrix4x4() : headset->orientationMatrix();
    if (preview) {
        framebufferA->bind();
    } else {
        // Matrices apply from right to left: the item's rotation, the head's orientation, then the
        // eye's projection. The preview leaves the head out and keeps the node's own projections.
        leftMvp = headset->eyeProjection(0) * head * rotation;
        headset->bindEyeTarget(0);
    }
    setRendererMVP(leftMvp);
    drawCameras(layer.left, opacity);

    if (preview) {
        framebufferB->bind();
    } else {
        rightMvp = headset->eyeProjection(1) * head * rotation;
        headset->bindEyeTarget(1);
    }
    setRendererMVP(rightMvp);
    drawCameras(layer.right, opacity);

    // The node's texture always shows the left eye: on a headset this mirrors it. In preview an
    // opaque layer is already there, identical, so only a translucent one is drawn over it again.
    framebufferA->bind();
    glViewport(0, 0, framebufferA->width(), framebufferA->height());
    if (!preview || opacity <= OpaqueLayer) {
        setRendererMVP(leftMvp);
        drawCameras(layer.left, opacity);
    }
    if (preview) {
        framebufferB->release();
    }
}

void SorvantaViewNode::drawOverlay(bool pictureDrawn)
{
    // The flat picture shows the notice centred; the eyes see it half the disparity either side.
    const double half = overlayDisparity * 0.5;
    // With a disparity of 20 the left eye's notice moves by 10 and the right eye's by -10, so they
    // are 20 pixels apart. A gets offset 0 in both modes, so in preview only B is shifted.
    if (preview) {
        framebufferB->bind();
        glViewport(0, 0, framebufferB->width(), framebufferB->height());
        drawOverlayIntoBound(-half, pictureDrawn);
    } else {
        headset->bindEyeTarget(0);
        drawOverlayIntoBound(half, pictureDrawn);
        headset->bindEyeTarget(1);
        drawOverlayIntoBound(-half, pictureDrawn);
    }
    framebufferA->bind();
    glViewport(0, 0, framebufferA->width(), framebufferA->height());
    drawOverlayIntoBound(0, pictureDrawn);
}

void SorvantaViewNode::drawOverlayIntoBound(double offset, bool pictureDrawn)
{
    if (!pictureDrawn) {
        // Nothing renewed the picture this frame: blending the translucent card onto last
        // frame's result would darken it frame by frame.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    overlayPainter.draw(offset);
}

void SorvantaViewNode::drawCameras(const QList<quint8>& ids, double opacity)
{
    // The opaque pass runs from the last camera to the first, with ranks from 1 because 0 is the
    // cleared value. With three cameras the last writes 3; the second, testing 2, fails there,
    // passes on 0 and writes 2; the first fills the rest with 1. Each pixel thus takes one
    // camera's opaque part, and overlaps in a translucent layer are not blended twice.
    glEnable(GL_STENCIL_TEST);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    if (opacity > OpaqueLayer) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    // Later cameras cover earlier ones: each writes its rank where nothing higher is yet.
    for (int k = ids.size() - 1; k >= 0; --k) {
        CameraRenderer* r = rendererFor(ids[k]);
        if (!r) {
            continue;
        }
        r->setOpacity(opacity);
        if (prepareCamera(ids[k])) {
            glStencilFunc(GL_GREATER, k + 1, 0xFF);
            r->drawOpaque();
            picturePainted = true;
        }
    }
    // The second pass blends the translucent parts from first to last and leaves the ranks
    // unchanged. The camera at index 1 tests 2, so it blends over ranks 0 and 1 but not over its
    // own opaque area or that of later cameras.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    for (int i = 0; i < ids.size(); ++i) {
        CameraRenderer* r = rendererFor(ids[i]);
        // The camera's textures are bound again, since the first pass may have left another
        // camera's in place.
        if (r && prepareCamera(ids[i])) {
            glStencilFunc(GL_GREATER, i + 1, 0xFF);
            r->drawTranslucent();
        }
    }
}

CameraRenderer* SorvantaViewNode::rendererFor(quint8 id) const
{
    const auto it = renderers.find(id);
    return it == renderers.end() ? nullptr : it->second.get();
}

const CameraRenderer* SorvantaViewNode::renderer(quint8 id) const
{
    return rendererFor(id);
}

void SorvantaViewNode::updateImageSources()
{
    if (!provider) {
        return;
    }
    // Set even when the geometry turns out empty, so that layers naming the old cameras do not
    // outlive them.
    resetLayers = true;
    geometry = provider->cameraGeometry();
    renderers.clear();
    if (geometry.isEmpty()) {
        return;
    }
    rig.setGeometry(geometry);
    for (auto it = geometry.constBegin(); it != geometry.constEnd(); ++it) {
        auto r = std::make_unique<CameraRenderer>(ViewCameraSetup::HalfTurn, QStringLiteral("equisolid"));
        ViewCameraSetup::configure(*r, it.value(), provider->textureLayout);
        renderers[it.value().sourceId] = std::move(r);
    }
    eyeOffset = 0;
    leftProjection = ViewCameraSetup::leftProjection(eyeOffset);
    rightProjection = ViewCameraSetup::rightProjection(eyeOffset);
}

// Binds the camera's textures and gives its renderer the current pose; false means the camera must
// not be drawn. The caller must already have found a renderer for the id, as it is used below
// without a check.
bool SorvantaViewNode::prepareCamera(quint8 id)
{
    if (!provider) {
        return false;
    }
    textures = provider->textures();
    if (geometry.isEmpty()) {
        return false;
    }
    const CameraGeometry g = geometry.value(id);
    const SourceTexture t = textures.value(id);
    if (t.size.isEmpty()) {
        return false;
    }
    switch (provider->textureLayout) {
    case 0:
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, t.texture);
        break;
    case 1:
        for (int i = 0; i < 3; ++i) {
            glActiveTexture(GL_TEXTURE0 + GLenum(i));
            glBindTexture(GL_TEXTURE_2D, t.planeTextures[i]);
        }
        break;
    case 2:
        for (int i = 0; i < 2; ++i) {
            glActiveTexture(GL_TEXTURE0 + GLenum(i));
            glBindTexture(GL_TEXTURE_2D, t.planeTextures[i]);
        }
        break;
    default:
        break;
    }
    // The loops over the planes leave unit 1 or 2 active, and a later bind would land there.
    glActiveTexture(GL_TEXTURE0);
    CameraRenderer* r = rendererFor(id);
    r->setYaw(g.yaw);
    r->setPitch(g.pitch);
    r->setRoll(g.roll);
    r->setSourceRect(ViewCameraSetup::sourceRect(g, t));
    r->setFirstTextureUnit(0);
    return true;
}

QImage SorvantaViewNode::framebufferImage(int which) const
{
    // Any value other than 0 reads B. Before init there is no framebuffer, and the image is null.
    QOpenGLFramebufferObject* fbo = which == 0 ? framebufferA.get() : framebufferB.get();
    return fbo ? fbo->toImage() : QImage();
}
