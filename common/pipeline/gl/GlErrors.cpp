/*
 * Turns OpenGL's error flag into a debug log line and attaches readable names to buffers for GL
 * debugging tools. A check only reports: it returns false and leaves it to the caller to stop or
 * carry on.
 */
#include "GlErrors.h"

#include "PipelineGlLogging.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLFunctions_4_4_Core>

const char* glErrorName(GLenum code)
{
    switch (code) {
    case GL_INVALID_ENUM:
        return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE:
        return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION:
        return "GL_INVALID_OPERATION";
    case GL_OUT_OF_MEMORY:
        return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default:
        return "Unknown error";
    }
}

bool checkGlError(QOpenGLFunctions_2_1* gl, const char* label)
{
    // Reading the error also clears it, so a check placed before a GL call keeps an older error
    // from being blamed on that call.
    const GLenum code = gl->glGetError();
    if (code == GL_NO_ERROR) {
        return true;
    }
    qCDebug(lcPipelineGl).noquote() << label << "error" << code << ":" << glErrorName(code);
    return false;
}

void labelGlBuffer(GLuint buffer, const QString& label)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) {
        return;
    }
    auto* gl44 = context->versionFunctions<QOpenGLFunctions_4_4_Core>();
    if (!gl44) {
        return;
    }
    const QByteArray text = label.toUtf8();
    // Length -1 makes GL read up to the terminating null.
    gl44->glObjectLabel(GL_BUFFER, buffer, -1, text.constData());
}
