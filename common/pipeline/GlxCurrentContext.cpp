/*
 * Reads the calling thread's GLX state, so call it on the rendering thread.
 */
#include "GlxCurrentContext.h"

#include <GL/glx.h>

GlxCurrentContext GlxCurrentContext::current()
{
    GlxCurrentContext current;
    current.context = glXGetCurrentContext();
    current.display = glXGetCurrentDisplay();
    return current;
}
