#include "StitcherParameters.h"

#include "StitcherException.h"

#include <QDebug>
#include <QDir>
#include <cmath>

namespace {

QString illegal(const QString& option)
{
    return QStringLiteral("%1 has illegal argument").arg(option);
}

QString illegalOrMissing(const QString& option)
{
    return QStringLiteral("%1 has illegal or missing argument").arg(option);
}

// The option readers over one token list. Each looks only at the first occurrence of its option.
class OptionReader
{
public:
    OptionReader(const QStringList& tokens, const bool& encodedPaths)
        : tokens(tokens)
        , encodedPaths(encodedPaths)
    {
    }

    // Index of the option's first value, or -1 when the option is absent.
    int find(const char* option) const
    {
        const int at = tokens.indexOf(QLatin1String(option));
        return at < 0 ? -1 : at + 1;
    }
    bool has(const char* option) const { return find(option) >= 0; }
    bool hasValue(const char* option) const
    {
        const int at = find(option);
        return at >= 0 && at < tokens.size();
    }

    void flag(const char* option, bool& field) const
    {
        if (has(option)) {
            field = true;
        }
    }

    // Returns whether the option was present.
    bool integer(const char* option, int32_t& field) const
    {
        const int at = find(option);
        if (at < 0) {
            return false;
        }
        bool ok = false;
        const int32_t value = StitcherParameters::intValue(tokens, at, &ok);
        checkStitcherCondition(ok, illegal(QLatin1String(option)));
        field = value;
        return true;
    }

    bool real(const char* option, float& field) const
    {
        const int at = find(option);
        if (at < 0) {
            return false;
        }
        bool ok = false;
        const float value = StitcherParameters::floatValue(tokens, at, &ok);
        checkStitcherCondition(ok, illegal(QLatin1String(option)));
        field = value;
        return true;
    }

    // A float that must be above zero: sizes, diameters and factors divide or allocate.
    void positiveReal(const char* option, float& field) const
    {
        float value = field;
        if (real(option, value)) {
            checkStitcherCondition(value > 0.0f, illegal(QLatin1String(option)));
            field = value;
        }
    }

    void positiveSize(const char* option, uint64_t& field) const
    {
        const int at = find(option);
        if (at < 0) {
            return;
        }
        bool ok = false;
        const int64_t value = StitcherParameters::sizeValue(tokens, at, &ok);
        checkStitcherCondition(ok && value > 0, illegal(QLatin1String(option)));
        field = static_cast<uint64_t>(value);
    }

    void text(const char* option, QString& field) const
    {
        const int at = find(option);
        if (at < 0) {
            return;
        }
        bool ok = false;
        const QString value = StitcherParameters::textValue(tokens, at, &ok);
        checkStitcherCondition(ok, illegal(QLatin1String(option)));
        field = value;
    }

    void boolean(const char* option, bool& field) const
    {
        int32_t value = 0;
        if (integer(option, value)) {
            field = value != 0;
        }
    }

    template <typename T>
    bool inRange(const char* option, T& field, T low, T high) const
    {
        T value = field;
        bool present = false;
        if constexpr (std::is_same_v<T, float>) {
            present = real(option, value);
        } else {
            present = integer(option, value);
        }
        if (!present) {
            return false;
        }
        checkStitcherCondition(value >= low && value <= high,
                               QStringLiteral("cmd line argument %1 must be in range (%2 - %3)")
                                   .arg(QLatin1String(option))
                                   .arg(low)
                                   .arg(high));
        field = value;
        return true;
    }

    void intList(const char* option, std::initializer_list<int32_t*> fields) const
    {
        const int at = find(option);
        if (at < 0) {
            return;
        }
        int index = at;
        for (int32_t* field : fields) {
            bool ok = false;
            const int32_t value = StitcherParameters::intValue(tokens, index++, &ok);
            checkStitcherCondition(ok, illegalOrMissing(QLatin1String(option)));
            *field = value;
        }
    }

    void floatList(const char* option, std::initializer_list<float*> fields) const
    {
        const int at = find(option);
        if (at < 0) {
            return;
        }
        int index = at;
        for (float* field : fields) {
            bool ok = false;
            const float value = StitcherParameters::floatValue(tokens, index++, &ok);
            checkStitcherCondition(ok, illegalOrMissing(QLatin1String(option)));
            *field = value;
        }
    }

    // Returns whether the option was present.
    bool floatRun(const char* option, QVector<float>& field) const
    {
        const int at = find(option);
        if (at < 0) {
            return false;
        }
        QVector<float> values;
        for (int index = at; index < tokens.size(); ++index) {
            bool ok = false;
            const float value = StitcherParameters::floatValue(tokens[index], &ok);
            if (!ok) {
                break;
            }
            values.append(value);
        }
        field = values;
        return true;
    }

    void textRun(const char* option, QStringList& field) const
    {
        const int at = find(option);
        if (at < 0) {
            return;
        }
        QStringList values;
        for (int index = at; index < tokens.size() && !tokens[index].startsWith(QLatin1Char('-')); ++index) {
            values.append(decode(option, tokens[index]));
        }
        field = values;
    }

    void path(const char* option, QString& field, bool appendSlash = true) const
    {
        if (!hasValue(option)) {
            return;
        }
        QString value = decode(option, tokens[find(option)]);
        if (appendSlash && !value.endsWith(QLatin1Char('/'))) {
            value += QLatin1Char('/');
        }
        field = value;
    }

    // Encoded paths are decimal UTF-16 code units separated by "%". A unit that is not a number
    // would become a NUL inside the path, which every file call would cut short, so it is refused.
    QString decode(const char* option, const QString& value) const
    {
        if (!encodedPaths) {
            return value;
        }
        QString decoded;
        for (const QString& item : value.split(QLatin1Char('%'), Qt::SkipEmptyParts)) {
            bool ok = false;
            const ushort unit = item.toUShort(&ok);
            checkStitcherCondition(ok && unit != 0, illegal(QLatin1String(option)));
            decoded.append(QChar(unit));
        }
        return decoded;
    }

    const QStringList& tokens;

private:
    const bool& encodedPaths;
};

} // namespace

StitcherParameters::StitcherParameters()
{
    for (int i = 1; i <= inputImageCount; ++i) {
        startFrameFilenames.append(QStringLiteral("dpx/cam%1_%7d.dpx").arg(i));
    }
}

int32_t StitcherParameters::intValue(const QString& text, bool* ok)
{
    const int32_t value = text.toInt(ok, 10);
    return *ok ? value : 0;
}

float StitcherParameters::floatValue(const QString& text, bool* ok)
{
    const float value = text.toFloat(ok);
    return *ok ? value : 0.0f;
}

int64_t StitcherParameters::sizeValue(const QString& text, bool* ok)
{
    return intValue(text, ok);
}

bool StitcherParameters::boolValue(const QString& text, bool* ok)
{
    return intValue(text, ok) != 0;
}

int32_t StitcherParameters::intValue(const QStringList& tokens, int index, bool* ok)
{
    *ok = false;
    return index >= 0 && index < tokens.size() ? intValue(tokens[index], ok) : 0;
}

float StitcherParameters::floatValue(const QStringList& tokens, int index, bool* ok)
{
    *ok = false;
    return index >= 0 && index < tokens.size() ? floatValue(tokens[index], ok) : 0.0f;
}

QString StitcherParameters::textValue(const QStringList& tokens, int index, bool* ok)
{
    *ok = index >= 0 && index < tokens.size();
    return *ok ? tokens[index] : QString();
}

int64_t StitcherParameters::sizeValue(const QStringList& tokens, int index, bool* ok)
{
    *ok = false;
    return index >= 0 && index < tokens.size() ? sizeValue(tokens[index], ok) : 0;
}

bool StitcherParameters::boolValue(const QStringList& tokens, int index, bool* ok)
{
    *ok = false;
    return index >= 0 && index < tokens.size() ? boolValue(tokens[index], ok) : false;
}

void StitcherParameters::setFlowWindows(int32_t nww, int32_t nwh, int32_t dww, int32_t dwh)
{
    this->nww = nww;
    this->nwh = nwh;
    this->dww = dww;
    this->dwh = dwh;
    nws = nww * nwh;
    nx = (nww - 1) / 2;
    ny = (nwh - 1) / 2;
    dws = dww * dwh;
    dx = (dww - 1) / 2;
    dy = (dwh - 1) / 2;
    tau = 2.0f / static_cast<float>(nws);
    eta = tau;
}

void StitcherParameters::scaleBadPixelFilter(float factor)
{
    badPixelFilterSpread *= factor;
    badPixelFilterDefault *= factor;
    badPixelFilterMax *= factor;
}

void StitcherParameters::parse(const QStringList& tokens)
{
    const OptionReader read(tokens, encodedpaths);

    read.flag("-encodedpaths", encodedpaths);
    read.flag("-debug", debug);
    read.path("-inputdir", inputPath);
    read.path("-cachedir", cachedir);
    read.path("-outputdir", outputPath);
    if (read.hasValue("-firstframe")) {
        const QString text = tokens[read.find("-firstframe")];
        bool ok = false;
        const int32_t value = intValue(text, &ok);
        checkStitcherCondition(ok, QStringLiteral("-firstframe argument not valid!"));
        frameNumberString = text;
        frameNumberInt = value;
    }
    if (read.has("-metadata")) {
        read.path("-metadata", metadataFile, false);
    } else if (read.has("-inputdir")) {
        const QString directory = inputPath + QStringLiteral("metadata/");
        const QDir dir(directory);
        if (!dir.exists()) {
            checkStitcherError(3, QStringLiteral("could not find metadata"), QString());
        }
        for (const QString& name : dir.entryList()) {
            if (name.endsWith(QLatin1String(".metadata"))) {
                metadataFile = directory + name;
                break;
            }
        }
    }
    read.integer("-count", frameCount);
    read.integer("-numbackseamsegments", numbackseamsegments);
    read.integer("-numfrontseamsegments", numfrontseamsegments);
    // The gap divides the frame number when key frames are chosen.
    int32_t gap = autoseamkeyframegap;
    if (read.integer("-autoseamkeyframe", gap)) {
        checkStitcherCondition(gap >= 1, illegal(QStringLiteral("-autoseamkeyframe")));
        autoseamkeyframegap = gap;
    }
    read.positiveSize("-width", panoramaOutputWidth);
    read.positiveSize("-height", panoramaOutputHeight);
    QVector<float> seams;
    if (read.floatRun("-seamlocations", seams)) {
        const int n = seams.size();
        // With two angles the left eye's wrap-around has no pair to wrap to.
        checkStitcherCondition(n != 2, illegalOrMissing(QStringLiteral("-seamlocations")));
        seamAngles = seams;
        leftAngles.resize(n);
        rightAngles.resize(n);
        for (int i = 0; i < n; ++i) {
            rightAngles[i] = seams[i];
            leftAngles[i] = i + 2 < n ? seams[i + 2] : seams[i % (n - 2)];
        }
    }
    read.floatRun("-warpmargins", warpMargins);
    read.integer("-noiselevel", noiselevel);
    read.text("-p", flowPath);
    read.integer("-maxgpus", maxgpus);
    read.text("-outputfiletype", outputFileType);
    read.positiveReal("-x", multisamplingFactor);
    if (read.has("-dn")) {
        int32_t windows[4] = {nww, nwh, dww, dwh};
        read.intList("-dn", {&windows[0], &windows[1], &windows[2], &windows[3]});
        // Windows are centred on a pixel: odd and at least one wide.
        for (int32_t size : windows) {
            checkStitcherCondition(size > 0 && size % 2 == 1, illegalOrMissing(QStringLiteral("-dn")));
        }
        setFlowWindows(windows[0], windows[1], windows[2], windows[3]);
    }
    read.positiveReal("-fs", scale);
    read.integer("-fft", flowFilterType);
    if (read.has("-bp")) {
        read.floatList("-bp",
                       {&badPixelFilterSpread, &badPixelFilterDefault, &badPixelFilterMax, &badPixelFilterThreshold});
        qDebug() << "badPixelFilterSpread = " << badPixelFilterSpread;
        qDebug() << "badPixelFilterDefault = " << badPixelFilterDefault;
        qDebug() << "badPixelFilterMax = " << badPixelFilterMax;
        qDebug() << "badPixelFilterThreshold = " << badPixelFilterThreshold;
    }
    read.floatList("-fp", {&minbfSigmaColor, &maxbfSigmaColor, &minbfSigmaDistance, &maxbfSigmaDistance});
    read.real("-f1", lambda);
    read.floatList("-fp", {&darkSigmaThreshold, &darkSigmaMultiplier});
    read.real("-faal", flowAngularAccuracyLimit);
    read.intList("-iterations", {&warpsForLevel, &minIterationsForWarp, &maxIterationsForWarp});
    if (read.has("-parameterfile")) {
        parameterFile.clear();
        bool ok = false;
        readParameterFile(parameterFile, textValue(tokens, read.find("-parameterfile"), &ok));
        interpolateSeamAngles(parameterFile, frameNumberInt, seamAngles, leftAngles, rightAngles);
    }
    read.boolean("-backseam", backseam);
    if (read.has("-convertimages")) {
        saveConvertedImages = true;
        if (read.hasValue("-convertimages")) {
            bool ok = false;
            const int32_t value = intValue(tokens[read.find("-convertimages")], &ok);
            cropConvertedImages = ok ? value != 0 : true;
        }
    }
    read.flag("-depthimages", saveDepthImages);
    read.flag("-layeredpanorama", saveLayeredPanorama);
    read.flag("-sweepdepth", sweepDepth);
    if (read.has("-inputdepthimages")) {
        checkStitcherCondition(
            saveLayeredPanorama,
            QStringLiteral("Input depth images only supported with layered panorama (-layeredpanorama)"));
        checkStitcherCondition(!sweepDepth, QStringLiteral("Sweeping is a mutually exclusive to depth input"));
        readDepthImages = true;
    }
    read.flag("-depthconfidence", saveDepthConfidence);
    read.boolean("-depthclamp", depthClamp);
    if (read.has("-extraflows")) {
        extraFlows = true;
        allcams = 1;
    }
    read.inRange<int32_t>("-upscaleflows", upscaleFlowsBfIterations, 1, 10);
    read.inRange<int32_t>("-bfpyramidlevel", bfPyramidLevelIterations, 1, 10);
    if (upscaleFlowsBfIterations != 0) {
        upscaleFlows = true;
    }
    if (bfPyramidLevelIterations != 0) {
        bfPyramidLevel = true;
    }
    if (read.has("-changeareabasedlogic")) {
        if (read.hasValue("-changeareabasedlogic")) {
            bool ok = false;
            changeAreaBasedLogic = intValue(tokens[read.find("-changeareabasedlogic")], &ok) != 0;
        }
    } else if (saveDepthImages) {
        changeAreaBasedLogic = false;
    }
    read.boolean("-smoothseams", smoothseams);
    read.flag("-autobackseam", autobackseam);
    read.flag("-autoseam", autoseam);
    read.flag("-autoseamfixedkeyframe", autoseamfixedkeyframe);
    read.flag("-extremeforeground", extremeforeground);
    read.flag("-staticseam", staticseam);
    read.flag("-manualbackseam", manuaLbackseam);
    read.flag("-compresscachefiles", compressCacheFiles);
    if (read.has("-allcams")) {
        allcams = 1;
    }
    const auto strip = [&](const char* option, float& high, float& low, int32_t& stitchOption) {
        const int at = read.find(option);
        if (at < 0) {
            return;
        }
        // Three values or none: a strip half set would blend with whatever the other half was.
        checkStitcherCondition(at + 3 <= tokens.size(), illegalOrMissing(QLatin1String(option)));
        allcams = 1;
        bool ok = false;
        high = floatValue(tokens, at, &ok);
        low = floatValue(tokens, at + 1, &ok);
        stitchOption = intValue(tokens, at + 2, &ok);
    };
    strip("-topstrip", topStripBlendHigh, topStripBlendLow, topStitchOption);
    strip("-bottomstrip", bottomStripBlendHigh, bottomStripBlendLow, bottomStitchOption);
    read.textRun("-inputfilepatterns", startFrameFilenames);
    read.flag("-cachingflowframe", cachingFlowFrame);
    read.integer("-overlayspeakers", editorialOverlaySpeakers);
    read.integer("-fpsinterpolation", fpsInterpolation);
    if (maxgpus < 1) {
        qDebug() << "At least one GPU is required, overriding commandline switch -maxgpus";
        maxgpus = 1;
    }
    read.flag("-overlay", highlightSeams);
    QVector<float> zoom;
    if (read.floatRun("-convergence", zoom)) {
        // The stage reads one zoom per camera.
        checkStitcherCondition(zoom.size() >= 8, illegalOrMissing(QStringLiteral("-convergence")));
        convergenceZoom = zoom;
    }
    read.integer("-projection", projection);
    read.inRange<float>("-backseamconvergence", backseamConvergence, 1.0f, 1.09f);
    read.positiveReal("-inputwidth", inputWidth);
    read.positiveReal("-inputheight", inputHeight);
    // Counts index the eight camera slots of a set.
    read.inRange<int32_t>("-inputimagecount", inputImageCount, 0, 8);
    read.inRange<int32_t>("-inputradialimagecount", inputRadialImageCount, 0, 8);
    read.inRange<int32_t>("-inputtopimagecount", inputTopImageCount, 0, 8);
    read.inRange<int32_t>("-inputbottomimagecount", inputBottomImageCount, 0, 8);
    read.real("-lensfov", lensFOV);
    read.real("-maxlensfov", maxLensFOV);
    read.real("-flowfov", flowFOV);
    read.positiveReal("-lensdiameter", lensDiameter);
    read.boolean("-radialcameraconstellation", radialCameraConstellation);
    read.real("-radialstartangle", radialStartAngle);
    read.real("-radialendangle", radialEndAngle);
    read.boolean("-seamareamasks", seamAreaMasks);
    if (read.hasValue("-frametype")) {
        bool ok = false;
        const int32_t value = intValue(tokens[read.find("-frametype")], &ok);
        checkStitcherCondition(ok, QStringLiteral("-frametype has illegal argument"));
        frametype = value;
    }
    if (frametype == 3) {
        leftInputMargin = static_cast<int32_t>(inputWidth * 0.5f - 50.0f);
    } else if (frametype == 4) {
        rightInputMargin = static_cast<int32_t>(inputWidth * 0.5f - 50.0f);
    }
    read.real("-roll", roll);
    read.real("-pitch", pitch);
    read.real("-yaw", yaw);
    read.boolean("-fbg", flowBackground);
    read.real("-maxhcf", maxHorizontalCounterFlow);
    read.real("-maxvcf", maxVerticalCounterFlow);
}

void StitcherParameters::adjustSeamAngles()
{
    if (smoothseams) {
        return;
    }
    const int n = seamAngles.size();
    for (int i = 0; i < n - 1; i += 2) {
        const int a = static_cast<int>(seamAngles[i]);
        const int b = static_cast<int>(seamAngles[i + 1]);
        const int d = std::abs(a - b);
        const int m = (a + b) / 2;
        if (d < 4) {
            seamAngles[i] = static_cast<float>(m - 2);
            seamAngles[i + 1] = static_cast<float>(m + 2);
        } else if (d > 12) {
            seamAngles[i] = static_cast<float>(m - 6);
            seamAngles[i + 1] = static_cast<float>(m + 6);
        }
    }
    if (std::fabs(radialStartAngle - radialEndAngle) >= 360.0f) {
        leftAngles = seamAngles;
        rightAngles = seamAngles;
        return;
    }
    // Lists shorter than the seams (after a short "-seamlocations") grow to take every entry.
    if (leftAngles.size() < n - 2) {
        leftAngles.resize(n - 2);
    }
    if (rightAngles.size() < n - 2) {
        rightAngles.resize(n - 2);
    }
    for (int i = 0; i < n - 2; ++i) {
        leftAngles[i] = seamAngles[i + 2];
        rightAngles[i] = seamAngles[i];
    }
}

void StitcherParameters::print() const
{
#define IXA_PRINT_EQ(field) qDebug() << "   " #field " = " << field
#define IXA_PRINT_EQ4(field) qDebug() << "    " #field " = " << field
#define IXA_PRINT(field) qDebug() << "   " #field " " << field
    qDebug() << " Parameter values:";
    IXA_PRINT_EQ(inputPath);
    IXA_PRINT_EQ(outputPath);
    IXA_PRINT_EQ(cachedir);
    IXA_PRINT_EQ(metadataFile);
    IXA_PRINT_EQ(frameNumberString);
    IXA_PRINT_EQ(frameNumberInt);
    IXA_PRINT_EQ(frameCount);
    IXA_PRINT_EQ(noiselevel);
    IXA_PRINT_EQ(numbackseamsegments);
    IXA_PRINT_EQ(numfrontseamsegments);
    IXA_PRINT_EQ4(autoseamkeyframegap);
    IXA_PRINT_EQ4(autoseamfixedkeyframe);
    IXA_PRINT_EQ(panoramaOutputWidth);
    IXA_PRINT_EQ(panoramaOutputHeight);
    IXA_PRINT_EQ(multisamplingFactor);
    IXA_PRINT_EQ(maxgpus);
    IXA_PRINT_EQ(frametype);
    IXA_PRINT_EQ(flowFilterType);
    IXA_PRINT_EQ(flowFilterSmoothing);
    IXA_PRINT_EQ(inputWidth);
    IXA_PRINT_EQ(inputHeight);
    IXA_PRINT_EQ(warpsForLevel);
    IXA_PRINT_EQ(minIterationsForWarp);
    IXA_PRINT_EQ(maxIterationsForWarp);
    IXA_PRINT_EQ(minbfSigmaColor);
    IXA_PRINT_EQ(maxbfSigmaColor);
    IXA_PRINT_EQ(minbfSigmaDistance);
    IXA_PRINT_EQ(maxbfSigmaDistance);
    IXA_PRINT_EQ(scale);
    IXA_PRINT_EQ(leftInputMargin);
    IXA_PRINT_EQ(rightInputMargin);
    IXA_PRINT_EQ(topInputMargin);
    IXA_PRINT_EQ(bottomInputMargin);
    IXA_PRINT_EQ(noiselevel);
    IXA_PRINT_EQ(flownormalization);
    IXA_PRINT_EQ(badPixelFilterSpread);
    IXA_PRINT_EQ(badPixelFilterDefault);
    IXA_PRINT_EQ(badPixelFilterMax);
    IXA_PRINT_EQ(badPixelFilterThreshold);
    IXA_PRINT_EQ(topStripBlendHigh);
    IXA_PRINT_EQ(topStripBlendLow);
    IXA_PRINT_EQ(topStitchOption);
    IXA_PRINT_EQ(bottomStripBlendHigh);
    IXA_PRINT_EQ(bottomStripBlendLow);
    IXA_PRINT_EQ(bottomStitchOption);
    IXA_PRINT_EQ(frame);
    IXA_PRINT_EQ(frameCount);
    IXA_PRINT_EQ(debug);
    IXA_PRINT_EQ(allcams);
    IXA_PRINT_EQ(frameNumberInt);
    IXA_PRINT_EQ(lastFrame);
    IXA_PRINT_EQ(inputImageCount);
    IXA_PRINT_EQ(inputRadialImageCount);
    IXA_PRINT_EQ(inputTopImageCount);
    IXA_PRINT_EQ(inputBottomImageCount);
    IXA_PRINT_EQ(readDepthImages);
    IXA_PRINT_EQ(cachingFlowFrame);
    IXA_PRINT_EQ(saveConvertedImages);
    IXA_PRINT_EQ(cropConvertedImages);
    IXA_PRINT_EQ(smoothseams);
    IXA_PRINT_EQ(autobackseam);
    IXA_PRINT_EQ(autoseam);
    IXA_PRINT_EQ(extremeforeground);
    IXA_PRINT_EQ(staticseam);
    IXA_PRINT_EQ(manuaLbackseam);
    IXA_PRINT_EQ(saveDepthImages);
    IXA_PRINT_EQ(sweepDepth);
    IXA_PRINT_EQ(saveLayeredPanorama);
    IXA_PRINT_EQ(saveDepthConfidence);
    IXA_PRINT_EQ(depthClamp);
    IXA_PRINT_EQ(extraFlows);
    IXA_PRINT_EQ(encodedpaths);
    IXA_PRINT_EQ(highlightSeams);
    IXA_PRINT_EQ(editorialOverlaySpeakers);
    IXA_PRINT_EQ(changeAreaBasedLogic);
    IXA_PRINT_EQ(upscaleFlows);
    IXA_PRINT_EQ(upscaleFlowsBfIterations);
    IXA_PRINT_EQ(bfPyramidLevel);
    IXA_PRINT_EQ(bfPyramidLevelIterations);
    IXA_PRINT_EQ(inputPath);
    IXA_PRINT_EQ(flowPath);
    IXA_PRINT_EQ(outputPath);
    IXA_PRINT_EQ(frameNumberString);
    IXA_PRINT_EQ(metadataFile);
    IXA_PRINT_EQ(startFrameFilenames);
    IXA_PRINT_EQ(cachedir);
    IXA_PRINT_EQ(outputFileType);
    IXA_PRINT(backseam);
    IXA_PRINT(equisolid);
    qDebug() << "   Seam params:";
    const auto printList = [](const char* name, const QVector<float>& list) {
        for (int i = 0; i < list.size(); ++i) {
            qDebug() << (QByteArray("     ") + name + "[").constData() << i << "] = " << list[i];
        }
    };
    printList("seamAngles", seamAngles);
    printList("leftAngles", leftAngles);
    printList("rightAngles", rightAngles);
    printList("warpMargins", warpMargins);
    printList("convergenceZoom", convergenceZoom);
    IXA_PRINT(backseamConvergence);
    IXA_PRINT(projection);
    IXA_PRINT(radialCameraConstellation);
    IXA_PRINT(radialStartAngle);
    IXA_PRINT(radialEndAngle);
    IXA_PRINT(seamAreaMasks);
    IXA_PRINT(maxLensFOV);
    IXA_PRINT(flowFOV);
    IXA_PRINT(flowAngularAccuracyLimit);
    IXA_PRINT(maxHorizontalCounterFlow);
    IXA_PRINT(maxVerticalCounterFlow);
    IXA_PRINT(flowBackground);
    IXA_PRINT(yaw);
    IXA_PRINT(pitch);
    IXA_PRINT(roll);
    IXA_PRINT(nww);
    IXA_PRINT(nwh);
    IXA_PRINT(nws);
    IXA_PRINT(nx);
    IXA_PRINT(ny);
    IXA_PRINT(dww);
    IXA_PRINT(dwh);
    IXA_PRINT(dws);
    IXA_PRINT(dx);
    IXA_PRINT(dy);
    IXA_PRINT_EQ(tau);
    IXA_PRINT_EQ(eta);
    IXA_PRINT_EQ(lambda);
    IXA_PRINT_EQ(darkSigmaThreshold);
    IXA_PRINT_EQ(darkSigmaMultiplier);
    IXA_PRINT_EQ(lensDiameter);
    IXA_PRINT_EQ(lensFOV);
    IXA_PRINT_EQ(compressCacheFiles);
    IXA_PRINT_EQ(inputWidth);
    IXA_PRINT_EQ(inputHeight);
#undef IXA_PRINT_EQ
#undef IXA_PRINT_EQ4
#undef IXA_PRINT
}
