#pragma once

#include "RigScene.h"

#include <vector>

// Ground-truth panoramas of the rig's scene, for holding the stitcher's eye panoramas against.
//
// Layout, the one the stitcher's eye panoramas use: equirectangular, width x height pixels,
// RGBA floats with the channels in the order B, G, R, A (as the stage's camera and eye images
// hold them), alpha 1, row 0 at the top. Pixel (c, r) stands for the direction of yaw
// c * 360 / width - 180 degrees and pitch 90 - r * 180 / height (panoramaDirection of
// LensModel.h): column 0 is yaw -180, straight behind the rig; column width / 2 is yaw 0 (+z,
// where the scene's first marker sits); yaw 90 is +x, to the right; row 0 is straight up (-y).
// Each pixel is the mean of 2 x 2 rays at +-0.25 pixel about (c, r), as the camera images are.
//
// Views:
// - Mono: every ray starts at the rig's centre.
// - LeftEye (eye 0) and RightEye (eye 1), omni-directional stereo: the ray of a column whose yaw
//   is a starts on the horizontal viewing circle of radius eyeRadius about the centre, at yaw
//   a - 90 for the left eye and a + 90 for the right eye, and is tangent to the circle there;
//   its pitch is the row's. So each eye sits on its own side of the direction it looks in, and
//   a point at distance D (horizontally) and yaw b from the centre shows in the left eye at yaw
//   b + asin(eyeRadius / D) and in the right eye at b - asin(eyeRadius / D): near things lie
//   further right in the left eye than in the right one. With the sphere at infinity and no
//   near box both eyes equal the mono panorama.
// The default radius is 15 mm, half the 30 mm baseline between neighbouring radial cameras
// (60 degrees apart on the 60 mm ring): halfway between two cameras' axes each camera's ray
// passes the centre at that distance, one on either side, which is where the stitcher's seam
// views are made. The side matches the stitcher's eye pieces: the left eye takes each radial
// camera further towards greater yaws, where that camera's rays pass the centre on the left.
class GroundTruthPanorama
{
public:
    enum View
    {
        LeftEye = 0,
        RightEye = 1,
        Mono = 2
    };
    static constexpr double defaultEyeRadius = 0.015; // metres

    // Empty for a width or height below 1, or an eye radius that is negative or not finite
    // (a negative one would swap the eyes).
    static std::vector<float> render(const RigScene& scene, View view, int width, int height,
                                     double eyeRadius = defaultEyeRadius);
    // The ray (origin in metres, unit direction) of panorama position (column, row).
    static void ray(View view, double column, double row, int width, int height, double eyeRadius, double* origin,
                    double* direction);
};
