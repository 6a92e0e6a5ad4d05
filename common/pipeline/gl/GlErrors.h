#pragma once

#include <QString>
#include <qopengl.h>

class QOpenGLFunctions_2_1;

// Name of an OpenGL error code as the GL log lines print it.
const char* glErrorName(GLenum code);

// Reads glGetError; when it is set, logs "<label> error <code> : <name>" at debug level. True
// when there was no error.
bool checkGlError(QOpenGLFunctions_2_1* gl, const char* label);

// Gives a GL buffer a debug label when the current context has OpenGL 4.4 functions; otherwise
// does nothing.
void labelGlBuffer(GLuint buffer, const QString& label);
