/*
 * Checks how seam angle keyframes are read from a text file and how the angles of a frame are
 * worked out from them. The reading tests write a small file into a temporary folder and look at
 * the keyframes appended to the list, also after a failure. The interpolation tests build
 * keyframes in memory and start from marker values, so that an untouched output can be told from a
 * written one.
 */
#include "ParameterFile.h"
#include "MessageCapture.h"
#include "StitcherException.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The file object closes on return, which flushes the text before the reader opens the path. The
// name is fixed, so a second call for the same folder replaces the file.
QString writeFile(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath("seams.txt");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    return path;
}

SeamAngleKeyframe keyframe(int frame, float base)
{
    SeamAngleKeyframe k;
    k.frame = frame;
    for (int j = 0; j < 8; ++j) {
        k.seamAngles[j] = base + static_cast<float>(j);
    }
    return k;
}

} // namespace

TEST(ParameterFile, ReadsKeyframesAndSkipsShortLines)
{
    QTemporaryDir dir;
    // The second field of a line is ignored. A frame that is no number reads as 0, and that
    // keyframe still comes last: the list keeps file order. Windows line ends and a last line
    // without an end are accepted.
    const QString path = writeFile(dir, "12 x 1 2 3 4 5 6 7 8\n"
                                        "short\n"
                                        "\n"
                                        "1 2 3 45\n" // nine characters with its line end: skipped
                                        "30 x -1.5 2 3 4 5 6 7 8.25\r\n"
                                        "notanumber x 1 2 3 4 5 6 7 8");
    QVector<SeamAngleKeyframe> keyframes;
    readParameterFile(keyframes, path);
    ASSERT_EQ(keyframes.size(), 3);
    EXPECT_EQ(keyframes[0].frame, 12);
    for (int j = 0; j < 8; ++j) {
        EXPECT_FLOAT_EQ(keyframes[0].seamAngles[j], static_cast<float>(j + 1));
    }
    EXPECT_EQ(keyframes[1].frame, 30);
    EXPECT_FLOAT_EQ(keyframes[1].seamAngles[0], -1.5f);
    EXPECT_FLOAT_EQ(keyframes[1].seamAngles[7], 8.25f);
    EXPECT_EQ(keyframes[2].frame, 0);
}

TEST(ParameterFile, AnUnreadableAngleFailsAndKeepsTheLinesBefore)
{
    const QByteArray bad[] = {
        "12 x 1 2 3 4 5 6 7 8\n20 x 1 2 3 y 5 6 7 8\n",
        "12 x 1 2 3 4 5 6 7 8\n20 x 1 2 3 4 5 6 7\n",    // an angle missing
        "12 x 1 2 3 4 5 6 7 8\n20 x 1  2 3 4 5 6 7 8\n", // a double blank is an empty field
    };
    for (const QByteArray& text : bad) {
        QTemporaryDir dir;
        QVector<SeamAngleKeyframe> keyframes;
        MessageCapture capture;
        try {
            readParameterFile(keyframes, writeFile(dir, text));
            ADD_FAILURE() << text.constData();
        } catch (const StitcherException& e) {
            EXPECT_EQ(e.code, 1);
        }
        EXPECT_TRUE(capture.contains("\"Failed to read parameter from file!\""));
        // The good first line was appended before the second one threw, and it stays in the
        // caller's list.
        EXPECT_EQ(keyframes.size(), 1);
    }
}

TEST(ParameterFile, AMissingFileAddsNothing)
{
    QTemporaryDir dir;
    QVector<SeamAngleKeyframe> keyframes;
    EXPECT_NO_THROW(readParameterFile(keyframes, dir.filePath("absent.txt")));
    EXPECT_TRUE(keyframes.isEmpty());
}

TEST(ParameterFile, InterpolatesBetweenKeyframesAndHoldsTheLast)
{
    const QVector<SeamAngleKeyframe> keyframes{keyframe(10, 0.0f), keyframe(20, 100.0f)};
    struct Case
    {
        int frame;
        bool changed;
        float first; // seam angle 0; angle j is first + j
    };
    // Before the first keyframe nothing is written. Frame 15 lies halfway between 10 and 20, so
    // angle 0 is 0 + 0.5 * 100 = 50; from frame 20 on the last keyframe holds.
    const Case cases[] = {{5, false, 0},  {10, true, 0},   {15, true, 50},
                          {19, true, 90}, {20, true, 100}, {25, true, 100}};
    for (const Case& c : cases) {
        QVector<float> seams{-1, -1, -1, -1, -1, -1, -1, -1};
        QVector<float> left{-1, -1, -1, -1, -1, -1};
        QVector<float> right = left;
        interpolateSeamAngles(keyframes, c.frame, seams, left, right);
        for (int j = 0; j < 8; ++j) {
            EXPECT_FLOAT_EQ(seams[j], c.changed ? c.first + static_cast<float>(j) : -1.0f) << c.frame;
        }
        for (int j = 0; j < 6; ++j) {
            // The left eye takes angles 2 to 7 and the right eye 0 to 5. At frame 15 that is 52 to
            // 57 and 50 to 55.
            EXPECT_FLOAT_EQ(left[j], c.changed ? seams[j + 2] : -1.0f) << c.frame;
            EXPECT_FLOAT_EQ(right[j], c.changed ? seams[j] : -1.0f) << c.frame;
        }
    }
}

TEST(ParameterFile, EqualFramesResolveToTheLastAndShortListsGrow)
{
    const QVector<SeamAngleKeyframe> keyframes{keyframe(10, 0.0f), keyframe(10, 40.0f)};
    QVector<float> seams{1, 2};
    QVector<float> left;
    QVector<float> right;
    interpolateSeamAngles(keyframes, 12, seams, left, right);
    ASSERT_EQ(seams.size(), 8);
    ASSERT_EQ(left.size(), 6);
    EXPECT_FLOAT_EQ(seams[0], 40.0f);
    // left[5] is seam angle 7 of the second keyframe, 40 + 7.
    EXPECT_FLOAT_EQ(left[5], 47.0f);

    QVector<float> untouched{1, 2};
    interpolateSeamAngles({}, 12, untouched, left, right);
    EXPECT_EQ(untouched, (QVector<float>{1, 2}));
}
