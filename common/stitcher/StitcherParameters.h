/*
 * Holds the stitcher's settings as public members, each scalar with a default, so that a record
 * has usable values before any option is applied. Options arrive as text tokens through parse(),
 * and the static converters turn that text into numbers, flags and strings. Code that owns a
 * record may also write members directly, as the benches do before they hand its address to the
 * engine objects. Several members depend on one another, such as window sizes, seam angle lists
 * and image counts, and plain fields do not keep them in step: whoever changes one must carry its
 * partners along.
 */
#pragma once

#include "ParameterFile.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

// The stitcher's one configuration record. The stage thread fills and parses it at set-up;
// afterwards every engine object reads it without a lock, and only seamEvaluationCount changes,
// on the stage thread.
class StitcherParameters
{
public:
    StitcherParameters();

    // Applies the options it knows, in its own fixed order; throws StitcherException on the
    // first bad one and leaves the record partly filled.
    void parse(const QStringList& tokens);
    void print() const;
    void scaleBadPixelFilter(float factor);
    void adjustSeamAngles();
    void setFlowWindows(int32_t nww, int32_t nwh, int32_t dww, int32_t dwh);

    // Token conversions of the option readers: false in ok when the index is past the end or
    // the text does not parse, with the value 0, 0.0, empty, 0 or false.
    static int32_t intValue(const QStringList& tokens, int index, bool* ok);
    static float floatValue(const QStringList& tokens, int index, bool* ok);
    static QString textValue(const QStringList& tokens, int index, bool* ok);
    // The result is signed while the panorama sizes are unsigned: a negative value stored there
    // unchecked would turn into a huge one, so ok alone does not make a number fit for a size.
    static int64_t sizeValue(const QStringList& tokens, int index, bool* ok);
    static bool boolValue(const QStringList& tokens, int index, bool* ok);
    // These overloads convert a text already in hand, so no index can run past the end. ok is the
    // only sign of failure, since 0 and false are valid values too.
    static int32_t intValue(const QString& text, bool* ok);
    static float floatValue(const QString& text, bool* ok);
    static int64_t sizeValue(const QString& text, bool* ok);
    static bool boolValue(const QString& text, bool* ok);

    uint64_t panoramaOutputWidth = 3960;
    uint64_t panoramaOutputHeight = 1980;
    float multisamplingFactor = 2.0f;
    int32_t maxgpus = 6;
    bool useContextDevices = true;
    int32_t frametype = 0;
    int32_t flowFilterType = 1;
    int32_t flowFilterSmoothing = 1;
    int32_t warpsForLevel = 10;
    int32_t minIterationsForWarp = 30;
    int32_t maxIterationsForWarp = 60;
    float minbfSigmaColor = 3.0f;
    float maxbfSigmaColor = 3.0f;
    float minbfSigmaDistance = 3.0f;
    float maxbfSigmaDistance = 7.0f;
    float scale = 0.5f;
    // The margins are in pixels of the unscaled view and are cut off before scale applies. A view
    // 1980 pixels square with these defaults is estimated at (1980 - 300 - 300) * 0.5 = 690 by
    // 1980 * 0.5 = 990.
    int32_t leftInputMargin = 300;
    int32_t rightInputMargin = 300;
    int32_t topInputMargin = 0;
    int32_t bottomInputMargin = 0;
    int32_t noiselevel = 10;
    float flownormalization = 1.0f;
    float badPixelFilterSpread = 4.0f;
    float badPixelFilterDefault = 1.2288f;
    float badPixelFilterMax = 32.0f;
    float badPixelFilterThreshold = 0.3f;
    float topStripBlendHigh = 0.0f;
    float topStripBlendLow = 0.0f;
    int32_t topStitchOption = 0;
    float bottomStripBlendHigh = 1.0f;
    float bottomStripBlendLow = 1.0f;
    int32_t bottomStitchOption = 0;
    int32_t frame = 1;
    int32_t frameCount = 1;
    bool debug = false;
    int32_t allcams = 0;
    int32_t frameNumberInt = 1;
    int32_t lastFrame = 1;
    // The total of the three groups below: 4 radial + 2 top + 2 bottom = 8.
    int32_t inputImageCount = 8;
    int32_t inputRadialImageCount = 4;
    int32_t inputTopImageCount = 2;
    int32_t inputBottomImageCount = 2;
    bool readDepthImages = false;
    int32_t numbackseamsegments = 50;
    int32_t numfrontseamsegments = 10;
    int32_t autoseamkeyframegap = 15;
    int32_t seamEvaluationCount = 0;
    bool autoseamfixedkeyframe = false;
    bool cachingFlowFrame = false;
    bool saveConvertedImages = false;
    bool cropConvertedImages = true;
    bool smoothseams = true;
    bool autobackseam = false;
    bool autoseam = false;
    bool manuaLbackseam = false;
    bool staticseam = false;
    bool extremeforeground = false;
    bool saveDepthImages = false;
    bool sweepDepth = false;
    bool saveLayeredPanorama = false;
    bool saveDepthConfidence = false;
    bool depthClamp = true;
    bool changeAreaBasedLogic = true;
    bool upscaleFlows = false;
    int32_t upscaleFlowsBfIterations = 0;
    bool bfPyramidLevel = false;
    int32_t bfPyramidLevelIterations = 0;
    bool extraFlows = false;
    bool encodedpaths = false;
    bool highlightSeams = false;
    int32_t editorialOverlaySpeakers = 0;
    int32_t fpsInterpolation = 1;
    QString inputPath = QStringLiteral("./");
    QString flowPath = QStringLiteral("./");
    QString outputPath = QStringLiteral("./");
    QString frameNumberString = QStringLiteral("1");
    QString metadataFile;
    QStringList startFrameFilenames;
    QString cachedir;
    QString outputFileType = QStringLiteral("dpx");
    // Despite its name this holds the seam angle keyframes themselves, not a path; it starts
    // empty.
    QVector<SeamAngleKeyframe> parameterFile;
    bool backseam = true;
    bool equisolid = false;
    // In degrees and ascending. The two lists below are slices of this one: leftAngles is its last
    // six entries and rightAngles its first six, so an edit here must be repeated there.
    QVector<float> seamAngles{-115, -90, -55, -30, 30, 55, 90, 115};
    QVector<float> leftAngles{-55, -30, 30, 55, 90, 115};
    QVector<float> rightAngles{-115, -90, -55, -30, 30, 55};
    QVector<float> warpMargins{0.05f, 0.95f, 0.05f, 0.95f, 0.05f, 0.95f};
    // Eight factors, as many as seamAngles has entries by default; 1 leaves a value it multiplies
    // unchanged.
    QVector<float> convergenceZoom{1, 1, 1, 1, 1, 1, 1, 1};
    float backseamConvergence = 1.0f;
    int32_t projection = 0;
    bool radialCameraConstellation = true;
    float radialStartAngle = -90.0f;
    float radialEndAngle = 90.0f;
    bool seamAreaMasks = false;
    float flowFOV = 1.6580628f;
    float maxLensFOV = 1.7016960f;
    float flowAngularAccuracyLimit = 2.0f;
    float maxHorizontalCounterFlow = 0.003f;
    float maxVerticalCounterFlow = 0.003f;
    bool flowBackground = false;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    // The defaults of each window belong together: nws is 7 * 7 = 49 samples and nx and ny are the
    // reach either side of the centre, (7 - 1) / 2 = 3. Assigning nww alone would leave nws and nx
    // describing the old window. The dww group follows the same pattern.
    int32_t nww = 7;
    int32_t nwh = 7;
    int32_t nws = 49;
    int32_t nx = 3;
    int32_t ny = 3;
    int32_t dww = 7;
    int32_t dwh = 7;
    int32_t dws = 49;
    int32_t dx = 3;
    int32_t dy = 3;
    // Both steps default to 2 over the 49 samples of a 7 x 7 window, so they too go stale if only
    // the window members are assigned.
    float tau = 2.0f / 49.0f;
    float eta = 2.0f / 49.0f;
    float lambda = 5.0f;
    float darkSigmaThreshold = 0.0f;
    float darkSigmaMultiplier = 1.0f;
    float lensDiameter = 1980.0f;
    float lensFOV = 1.6580628f;
    bool compressCacheFiles = true;
    float inputWidth = 2048.0f;
    float inputHeight = 2048.0f;
};
