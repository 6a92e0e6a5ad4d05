#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <gtest/gtest.h>

// A real GL context on an offscreen surface, current on the test thread; the test fails where the
// display gives none, as a display and GL are always there where the suite runs, and is skipped where
// the context lacks the functions it needs. A fixture that adds to SetUp returns at once when
// IsSkipped() or HasFatalFailure().
class OffscreenGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        surface.create();
        ASSERT_TRUE(context.create() && context.makeCurrent(&surface)) << "no OpenGL context on this display";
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
