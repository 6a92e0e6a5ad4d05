/*
 * Draws the scene as an equirectangular picture by casting rays straight into it, with no camera
 * or lens between. render() takes the rows in parallel, asks ray() for the start and direction of
 * four samples per pixel and averages the colours the scene returns. Each row writes its own
 * pixels and only reads the scene, so no lock is needed.
 */
#include "GroundTruthPanorama.h"

#include "ParallelRows.h"

#include <cmath>

void GroundTruthPanorama::ray(View view, double column, double row, int width, int height, double eyeRadius,
                              double* origin, double* direction)
{
    constexpr double perDegree = 3.14159265358979323846 / 180.0;
    const double yaw = (column * 360.0 / width - 180.0) * perDegree;
    const double pitch = (90.0 - row * 180.0 / height) * perDegree;
    direction[0] = std::cos(pitch) * std::sin(yaw);
    direction[1] = -std::sin(pitch);
    direction[2] = std::cos(pitch) * std::cos(yaw);
    // The eye's place on the circle: a quarter turn to its own side of the column's yaw.
    const double side = view == LeftEye ? -1.0 : (view == RightEye ? 1.0 : 0.0);
    // Looking right (yaw 90), the left eye starts at yaw 0, in front of the centre, and the right
    // eye at yaw 180, behind it.
    const double at = yaw + side * 90.0 * perDegree;
    const double r = side == 0.0 ? 0.0 : eyeRadius;
    origin[0] = r * std::sin(at);
    origin[1] = 0.0;
    origin[2] = r * std::cos(at);
}

std::vector<float> GroundTruthPanorama::render(const RigScene& scene, View view, int width, int height,
                                               double eyeRadius)
{
    // The negated comparison refuses a NaN radius too.
    if (width < 1 || height < 1 || !(eyeRadius >= 0.0) || !std::isfinite(eyeRadius)) {
        return {};
    }
    std::vector<float> pixels(static_cast<size_t>(width) * height * 4, 0.0f);
    parallelRows(height, [&](int y) {
        for (int x = 0; x < width; ++x) {
            float sum[3] = {0, 0, 0};
            for (int s = 0; s < 4; ++s) {
                const double column = x - 0.25 + 0.5 * (s & 1);
                // The upper samples of row 0 pass the pole: the pitch exceeds 90 degrees, its
                // cosine turns negative, and the direction stays a unit vector on the opposite
                // yaw.
                const double row = y - 0.25 + 0.5 * (s >> 1);
                double origin[3];
                double direction[3];
                ray(view, column, row, width, height, eyeRadius, origin, direction);
                float rgb[3];
                scene.colour(origin, direction, rgb);
                for (int i = 0; i < 3; ++i) {
                    sum[i] += rgb[i];
                }
            }
            float* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = 0.25f * sum[2];
            p[1] = 0.25f * sum[1];
            p[2] = 0.25f * sum[0];
            p[3] = 1.0f;
        }
    });
    return pixels;
}
