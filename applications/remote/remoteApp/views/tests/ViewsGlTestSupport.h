/*
 * Helpers for tests that judge pictures by their pixels: they make solid pictures, keep the event
 * loop running while a test waits for a state, and compare a pixel with a colour or print it. They
 * are inline, so several test sources can include the header. Saving a screenshot works only
 * inside a running test, whose name gives the folder.
 */
#pragma once

#include "PatternProvider.h"
#include "SorvantaProvider.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QTest>
#include <QThread>
#include <QVector>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace ViewsTest {

using ViewFeed::PatternProvider;
using ViewFeed::unscaledLens;

inline QImage filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// Saves a picture of a state of a test into the build tree's screenshot folder.
inline void saveScreenshot(const QImage& image, const QString& state)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString test = QString::fromLatin1(info->test_suite_name()) + "." + QString::fromLatin1(info->name());
    // Parameterised tests have slashes in their names, which would otherwise open nested folders.
    test.replace('/', '_');
    const QString folder = QStringLiteral(IXA_SCREENSHOT_DIR) + "/" + test;
    QDir().mkpath(folder);
    image.save(folder + "/" + state + ".png");
}

// Runs the event loop until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

inline bool near(QRgb pixel, int r, int g, int b, int tolerance = 2)
{
    // Alpha is not compared, and the limit is inclusive: with a tolerance of 2, a red of 98 to 102
    // is near 100.
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

inline std::string describe(QRgb pixel)
{
    return "(" + std::to_string(qRed(pixel)) + ", " + std::to_string(qGreen(pixel)) + ", " +
           std::to_string(qBlue(pixel)) + ")";
}

} // namespace ViewsTest
