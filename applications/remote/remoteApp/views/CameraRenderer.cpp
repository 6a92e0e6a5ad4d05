/*
 * Projects a camera picture onto a sphere by generating both the mesh and the shader text for the
 * chosen lens, aperture and pixel layout. Setters only store values and raise dirty flags; the GL
 * work waits until a draw calls prepare, which rebuilds what is stale, binds the program and sets
 * its uniforms. The mesh is split in two lists, so that the soft rim can be drawn apart from the
 * solid middle. Mesh, focal length and shader constants all depend on the aperture and must change
 * together.
 */
#include "CameraRenderer.h"

#include "GlErrors.h"

#include <QOpenGLShaderProgram>
#include <QQuaternion>
#include <cmath>

// Four floats of position and two of texture coordinate, without padding; draw passes this stride
// and finds the coordinate at byte 16.
static_assert(sizeof(CameraRenderer::Vertex) == 24, "the vertex buffers' stride");

namespace {

// The picture planes take up to three units from firstUnit on, so that range must stay clear of
// this one.
constexpr int MappingUnit = 10;

// arg writes six significant digits with a decimal point whatever the locale, so the text is valid
// GLSL everywhere.
QString number(double value)
{
    // Written as a float constructor, so that a whole number stays a float in GLSL 1.10.
    return QStringLiteral("float(%1)").arg(value);
}

} // namespace

CameraRenderer::CameraRenderer(double aperture, const QString& lensModel)
    : apertureRadians(aperture)
    , model(lensModel)
{
    initializeOpenGLFunctions();
    // A model without a formula keeps the initial focal length of 0. Mesh and program are not
    // built here: both dirty flags start out true.
    focal = focalLengthFor(model, apertureRadians, focal);
}

// Needs the context current, as the GL names are released here. A renderer that never drew has
// zeros and a null program, which are skipped or harmless.
CameraRenderer::~CameraRenderer()
{
    if (mappingTexture) {
        glDeleteTextures(1, &mappingTexture);
    }
    if (opaqueBuffer) {
        glDeleteBuffers(1, &opaqueBuffer);
    }
    if (translucentBuffer) {
        glDeleteBuffers(1, &translucentBuffer);
    }
    delete program;
}

void CameraRenderer::setAperture(double aperture)
{
    // NaN differs from everything, itself included.
    if (aperture != apertureRadians) {
        apertureRadians = aperture;
        focal = focalLengthFor(model, apertureRadians, focal);
        // The mesh culls by the aperture and stores angles relative to it, and the fragment shader
        // has it written in as constants, so neither survives a change.
        meshDirty = true;
        programDirty = true;
    }
}

void CameraRenderer::setLensModel(const QString& lensModel)
{
    // The panorama keeps no edge band, so a change to or from it splits the quads anew.
    if (lensModel == QLatin1String("spherical") || model == QLatin1String("spherical")) {
        meshDirty = true;
    }
    model = lensModel;
    focal = focalLengthFor(model, apertureRadians, focal);
    programDirty = true;
}

void CameraRenderer::setMappingTable(const QVector<float>& table)
{
    if (model == QLatin1String("spherical")) {
        meshDirty = true;
    }
    model = QStringLiteral("texture");
    mappingTable = table;
    // The table is uploaded as part of buildProgram, so a new table needs this flag even when the
    // model was "texture" already. The focal length stays, since the table gives the radius by
    // itself.
    programDirty = true;
}

// 0 is one RGB texture, 1 has separate Y, U and V planes, and 2 has Y plus a plane with U in red
// and V in green. With another value the shader lacks its samplers and does not compile.
void CameraRenderer::setPixelLayout(int pixelLayout)
{
    if (pixelLayout != layout) {
        layout = pixelLayout;
        programDirty = true;
    }
}

bool CameraRenderer::isProgramLinked() const
{
    return program && program->isLinked();
}

// Solves map(aperture / 2) = 1, which the shader halves to the radius 0.5. For an aperture of pi,
// equidistant gives 2 / pi = 0.637, equisolid 1 / (2 sin 45°) = 0.707 and stereographic 1 / (2 tan
// 45°) = 0.5.
double CameraRenderer::focalLengthFor(const QString& lensModel, double aperture, double current)
{
    if (lensModel == QLatin1String("equisolid")) {
        return 1.0 / (2.0 * std::sin(aperture / 4.0));
    }
    if (lensModel == QLatin1String("equidistant")) {
        return 2.0 / aperture;
    }
    if (lensModel == QLatin1String("stereographic")) {
        return 1.0 / (2.0 * std::tan(aperture / 4.0));
    }
    return current;
}

// j runs from the top pole to the bottom one and i around the vertical axis, starting behind the
// viewer at +z. With n = 128, i = j = 64 lands on the optical axis: position (0, 0, -1), w = 0 and
// texture coordinate (0.5, 0.5).
CameraRenderer::Vertex CameraRenderer::sphereVertex(int i, int j, int n)
{
    const double polar = j * 3.14159265359 / n;
    const double azimuth = i * 6.28318530718 / n;
    const double x = -std::sin(azimuth) * std::sin(polar);
    const double y = std::cos(polar);
    const double z = std::cos(azimuth) * std::sin(polar);
    // Twice the angle to the optical axis (0, 0, -1); clamped against rounding past -1.
    const double w = 2.0 * std::acos(std::max(-1.0, std::min(1.0, -z)));
    Vertex v;
    v.position = QVector4D(float(x), float(y), float(z), float(w));
    // At i = n the position repeats that of i = 0 but s is 1, so the last column does not
    // interpolate backwards across the whole picture.
    v.texCoord = QVector2D(float(double(i) / n), float(1.0 - double(j) / n));
    return v;
}

void CameraRenderer::buildSphere(int n, double aperture, const QString& lensModel, QVector<Vertex>& opaque,
                                 QVector<Vertex>& translucent)
{
    opaque.clear();
    translucent.clear();
    // Slightly below 0.98, where the shader starts to fade, so that the quads called opaque keep
    // clear of the soft rim.
    const double threshold = lensModel == QLatin1String("spherical") ? 1.0 : 0.97;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            Vertex corners[4] = {sphereVertex(i, j, n), sphereVertex(i + 1, j, n), sphereVertex(i, j + 1, n),
                                 sphereVertex(i + 1, j + 1, n)};
            bool inside = false;
            for (const Vertex& c : corners) {
                // One corner within the aperture is enough. Dropping quads that straddle the rim
                // would leave a jagged edge inside the picture; the shader fades their outer part
                // instead.
                inside = inside || c.position.w() <= aperture;
            }
            if (!inside) {
                continue;
            }
            bool solid = true;
            for (Vertex& c : corners) {
                // Only after the test above, which needs the undivided angle. For an aperture of
                // pi, a corner 45 degrees off axis has w = pi / 2 and becomes 0.5; the rim is 1.
                c.position.setW(float(c.position.w() / aperture));
                solid = solid && c.position.w() <= threshold;
            }
            QVector<Vertex>& list = solid ? opaque : translucent;
            // Two triangles sharing the diagonal from corner 1 to corner 2. They wind in opposite
            // directions, so face culling has to be off for both to show.
            list << corners[0] << corners[1] << corners[2] << corners[1] << corners[2] << corners[3];
        }
    }
}

// Replaces the vertex's w by 1, because that component carries the lens angle and would distort
// the projection.
const char* CameraRenderer::vertexShaderSource()
{
    return "attribute vec4 vertex;\n"
           "attribute vec2 aTexCoord;\n"
           "uniform mat4 matrix;\n"
           "varying vec2 vTexCoord;\n"
           "void main()\n"
           "{\n"
           "    vTexCoord = aTexCoord;\n"
           "    gl_Position = matrix * vec4(vertex.xyz, 1.0);\n"
           "}\n";
}

// Assembles the shader from pieces: samplers for the layout, map for the lens, the lookup of the
// source point, the colour conversion and the fade. The sampler names must match those
// buildProgram asks for.
QString CameraRenderer::fragmentShaderSource(const QString& lensModel, int pixelLayout, double aperture)
{
    const bool spherical = lensModel == QLatin1String("spherical");
    QString s = QStringLiteral("varying vec2 vTexCoord;\n"
                               "uniform float smoothness;\n"
                               "uniform float focalLength;\n"
                               "uniform float opacity;\n");
    if (pixelLayout == 1) {
        s += QStringLiteral("uniform sampler2D ySource;\nuniform sampler2D uSource;\nuniform sampler2D vSource;\n");
    } else if (pixelLayout == 2) {
        s += QStringLiteral("uniform sampler2D ySource;\nuniform sampler2D uSource;\n");
    } else if (pixelLayout == 0) {
        s += QStringLiteral("uniform sampler2D source;\n");
    }
    s += QStringLiteral("uniform vec4 color;\nuniform vec4 sourceRect;\n");
    if (lensModel == QLatin1String("texture")) {
        s += QStringLiteral("uniform sampler2D mappingSource;\n");
    }
    if (!spherical) {
        QString body;
        if (lensModel == QLatin1String("equidistant")) {
            body = QStringLiteral("phi * focalLength");
        } else if (lensModel == QLatin1String("stereographic")) {
            body = QStringLiteral("2.0 * focalLength * tan(phi / 2.0)");
        } else if (lensModel == QLatin1String("equisolid")) {
            body = QStringLiteral("2.0 * focalLength * sin(phi / 2.0)");
        } else if (lensModel == QLatin1String("texture")) {
            // The table spans the axis (0) to half the aperture (1), and 0.5 is the middle of its
            // single row. An entry of 1 means the rim, as with the formulas.
            body = QStringLiteral("texture2D(mappingSource, vec2(phi * %1, 0.5)).r").arg(number(2.0 / aperture));
        }
        // An unknown model has no lens function, so its program does not compile and draws nothing.
        if (!body.isEmpty()) {
            s += QStringLiteral("float map(float phi)\n{\n    return %1;\n}\n").arg(body);
        }
    }
    s += QStringLiteral("float linearstep(float e0, float e1, float x)\n"
                        "{\n"
                        "    return clamp((x - e0) / (e1 - e0), 0.0, 1.0);\n"
                        "}\n"
                        "void main()\n"
                        "{\n"
                        "    vec2 sourcePoint;\n");
    if (spherical) {
        // t is 1 at the top pole, so the flip puts the picture's coordinate 0 there.
        s += QStringLiteral("    sourcePoint = vec2(vTexCoord.s, 1.0 - vTexCoord.t);\n");
    } else {
        // Rebuilds the direction per fragment, with y as the optical axis, then takes the angle
        // around that axis (theta) and off it (phi). For an equidistant aperture of pi, s = 0.75
        // and t = 0.5 give direction (1, 0, 0), theta 0 and phi pi / 2; map returns 1, the radius
        // is 0.5 and the source point (1, 0.5), the right end of the image circle.
        s += QStringLiteral("    float theta = 2.0 * 3.14159265 * (vTexCoord.s - 0.5);\n"
                            "    float phi = -3.14159265 * (vTexCoord.t - 0.5);\n"
                            "    vec3 direction = vec3(cos(phi) * sin(theta), cos(phi) * cos(theta), sin(phi));\n"
                            "    theta = atan(direction.z, direction.x);\n"
                            "    phi = atan(sqrt(direction.x * direction.x + direction.z * direction.z), "
                            "direction.y);\n"
                            "    float radius = map(phi) * 0.5;\n"
                            "    sourcePoint = vec2(0.5 + radius * cos(theta), 0.5 + radius * sin(theta));\n");
    }
    // Up to here the point is relative to the whole picture; this moves it into the part given by
    // sourceRect, in texture coordinates.
    s += QStringLiteral("    sourcePoint = sourcePoint * sourceRect.zw + sourceRect.xy;\n");
    if (pixelLayout == 0) {
        s += QStringLiteral("    vec3 c = texture2D(source, sourcePoint).rgb;\n");
    } else {
        const QString v = pixelLayout == 1 ? QStringLiteral("texture2D(vSource, sourcePoint).r")
                                           : QStringLiteral("texture2D(uSource, sourcePoint).g");
        // Luma is stored from 16 to 235 and stretched to 0 to 1, while chroma is centred on 128,
        // so equal chroma of 128 gives grey.
        s += QStringLiteral(
                 "    float y = (texture2D(ySource, sourcePoint).r - 16.0 / 255.0) * 255.0 / (235.0 - 16.0);\n"
                 "    float u = texture2D(uSource, sourcePoint).r - 128.0 / 255.0;\n"
                 "    float v = %1 - 128.0 / 255.0;\n"
                 "    vec3 c = vec3(y + 1.403 * v, y - 0.344 * u - 0.714 * v, y + 1.770 * u);\n")
                 .arg(v);
    }
    // Opacity scales colour and alpha alike, so the output is premultiplied and the blend function
    // must suit that.
    if (spherical) {
        s += QStringLiteral("    gl_FragColor = vec4(c, 1.0) * opacity;\n");
    } else {
        // Falls from 1 at 0.98 of the half aperture to 0 at the half aperture.
        s += QStringLiteral("    gl_FragColor = vec4(c, 1.0) * (1.0 - smoothstep(%1, %2, phi)) * opacity;\n")
                 .arg(number(aperture * 0.5 * 0.98), number(aperture * 0.5));
    }
    s += QStringLiteral("}\n");
    return s;
}

// Angles are in degrees. The product turns a point by roll first, then pitch, then yaw, so
// reordering the factors changes the view.
QMatrix4x4 CameraRenderer::modelMatrix(double yaw, double pitch, double roll)
{
    const QQuaternion q = QQuaternion::fromAxisAndAngle(0, 1, 0, float(yaw)) *
                          QQuaternion::fromAxisAndAngle(1, 0, 0, float(pitch)) *
                          QQuaternion::fromAxisAndAngle(0, 0, 1, float(roll));
    QMatrix4x4 m;
    m.rotate(q.normalized());
    return m;
}

void CameraRenderer::buildMesh()
{
    buildSphere(tessellation, apertureRadians, model, opaqueVertices, translucentVertices);
    struct Upload
    {
        // A reference, so that the name glGenBuffers makes ends up in the renderer's own field.
        GLuint& buffer;
        const QVector<Vertex>& vertices;
        const char* label;
    };
    for (const Upload& u : {Upload{opaqueBuffer, opaqueVertices, "Opaque vertex buffer"},
                            Upload{translucentBuffer, translucentVertices, "Translucent vertex buffer"}}) {
        if (u.buffer) {
            glDeleteBuffers(1, &u.buffer);
        }
        glGenBuffers(1, &u.buffer);
        glBindBuffer(GL_ARRAY_BUFFER, u.buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(u.vertices.size()) * GLsizeiptr(sizeof(Vertex)),
                     u.vertices.constData(), GL_STATIC_DRAW);
        labelGlBuffer(u.buffer, QString::fromLatin1(u.label));
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Returns false when a shader fails to compile or link. The former program is gone by then, so
// nothing is drawn, and as prepare leaves the flag raised, the next draw tries again.
bool CameraRenderer::buildProgram()
{
    if (model == QLatin1String("texture")) {
        glActiveTexture(GL_TEXTURE0 + MappingUnit);
        if (mappingTexture) {
            glDeleteTextures(1, &mappingTexture);
        }
        glGenTextures(1, &mappingTexture);
        glBindTexture(GL_TEXTURE_2D, mappingTexture);
        // Angles past the last table entry take that entry instead of wrapping round to the axis.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // One float channel, so radii are kept without being squeezed into 0 to 1, and the linear
        // filter interpolates between entries.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, mappingTable.size(), 1, 0, GL_RED, GL_FLOAT, mappingTable.constData());
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    delete program;
    program = new QOpenGLShaderProgram;
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexShaderSource()) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                          fragmentShaderSource(model, layout, apertureRadians)) ||
        !program->link()) {
        return false;
    }
    vertexLocation = program->attributeLocation("vertex");
    texCoordLocation = program->attributeLocation("aTexCoord");
    // Clears what an earlier layout left, since only the samplers of the present one are looked up
    // below.
    ySourceLocation = uSourceLocation = vSourceLocation = sourceLocation = -1;
    if (layout == 1 || layout == 2) {
        ySourceLocation = program->uniformLocation("ySource");
        uSourceLocation = program->uniformLocation("uSource");
    }
    if (layout == 1) {
        vSourceLocation = program->uniformLocation("vSource");
    }
    if (layout == 0) {
        sourceLocation = program->uniformLocation("source");
    }
    // A uniform the linked shader does not use reports -1, as focalLength does for "spherical",
    // and setting it then has no effect.
    matrixLocation = program->uniformLocation("matrix");
    smoothnessLocation = program->uniformLocation("smoothness");
    focalLengthLocation = program->uniformLocation("focalLength");
    sourceRectLocation = program->uniformLocation("sourceRect");
    opacityLocation = program->uniformLocation("opacity");
    colorLocation = program->uniformLocation("color");
    mappingLocation = program->uniformLocation("mappingSource");
    return true;
}

// On success the program is left bound for draw to use. The mesh flag drops at once but the
// program flag only after a successful build. The second draw of a frame finds both clean and just
// sets the uniforms again.
bool CameraRenderer::prepare()
{
    model_ = modelMatrix(yawDegrees, pitchDegrees, rollDegrees);
    if (meshDirty) {
        buildMesh();
        meshDirty = false;
    }
    if (programDirty && buildProgram()) {
        programDirty = false;
    }
    if (!isProgramLinked()) {
        return false;
    }
    program->bind();
    if (layout == 0) {
        program->setUniformValue(sourceLocation, firstUnit);
    } else if (layout == 1 || layout == 2) {
        program->setUniformValue(ySourceLocation, firstUnit);
        program->setUniformValue(uSourceLocation, firstUnit + 1);
        if (layout == 1) {
            program->setUniformValue(vSourceLocation, firstUnit + 2);
        }
    }
    // The camera's own rotation applies to the sphere first, then the view and projection.
    program->setUniformValue(matrixLocation, mvp * model_);
    program->setUniformValue(smoothnessLocation, float(smoothness));
    program->setUniformValue(focalLengthLocation, float(focal));
    program->setUniformValue(sourceRectLocation, float(sourceRectangle.x()), float(sourceRectangle.y()),
                             float(sourceRectangle.width()), float(sourceRectangle.height()));
    program->setUniformValue(opacityLocation, float(opacityValue));
    program->setUniformValue(colorLocation, color);
    if (model == QLatin1String("texture")) {
        // Bound again for each draw, since other code may have used this unit in between; unit 0
        // is made active again afterwards.
        glActiveTexture(GL_TEXTURE0 + MappingUnit);
        glBindTexture(GL_TEXTURE_2D, mappingTexture);
        program->setUniformValue(mappingLocation, MappingUnit);
        glActiveTexture(GL_TEXTURE0);
    }
    return true;
}

void CameraRenderer::draw(bool opaque)
{
    // enabled is tested first, so a disabled renderer does no GL work and keeps its dirty flags
    // for later.
    if (!enabled || !prepare() || vertexLocation < 0 || texCoordLocation < 0) {
        return;
    }
    // Must be bound before the attribute pointers are set: they are then offsets into this buffer,
    // and nullptr means its start.
    glBindBuffer(GL_ARRAY_BUFFER, opaque ? opaqueBuffer : translucentBuffer);
    const auto vertex = GLuint(vertexLocation);
    const auto texCoord = GLuint(texCoordLocation);
    glVertexAttribPointer(vertex, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glVertexAttribPointer(texCoord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(16));
    glEnableVertexAttribArray(vertex);
    glEnableVertexAttribArray(texCoord);
    // The counts come from the lists kept in memory, which buildMesh uploads whole, so they must
    // not change without a new upload.
    glDrawArrays(GL_TRIANGLES, 0, opaque ? opaqueVertices.size() : translucentVertices.size());
    // The scene graph draws after us with its own attributes and buffers.
    glDisableVertexAttribArray(vertex);
    glDisableVertexAttribArray(texCoord);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    program->release();
}

void CameraRenderer::drawOpaque()
{
    draw(true);
}

// These quads reach into the fading rim and need blending, which the caller has to switch on, as
// no blend state is set here.
void CameraRenderer::drawTranslucent()
{
    draw(false);
}
