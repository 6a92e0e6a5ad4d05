#pragma once

#include "CameraParameters.h"
#include "Datastorage.h"
#include "Kernels.h"
#include "LensModel.h"

#include <QVector>
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <vector>

// The plain host road the panorama benchmarks compare with: each eye's columns cut at its seam
// centres, each piece resampled by cv::remap from its radial camera (0 to 3) through a map of the
// lens model, the maps worked out once beforehand.
class RadialRemapReference
{
public:
    // angles: the left and right eyes' seam angles; yaws: the radial cameras' yaws; pixels: the
    // radial cameras' RGBA float images of cameraSize square.
    RadialRemapReference(const Datastorage& store, const QVector<float>* const angles[2], const float* yaws,
                         size_t width, size_t height, const std::vector<float>* pixels, size_t cameraSize)
    {
        const auto column = [width](float angle) { return (angle + 180.0f) * width / 360.0f; };
        for (int eye = 0; eye < 2; ++eye) {
            const QVector<float>& a = *angles[eye];
            int first = 0;
            mapX[eye].create(static_cast<int>(height), static_cast<int>(width), CV_32FC1);
            mapY[eye].create(static_cast<int>(height), static_cast<int>(width), CV_32FC1);
            for (int k = 0; k < 4; ++k) {
                const int end = k == 3 ? static_cast<int>(width)
                                       : static_cast<int>((column(a[2 * k]) + column(a[2 * k + 1])) / 2.0f) + 1;
                pieces[eye].push_back({k, cv::Rect(first, 0, end - first, static_cast<int>(height))});
                const LensDescriptor lens = CameraParameters::lensDescriptor(store.cameraParameters(k));
                const RotationQuaternion q = Kernels::rotationQuaternion(yaws[k], 0, 0);
                for (size_t row = 0; row < height; ++row) {
                    for (int c = first; c < end; ++c) {
                        float d[3];
                        float v[3];
                        panoramaDirection(c, row, width, height, 0, d);
                        rotateByInverse(q, d[0], d[1], d[2], v);
                        float x = -10;
                        float y = -10;
                        if (lensProject(&lens, v[0], v[1], v[2], &x, &y) == 0) {
                            x = -10;
                            y = -10;
                        }
                        mapX[eye].at<float>(static_cast<int>(row), c) = x;
                        mapY[eye].at<float>(static_cast<int>(row), c) = y;
                    }
                }
                first = end - 1;
            }
            eyes[eye] = cv::Mat(static_cast<int>(height), static_cast<int>(width), CV_32FC4);
        }
        for (int k = 0; k < 4; ++k) {
            sources.emplace_back(static_cast<int>(cameraSize), static_cast<int>(cameraSize), CV_32FC4,
                                 const_cast<float*>(pixels[k].data()));
        }
    }

    // Both eyes, once.
    void run()
    {
        for (int eye = 0; eye < 2; ++eye) {
            for (const Piece& piece : pieces[eye]) {
                cv::Mat target = eyes[eye](piece.area);
                cv::remap(sources[piece.camera], target, mapX[eye](piece.area), mapY[eye](piece.area), cv::INTER_LINEAR,
                          cv::BORDER_CONSTANT);
            }
            benchmark::DoNotOptimize(eyes[eye].data);
        }
    }

private:
    struct Piece
    {
        int camera;
        cv::Rect area;
    };
    std::vector<Piece> pieces[2];
    cv::Mat mapX[2];
    cv::Mat mapY[2];
    std::vector<cv::Mat> sources;
    cv::Mat eyes[2];
};
