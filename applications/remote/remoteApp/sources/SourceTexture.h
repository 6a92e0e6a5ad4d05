#pragma once

#include <QSize>
#include <qopengl.h>

// The texture a provider shows for one source; an invalid size means no picture for it.
struct SourceTexture
{
    QSize size;
    QSize sourceSize;
    GLuint texture = 0;
    GLuint planeTextures[3] = {0, 0, 0};
};
