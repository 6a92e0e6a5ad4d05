#pragma once

#include <QColor>
#include <QMatrix4x4>
#include <QOpenGLFunctions_2_0>
#include <QRectF>
#include <QString>
#include <QVector2D>
#include <QVector4D>
#include <QVector>

class QOpenGLShaderProgram;

// Draws one camera's image on the inside of a unit sphere around the viewer, each fragment mapped
// back through the camera's lens model. Made, configured and drawn on the render thread with the
// GL context current; it binds no picture texture itself (the caller binds them from the first
// texture unit on).
class CameraRenderer : public QOpenGLFunctions_2_0
{
public:
    // Position, with w the normalised angle off the optical axis, then the texture coordinate.
    struct Vertex
    {
        QVector4D position;
        QVector2D texCoord;
    };

    CameraRenderer(double aperture, const QString& lensModel);
    virtual ~CameraRenderer();

    void setAperture(double aperture);
    void setLensModel(const QString& lensModel);
    // Radius per angle step for the model "texture", which it selects.
    void setMappingTable(const QVector<float>& table);
    void setPixelLayout(int pixelLayout);
    void setYaw(double value) { yawDegrees = value; }
    void setPitch(double value) { pitchDegrees = value; }
    void setRoll(double value) { rollDegrees = value; }
    void setOpacity(double value) { opacityValue = value; }
    void setSourceRect(const QRectF& rect) { sourceRectangle = rect; }
    void setFirstTextureUnit(int unit) { firstUnit = unit; }
    void setMVP(const QMatrix4x4& matrix) { mvp = matrix; }
    void setEnabled(bool value) { enabled = value; }

    void drawOpaque();
    void drawTranslucent();

    double aperture() const { return apertureRadians; }
    double focalLength() const { return focal; }
    QString lensModel() const { return model; }
    int pixelLayout() const { return layout; }
    bool isProgramLinked() const;
    int opaqueVertexCount() const { return opaqueVertices.size(); }
    int translucentVertexCount() const { return translucentVertices.size(); }

    // The focal length that puts the edge of the image circle (half the aperture off axis) at
    // image radius 0.5; current for models that have none.
    static double focalLengthFor(const QString& lensModel, double aperture, double current);
    static Vertex sphereVertex(int i, int j, int n);
    // The quads of an n x n sphere grid within the aperture: opaque, or translucent in the fisheye's
    // soft edge band; six vertices each.
    static void buildSphere(int n, double aperture, const QString& lensModel, QVector<Vertex>& opaque,
                            QVector<Vertex>& translucent);
    static QString fragmentShaderSource(const QString& lensModel, int pixelLayout, double aperture);
    static const char* vertexShaderSource();
    static QMatrix4x4 modelMatrix(double yaw, double pitch, double roll);

private:
    bool prepare();
    void draw(bool opaque);
    void buildMesh();
    bool buildProgram();

    int tessellation = 128;
    GLuint mappingTexture = 0;
    QVector<float> mappingTable;
    int firstUnit = 0;
    QVector<Vertex> opaqueVertices;
    QVector<Vertex> translucentVertices;
    GLuint opaqueBuffer = 0;
    GLuint translucentBuffer = 0;
    QOpenGLShaderProgram* program = nullptr;
    QMatrix4x4 mvp;
    double yawDegrees = 0;
    double pitchDegrees = 0;
    double rollDegrees = 0;
    QMatrix4x4 model_;
    double opacityValue = 1.0;
    double apertureRadians;
    double focal = 0;
    double smoothness = 0;
    QRectF sourceRectangle{0, 0, 1, 1};
    QString model;
    int vertexLocation = -1;
    int texCoordLocation = -1;
    int ySourceLocation = -1;
    int uSourceLocation = -1;
    int vSourceLocation = -1;
    int sourceLocation = -1;
    int matrixLocation = -1;
    int smoothnessLocation = -1;
    int focalLengthLocation = -1;
    int sourceRectLocation = -1;
    int opacityLocation = -1;
    int colorLocation = -1;
    int mappingLocation = -1;
    bool meshDirty = true;
    bool programDirty = true;
    QColor color = Qt::transparent;
    bool enabled = true;
    int layout = 1;
};
