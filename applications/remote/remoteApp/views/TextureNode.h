#pragma once

#include "CameraMaterialState.h"

#include <QObject>
#include <QSGGeometry>
#include <QSGGeometryNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <qopengl.h>

// Uniform locations the three camera shaders share.
struct CameraUniforms
{
    int showTexture = -1;
    int cameraMatrix = -1;
    int centerPoint = -1;
    int normalizedCenterPoint = -1;
    int radius = -1;
    int rectilinearize = -1;
    int zoom = -1;
    int correctionRadius = -1;
};

// A material that holds one state and makes its state's shader; one material type per state type,
// so the scene graph keeps one shader program per pixel layout.
template <typename State>
class CameraMaterial : public QSGMaterial
{
public:
    State state;

    QSGMaterialType* type() const override
    {
        static QSGMaterialType materialType;
        return &materialType;
    }
    QSGMaterialShader* createShader() const override { return State::createShader(); }
};

// The scene-graph node that draws one camera's image: a textured rectangle whose shader turns,
// scales and converts the provider's textures and fades the picture out at the rim. Made, updated
// and drawn on the Qt Quick render thread; it only binds textures the provider owns.
class TextureNode : public QObject, public QSGGeometryNode
{
    Q_OBJECT

public:
    struct RGBState : CameraMaterialState
    {
        GLuint textures[1] = {0};
        static QSGMaterialShader* createShader();
    };
    struct NV12State : CameraMaterialState
    {
        // Luma, interleaved chroma.
        GLuint textures[2] = {0, 0};
        static QSGMaterialShader* createShader();
    };
    struct YUVState : CameraMaterialState
    {
        // Luma, first chroma, second chroma.
        GLuint textures[3] = {0, 0, 0};
        static QSGMaterialShader* createShader();
    };
    class RGBShader;
    class NV12Shader;
    class YUVShader;

    explicit TextureNode(int textureLayout);

    int textureLayout() const { return layout; }
    // The material's state, shared part and texture names; the caller marks the material dirty.
    CameraMaterialState& state();
    GLuint* textures();
    int textureCount() const;

private:
    int layout;
    QSGGeometry rectangle;
};
