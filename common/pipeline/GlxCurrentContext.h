#pragma once

// The GLX rendering context and display current on the calling thread (null when none), kept
// apart so that the X11 macros of the GLX header never meet Qt's headers.
struct GlxCurrentContext
{
    void* context = nullptr;
    void* display = nullptr;

    static GlxCurrentContext current();
};
