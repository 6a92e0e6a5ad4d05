/*
 * Draws a camera picture as a rectangle in the Qt Quick scene graph, through one of three
 * materials chosen by texture layout. The caller writes texture names through textures() and
 * camera settings through state(), both straight into the material; when the scene graph renders,
 * updateState binds those textures and sends the values from cameraUniformValues to the program.
 * The three shaders share one template and differ in fragment source, state type and sampler
 * names.
 */
#include "TextureNode.h"

#include "OpenCLContext.h"
#include "ViewsLogging.h"

#include <QDebug>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLShaderProgram>
#include <array>
#include <stdexcept>

namespace {

// The part of the three shaders that only differs by state type and sampler names.
template <typename State, int Count>
class CameraShader : public QSGMaterialShader
{
public:
    CameraShader(const char* fragmentResource, std::array<const char*, Count> samplerNames)
        : samplers(samplerNames)
    {
        setShaderSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/camerashader.vert"));
        setShaderSourceFile(QOpenGLShader::Fragment, QString::fromLatin1(fragmentResource));
    }

    char const* const* attributeNames() const override
    {
        // The order gives the attribute numbers, position 0 and texture coordinate 1, as in
        // defaultAttributes_TexturedPoint2D; the null ends the list.
        static const char* const names[] = {"aVertex", "aTexCoord", nullptr};
        return names;
    }

    void updateState(const RenderState& renderState, QSGMaterial* newMaterial, QSGMaterial* oldMaterial) override
    {
        // Matrix and opacity are sent only when Qt marks them dirty. The camera uniforms below
        // have no such flag and are sent on each call.
        if (renderState.isMatrixDirty()) {
            program()->setUniformValue(matrixLocation, renderState.combinedMatrix());
        }
        if (renderState.isOpacityDirty()) {
            program()->setUniformValue(opacityLocation, renderState.opacity());
        }
        Q_UNUSED(oldMaterial);
        const State& state = static_cast<CameraMaterial<State>*>(newMaterial)->state;
        QOpenGLFunctions_2_1* gl = nullptr;
        try {
            gl = OpenCLContext::currentGlFunctions();
        } catch (const std::runtime_error& error) {
            if (!warned) {
                warned = true;
                qCWarning(lcViews) << "TextureNode:" << error.what();
            }
        }
        // Covers a thrown error and a returned null alike: showTexture goes to 0 and no texture is
        // touched. The warning for an error is logged once per shader object, not on every frame.
        if (!gl) {
            program()->setUniformValue(uniforms.showTexture, 0);
            return;
        }
        for (int unit = 0; unit < Count; ++unit) {
            gl->glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            gl->glBindTexture(GL_TEXTURE_2D, state.textures[unit]);
            // Wrapping and filtering belong to the texture object, not the unit, so they are set
            // for whichever texture the state names now. GL's default minifying filter expects
            // mipmaps, and a texture without them would be incomplete.
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // A sampler uniform takes the unit number, not the texture name: with three textures
            // ySource, uSource and vSource get 0, 1 and 2.
            program()->setUniformValue(samplerLocations[unit], unit);
        }
        const CameraUniformValues values = cameraUniformValues(state);
        QOpenGLShaderProgram* p = program();
        p->setUniformValue(uniforms.showTexture, values.showTexture ? 1 : 0);
        p->setUniformValue(uniforms.cameraMatrix, values.cameraMatrix);
        p->setUniformValue(uniforms.centerPoint, values.centerPoint);
        p->setUniformValue(uniforms.normalizedCenterPoint, values.normalizedCenterPoint);
        p->setUniformValue(uniforms.radius, values.radius);
        p->setUniformValue(uniforms.rectilinearize, values.rectilinearize);
        p->setUniformValue(uniforms.zoom, values.zoom);
        p->setUniformValue(uniforms.correctionRadius, values.correctionRadius);
        gl->glActiveTexture(GL_TEXTURE0);
    }

protected:
    void initialize() override
    {
        // Qt calls this after linking the program, when locations can be looked up. A uniform the
        // program does not use gives -1, and setting that has no effect.
        matrixLocation = program()->uniformLocation("qt_Matrix");
        opacityLocation = program()->uniformLocation("qt_Opacity");
        resolveUniforms();
    }

    void resolveUniforms()
    {
        QOpenGLShaderProgram* p = program();
        for (int i = 0; i < Count; ++i) {
            samplerLocations[i] = p->uniformLocation(samplers[i]);
        }
        uniforms.cameraMatrix = p->uniformLocation("cameraMatrix");
        uniforms.centerPoint = p->uniformLocation("centerPoint");
        uniforms.normalizedCenterPoint = p->uniformLocation("normalizedCenterPoint");
        uniforms.radius = p->uniformLocation("radius");
        uniforms.rectilinearize = p->uniformLocation("rectilinearize");
        uniforms.zoom = p->uniformLocation("zoom");
        uniforms.correctionRadius = p->uniformLocation("correctionRadius");
        uniforms.showTexture = p->uniformLocation("showTexture");
    }

private:
    // Entry i names the sampler that reads textures[i] of the state, so the two orders have to
    // match.
    std::array<const char*, Count> samplers;
    int samplerLocations[Count] = {};
    CameraUniforms uniforms;
    int matrixLocation = -1;
    int opacityLocation = -1;
    bool warned = false;
};

} // namespace

class TextureNode::RGBShader : public CameraShader<TextureNode::RGBState, 1>
{
public:
    RGBShader()
        : CameraShader(":/rgbcamerashader.frag", {"tex"})
    {
    }
};

class TextureNode::NV12Shader : public CameraShader<TextureNode::NV12State, 2>
{
public:
    NV12Shader()
        : CameraShader(":/nv12camerashader.frag", {"ySource", "uSource"})
    {
    }
};

class TextureNode::YUVShader : public CameraShader<TextureNode::YUVState, 3>
{
public:
    YUVShader()
        : CameraShader(":/yuvcamerashader.frag", {"ySource", "uSource", "vSource"})
    {
    }
};

QSGMaterialShader* TextureNode::RGBState::createShader()
{
    return new RGBShader;
}

QSGMaterialShader* TextureNode::NV12State::createShader()
{
    return new NV12Shader;
}

QSGMaterialShader* TextureNode::YUVState::createShader()
{
    return new YUVShader;
}

TextureNode::TextureNode(int textureLayout)
    : layout(textureLayout)
    , rectangle(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4, 0, GL_UNSIGNED_SHORT)
{
    setGeometry(&rectangle);
    QSGMaterial* material = nullptr;
    // Any layout other than 0 and 2 gets the three-texture material. state(), textures() and
    // textureCount() repeat this choice and have to stay in step with it, or their casts would
    // reach the wrong type.
    if (layout == 0) {
        material = new CameraMaterial<RGBState>;
    } else if (layout == 2) {
        material = new CameraMaterial<NV12State>;
    } else {
        material = new CameraMaterial<YUVState>;
    }
    material->setFlag(QSGMaterial::Blending);
    setMaterial(material);
    // The node deletes the material allocated above; the geometry is a member and must not be
    // flagged as owned.
    setFlag(QSGNode::OwnsMaterial);
}

CameraMaterialState& TextureNode::state()
{
    if (layout == 0) {
        return static_cast<CameraMaterial<RGBState>*>(material())->state;
    }
    if (layout == 2) {
        return static_cast<CameraMaterial<NV12State>*>(material())->state;
    }
    return static_cast<CameraMaterial<YUVState>*>(material())->state;
}

// Points at textureCount() names inside the material. Writing through it marks nothing dirty, so
// the caller has to call markDirty with DirtyMaterial for the change to be drawn.
GLuint* TextureNode::textures()
{
    if (layout == 0) {
        return static_cast<CameraMaterial<RGBState>*>(material())->state.textures;
    }
    if (layout == 2) {
        return static_cast<CameraMaterial<NV12State>*>(material())->state.textures;
    }
    return static_cast<CameraMaterial<YUVState>*>(material())->state.textures;
}

int TextureNode::textureCount() const
{
    return layout == 0 ? 1 : layout == 2 ? 2 : 3;
}
