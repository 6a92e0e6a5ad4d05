#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <gtest/gtest.h>

// A real GL context on an offscreen surface, current on the test thread; the test is skipped where
// the display gives none. A fixture that adds to SetUp returns at once when IsSkipped().
class OffscreenGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface)) {
            GTEST_SKIP() << "no OpenGL context on this display";
        }
        gl = context.versionFunctions<QOpenGLFunctions_2_1>();
        if (!gl) {
            GTEST_SKIP() << "the context has no OpenGL 2.1 functions";
        }
    }
    void TearDown() override
    {
        if (QOpenGLContext::currentContext() == &context) {
            context.doneCurrent();
        }
    }

    QOffscreenSurface surface;
    QOpenGLContext context;
    QOpenGLFunctions_2_1* gl = nullptr;
};
