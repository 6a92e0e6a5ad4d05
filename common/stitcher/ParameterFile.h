#pragma once

#include <QString>
#include <QVector>
#include <cstdint>

// One line of a parameter file: the seam angles (degrees) that hold from a frame on.
struct SeamAngleKeyframe
{
    int32_t frame = 0;
    float seamAngles[8] = {};
};

// Appends one keyframe per usable line; a file that cannot be opened adds nothing. An angle
// that does not read fails with code 1, keeping the keyframes read before it.
void readParameterFile(QVector<SeamAngleKeyframe>& keyframes, const QString& path);

// The seam angles of a frame, interpolated linearly between the keyframes around it, and the
// eye lists derived from them. An empty list, or a frame before the first keyframe, changes
// nothing.
void interpolateSeamAngles(const QVector<SeamAngleKeyframe>& keyframes, int frame, QVector<float>& seamAngles,
                           QVector<float>& leftAngles, QVector<float>& rightAngles);
