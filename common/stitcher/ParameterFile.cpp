/*
 * Reads seam-angle keyframes from a text file and blends them for a requested frame. The reader
 * appends lines in file order, and the interpolation takes the first keyframe later than the
 * requested frame as the upper neighbour, so the lines must be in ascending frame order; nothing
 * here sorts them.
 */
#include "ParameterFile.h"

#include "StitcherException.h"

#include <QFile>
#include <QStringList>

void readParameterFile(QVector<SeamAngleKeyframe>& keyframes, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        // Blank and stray short lines carry no keyframe.
        if (line.size() <= 9) {
            continue;
        }
        const QStringList fields = line.split(QLatin1Char(' '));
        SeamAngleKeyframe keyframe;
        keyframe.frame = fields.value(0).trimmed().toInt();
        for (int j = 0; j < 8; ++j) {
            bool ok = false;
            // Angles start at the third field and the second is skipped. A line with fewer than
            // ten fields leaves ok false and fails the check below.
            const int index = j + 2;
            if (index < fields.size()) {
                keyframe.seamAngles[j] = fields[index].trimmed().toFloat(&ok);
            }
            checkStitcherCondition(ok, QStringLiteral("Failed to read parameter from file!"));
        }
        keyframes.append(keyframe);
    }
}

void interpolateSeamAngles(const QVector<SeamAngleKeyframe>& keyframes, int frame, QVector<float>& seamAngles,
                           QVector<float>& leftAngles, QVector<float>& rightAngles)
{
    if (keyframes.isEmpty()) {
        return;
    }
    int nextIndex = -1;
    for (int i = 0; i < keyframes.size(); ++i) {
        if (keyframes[i].frame > frame) {
            nextIndex = i;
            break;
        }
    }
    if (nextIndex == 0) {
        return;
    }
    const SeamAngleKeyframe& next = nextIndex < 0 ? keyframes.last() : keyframes[nextIndex];
    const SeamAngleKeyframe& prev = nextIndex < 0 ? keyframes.last() : keyframes[nextIndex - 1];
    float t = 0.0f;
    if (prev.frame < next.frame) {
        // Frame 15 between keyframes 10 and 20 gives t = 0.5, so angles 2 and 4 blend to 3. Past
        // the last keyframe both neighbours are that keyframe and t stays 0, which holds its
        // angles.
        t = static_cast<float>(frame - prev.frame) / static_cast<float>(next.frame - prev.frame);
    }
    // The file always gives eight angles, whatever an earlier option left in the lists.
    seamAngles.resize(8);
    leftAngles.resize(6);
    rightAngles.resize(6);
    for (int j = 0; j < 8; ++j) {
        seamAngles[j] = (next.seamAngles[j] - prev.seamAngles[j]) * t + prev.seamAngles[j];
    }
    for (int j = 0; j < 6; ++j) {
        leftAngles[j] = seamAngles[j + 2];
        rightAngles[j] = seamAngles[j];
    }
}
