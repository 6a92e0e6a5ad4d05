#pragma once

#include <QPointer>
#include <QQuickItem>
#include <sys/types.h>

class SorvantaProvider;

// The QML item that shows one camera of a provider. Its properties are set on the GUI thread;
// updatePaintNode runs on the render thread while the GUI thread waits, so it reads them without a
// lock and reaches the provider only through its copying accessors.
class CameraView : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(SorvantaProvider* provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(uint sourceId READ sourceId WRITE setSourceId NOTIFY sourceIdChanged)
    Q_PROPERTY(bool shouldAnimate READ shouldAnimate NOTIFY shouldAnimateChanged)
    Q_PROPERTY(bool showTexture READ showTexture WRITE setShowTexture NOTIFY showTextureChanged)
    Q_PROPERTY(bool hasTexture READ hasTexture NOTIFY hasTextureChanged)
    Q_PROPERTY(int textureWidth READ textureWidth NOTIFY textureWidthChanged)
    Q_PROPERTY(float rectilinearize READ rectilinearize WRITE setRectilinearize NOTIFY rectilinearizeChanged)
    Q_PROPERTY(float zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(float targetRadius READ targetRadius WRITE setTargetRadius NOTIFY targetRadiusChanged)

public:
    explicit CameraView(QQuickItem* parent = nullptr);

    SorvantaProvider* provider() const { return currentProvider; }
    uint sourceId() const { return id; }
    bool shouldAnimate() const { return animate; }
    bool showTexture() const { return show; }
    bool hasTexture() const { return textured; }
    int textureWidth() const { return width_; }
    float rectilinearize() const { return rectilinearizeValue; }
    float zoom() const { return zoomValue; }
    float targetRadius() const { return targetRadiusValue; }

signals:
    void providerChanged();
    void sourceIdChanged(u_int8_t sourceId);
    void shouldAnimateChanged(bool shouldAnimate);
    void showTextureChanged(bool showTexture);
    void hasTextureChanged(bool hasTexture);
    void textureWidthChanged(int textureWidth);
    void rectilinearizeChanged(float rectilinearize);
    void zoomChanged(float zoom);
    void targetRadiusChanged(float zoom);

public slots:
    void setProvider(SorvantaProvider* provider);
    void setSourceId(u_int8_t sourceId);
    void setShouldAnimate(bool shouldAnimate);
    void setShowTexture(bool showTexture);
    void setRectilinearize(float rectilinearize);
    void setZoom(float zoom);
    // Schedules a repaint on the item's own thread; callable from any thread.
    void prepareNode();
    void setTargetRadius(float targetRadius);

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    SorvantaProvider* currentProvider = nullptr;
    u_int8_t id = 0;
    int layout = 0;
    bool animate = false;
    bool show = true;
    bool textured = false;
    int width_ = 0;
    float rectilinearizeValue = 0;
    float zoomValue = 1.0f;
    float targetRadiusValue = 0;
};
