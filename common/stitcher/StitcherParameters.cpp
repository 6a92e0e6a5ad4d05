/*
 * Turns a list of command line tokens into the fields of one StitcherParameters record and writes
 * that record to the debug log. parse walks the options table from top to bottom and hands each
 * row to OptionReader::apply, which reads by the row's kind or calls the row's own function. Row
 * order is part of the behaviour, because later rows use fields that earlier ones set, such as the
 * input path or the input width. A value that fails its check throws and leaves the earlier rows
 * applied. adjustSeamAngles is a separate step over the seam lists, and print follows a table of
 * its own.
 */
#include "StitcherParameters.h"

#include "StitcherException.h"
#include "StitcherLogging.h"

#include <QDebug>
#include <QDir>
#include <array>
#include <cmath>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

using P = StitcherParameters;

QString illegal(const QString& option)
{
    // The result becomes the "where" text of the error, so the log line names the option: "-x has
    // illegal argument".
    return QStringLiteral("%1 has illegal argument").arg(option);
}

QString illegalOrMissing(const QString& option)
{
    // For options that take several values, where a failure can mean a token that does not parse
    // or a list that ended too soon.
    return QStringLiteral("%1 has illegal or missing argument").arg(option);
}

// A field of the record, as the option table and the dump reach it.
using Field = std::variant<std::monostate, bool P::*, int32_t P::*, uint64_t P::*, float P::*, QString P::*,
                           QVector<float> P::*, QStringList P::*>;

// How an option's values are read (the readers of OptionReader).
enum class Kind
{
    // Every field listed becomes true (an integer one 1).
    Flag,
    Int,
    Float,
    // A 32-bit integer, widened.
    Size,
    // The next token as it stands: not decoded, and taken even when it begins with "-".
    Text,
    // An integer, true when not 0.
    Bool,
    // The values right after the option, one per field listed.
    IntList,
    FloatList,
    // Decoded, and ending in "/".
    Path,
    // The floats right after the option, however many.
    FloatRun,
    // The tokens right after the option up to the next option, each decoded.
    TextRun,
    // A function of its own (special) beside the table; a step that reads no option has no text.
    Special,
};

// What a read value must also satisfy.
enum class Check
{
    None,
    // Above zero: sizes, factors and diameters divide or allocate, a key frame gap divides.
    Positive,
    // Within low and high, both included.
    InRange,
};

// Option::special takes a reader and OptionReader's methods take an Option, so one of the two has
// to be declared ahead.
class OptionReader;

// One row of the option table. Slots of fields that a row does not name hold std::monostate, which
// the flag and list readers pass over.
struct Option
{
    const char* text;
    Kind kind;
    std::array<Field, 4> fields{};
    Check check = Check::None;
    // The bounds are float in every row and are cast to the type being read, so an integer row's 1
    // and 10 compare as integers.
    float low = 0.0f;
    float high = 0.0f;
    // Called on each parse whether or not the option was given, so the function itself has to look
    // for its option.
    void (*special)(P&, const OptionReader&) = nullptr;
};

// The option readers over one token list. Each looks only at the first occurrence of its option.
class OptionReader
{
public:
    // Both arguments are held by reference. The token list must outlive the reader, and
    // encodedPaths is looked at anew on each decode, so the "-encodedpaths" row takes effect for
    // the path rows after it.
    OptionReader(const QStringList& tokens, const bool& encodedPaths)
        : tokens(tokens)
        , encodedPaths(encodedPaths)
    {
    }

    // Index of the option's first value, or -1 when the option is absent.
    int find(const char* option) const
    {
        // The whole token must match. With the tokens "-debug", "-count" and "5", looking for
        // "-count" finds index 1 and returns 2, where the "5" is.
        const int at = tokens.indexOf(QLatin1String(option));
        // For an option that is the last token the result equals tokens.size(), so having an index
        // does not mean that a value is there.
        return at < 0 ? -1 : at + 1;
    }
    bool has(const char* option) const { return find(option) >= 0; }
    bool hasValue(const char* option) const
    {
        // Tells only that some token follows; it may be the next option.
        const int at = find(option);
        return at >= 0 && at < tokens.size();
    }

    // The value after the option into field, checked; returns whether the option was present.
    template <typename T>
    bool value(const char* option, T& field, const Option& row) const
    {
        const int at = find(option);
        if (at < 0) {
            return false;
        }
        bool ok = false;
        // Reading into a local means that a missing, unreadable or refused value throws before
        // field is touched.
        const T read = valueAt<T>(at, &ok);
        checkStitcherCondition(ok, illegal(QLatin1String(option)));
        check(option, read, row);
        field = read;
        return true;
    }

    // The values right after the option, one per field in order, each written as it is read.
    template <typename T, typename Fields>
    void list(const char* option, const Fields& fields) const
    {
        const int at = find(option);
        if (at < 0) {
            return;
        }
        // Each listed field needs a value: "-iterations 2 5" at the end of the tokens throws on
        // the third read, when the first two fields have already changed.
        int index = at;
        for (T* field : fields) {
            bool ok = false;
            const T read = valueAt<T>(index++, &ok);
            checkStitcherCondition(ok, illegalOrMissing(QLatin1String(option)));
            *field = read;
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
        // The run ends at the first token that is no number, not at the first "-", so negative
        // values belong to it: "-warpmargins 1 -2.5 -noiselevel 3" gives 1 and -2.5.
        for (int index = at; index < tokens.size(); ++index) {
            bool ok = false;
            const float read = StitcherParameters::floatValue(tokens[index], &ok);
            if (!ok) {
                break;
            }
            values.append(read);
        }
        // An option with no number after it still replaces the field, with an empty list.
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
        // The "-" is looked for in the token before decoding, so an encoded path ends the run only
        // if its encoded form begins with "-".
        for (int index = at; index < tokens.size() && !tokens[index].startsWith(QLatin1Char('-')); ++index) {
            values.append(decode(option, tokens[index]));
        }
        // The list is replaced, not extended: the file patterns from the constructor go as soon as
        // "-inputfilepatterns" is present.
        field = values;
    }

    void path(const char* option, QString& field, bool appendSlash = true) const
    {
        // An option at the very end of the tokens leaves the field as it was and raises no error.
        if (!hasValue(option)) {
            return;
        }
        QString read = decode(option, tokens[find(option)]);
        // Names are joined straight onto these directories, as readMetadata does with "metadata/".
        // "in" becomes "in/", while "in/" stays as it is.
        if (appendSlash && !read.endsWith(QLatin1Char('/'))) {
            read += QLatin1Char('/');
        }
        field = read;
    }

    // Encoded paths are decimal UTF-16 code units separated by "%". A unit that is not a number
    // would become a NUL inside the path, which every file call would cut short, so it is refused.
    QString decode(const char* option, const QString& value) const
    {
        if (!encodedPaths) {
            return value;
        }
        QString decoded;
        // Leading, trailing and doubled "%" give empty parts, which are dropped: "47%97" and
        // "%47%97%" both decode to "/a".
        for (const QString& item : value.split(QLatin1Char('%'), Qt::SkipEmptyParts)) {
            bool ok = false;
            // toUShort refuses numbers above 65535, so an accepted unit fits one QChar. A
            // character outside the basic plane is written as two units.
            const ushort unit = item.toUShort(&ok);
            checkStitcherCondition(ok && unit != 0, illegal(QLatin1String(option)));
            decoded.append(QChar(unit));
        }
        return decoded;
    }

    // Reads one row of the option table into p.
    void apply(StitcherParameters& p, const Option& row) const;

    const QStringList& tokens;

private:
    template <typename T>
    T valueAt(int index, bool* ok) const
    {
        // The field's type picks the parser at compile time, and what is none of the three number
        // types is read as text. ok turns false for a missing token as well as for one that does
        // not parse.
        if constexpr (std::is_same_v<T, int32_t>) {
            return StitcherParameters::intValue(tokens, index, ok);
        } else if constexpr (std::is_same_v<T, float>) {
            return StitcherParameters::floatValue(tokens, index, ok);
        } else if constexpr (std::is_same_v<T, int64_t>) {
            return StitcherParameters::sizeValue(tokens, index, ok);
        } else {
            return StitcherParameters::textValue(tokens, index, ok);
        }
    }

    template <typename T>
    void check(const char* option, T read, const Option& row) const
    {
        // Texts pass through value too; for them the comparisons below are not compiled and
        // nothing is checked.
        if constexpr (std::is_arithmetic_v<T>) {
            if (row.check == Check::Positive) {
                // A NaN compares false, so it is refused here and by the range test below.
                checkStitcherCondition(read > 0, illegal(QLatin1String(option)));
            } else if (row.check == Check::InRange) {
                const T low = static_cast<T>(row.low);
                const T high = static_cast<T>(row.high);
                checkStitcherCondition(read >= low && read <= high,
                                       QStringLiteral("cmd line argument %1 must be in range (%2 - %3)")
                                           .arg(QLatin1String(option))
                                           .arg(low)
                                           .arg(high));
            }
        }
    }

    // The fields of a list row.
    template <typename T>
    static std::vector<T*> listed(StitcherParameters& p, const Option& row)
    {
        std::vector<T*> fields;
        // Slots that are empty or of another type give no match and drop out, so the number of
        // matching slots decides how many values are read: four for the first "-fp" row, two for
        // the second. Their order in the row is the order on the command line.
        for (const Field& field : row.fields) {
            if (const auto* member = std::get_if<T P::*>(&field)) {
                fields.push_back(&(p.*(*member)));
            }
        }
        return fields;
    }

    const bool& encodedPaths;
};

void OptionReader::apply(StitcherParameters& p, const Option& row) const
{
    const char* option = row.text;
    // Kinds with a single target use the first slot only. std::get throws when the slot holds
    // another type, which the static_assert over the table rules out at build time.
    const Field& field = row.fields[0];
    switch (row.kind) {
    case Kind::Flag:
        if (has(option)) {
            // One flag can switch several fields: "-extraflows" sets extraFlows to true and
            // allcams to 1.
            for (const Field& each : row.fields) {
                if (const auto* flag = std::get_if<bool P::*>(&each)) {
                    p.*(*flag) = true;
                } else if (const auto* count = std::get_if<int32_t P::*>(&each)) {
                    p.*(*count) = 1;
                }
            }
        }
        return;
    case Kind::Int:
        value(option, p.*std::get<int32_t P::*>(field), row);
        return;
    case Kind::Float:
        value(option, p.*std::get<float P::*>(field), row);
        return;
    case Kind::Size: {
        // Read as a signed number so that the Positive check still sees a minus sign. Converted
        // first, -1 would become a huge unsigned size and pass.
        int64_t size = 0;
        if (value(option, size, row)) {
            p.*std::get<uint64_t P::*>(field) = static_cast<uint64_t>(size);
        }
        return;
    }
    case Kind::Text:
        value(option, p.*std::get<QString P::*>(field), row);
        return;
    case Kind::Bool: {
        // The token is a number, not a word: "-backseam 0" turns the field off, "-backseam 2"
        // turns it on, and "-backseam true" throws. Without the option the field keeps its value.
        int32_t number = 0;
        if (value(option, number, row)) {
            p.*std::get<bool P::*>(field) = number != 0;
        }
        return;
    }
    case Kind::IntList:
        list<int32_t>(option, listed<int32_t>(p, row));
        return;
    case Kind::FloatList:
        list<float>(option, listed<float>(p, row));
        return;
    case Kind::Path:
        path(option, p.*std::get<QString P::*>(field));
        return;
    case Kind::FloatRun:
        floatRun(option, p.*std::get<QVector<float> P::*>(field));
        return;
    case Kind::TextRun:
        textRun(option, p.*std::get<QStringList P::*>(field));
        return;
    case Kind::Special:
        row.special(p, *this);
        return;
    }
}

// "-firstframe": the number as written and as a number.
void readFirstFrame(P& p, const OptionReader& read)
{
    // With no token after it the option is ignored, while a token that is no number throws below.
    if (!read.hasValue("-firstframe")) {
        return;
    }
    const QString text = read.tokens[read.find("-firstframe")];
    bool ok = false;
    const int32_t value = P::intValue(text, &ok);
    checkStitcherCondition(ok, QStringLiteral("-firstframe argument not valid!"));
    // The text keeps leading zeros that the number loses: "0012" is stored as "0012" and as 12.
    // Both are set only after the number has parsed.
    p.frameNumberString = text;
    p.frameNumberInt = value;
}

// "-metadata" names the file; without it the first ".metadata" file below the input directory's
// "metadata/" is taken, which must exist when "-inputdir" was given.
void readMetadata(P& p, const OptionReader& read)
{
    if (read.has("-metadata")) {
        // The last argument is false because this is a file name, which must not get a closing
        // "/".
        read.path("-metadata", p.metadataFile, false);
        return;
    }
    if (!read.has("-inputdir")) {
        return;
    }
    // The "-inputdir" row has run by now and has closed its path with "/", so "in" leads to
    // "in/metadata/" here.
    const QString directory = p.inputPath + QStringLiteral("metadata/");
    const QDir dir(directory);
    if (!dir.exists()) {
        checkStitcherError(3, QStringLiteral("could not find metadata"), QString());
    }
    // entryList sorts by name by default, so the pick among several files does not hang on the
    // order the disk returns them in. If no name matches, metadataFile keeps its value and no
    // error is raised.
    for (const QString& name : dir.entryList()) {
        if (name.endsWith(QLatin1String(".metadata"))) {
            p.metadataFile = directory + name;
            break;
        }
    }
}

void readSeamLocations(P& p, const OptionReader& read)
{
    QVector<float> seams;
    if (!read.floatRun("-seamlocations", seams)) {
        return;
    }
    const int n = seams.size();
    // With two angles the left eye's wrap-around has no pair to wrap to.
    checkStitcherCondition(n != 2, illegalOrMissing(QStringLiteral("-seamlocations")));
    // The right eye takes the angles as given, and the left eye takes those two places further on,
    // wrapping at the end. From 10, 20, 190, 200 the left list becomes 190, 200, 10, 20: index 2
    // wraps to 2 % 2 = 0 and index 3 to 3 % 2 = 1. An option without numbers empties all three
    // lists.
    p.seamAngles = seams;
    p.leftAngles.resize(n);
    p.rightAngles.resize(n);
    for (int i = 0; i < n; ++i) {
        p.rightAngles[i] = seams[i];
        // The divisor n - 2 would be zero for two angles, which the check above has excluded.
        p.leftAngles[i] = i + 2 < n ? seams[i + 2] : seams[i % (n - 2)];
    }
}

void readFlowWindows(P& p, const OptionReader& read)
{
    if (!read.has("-dn")) {
        return;
    }
    // Locals hold the values until all four have passed, so a refused window leaves the record as
    // it was. The record is then changed through setFlowWindows, which also renews the sizes
    // derived from the windows.
    int32_t windows[4] = {p.nww, p.nwh, p.dww, p.dwh};
    read.list<int32_t>("-dn", std::array<int32_t*, 4>{&windows[0], &windows[1], &windows[2], &windows[3]});
    // Windows are centred on a pixel: odd and at least one wide.
    for (int32_t size : windows) {
        // A size of 5 leaves 2 pixels on each side of the centre, while 4 has no centre pixel.
        // Zero has to be kept out as well, because setFlowWindows divides by the window's area.
        checkStitcherCondition(size > 0 && size % 2 == 1, illegalOrMissing(QStringLiteral("-dn")));
    }
    p.setFlowWindows(windows[0], windows[1], windows[2], windows[3]);
}

void readBadPixelFilter(P& p, const OptionReader& read)
{
    if (!read.has("-bp")) {
        return;
    }
    // The order on the command line is spread, default, maximum, threshold, and all four must be
    // given. They go straight into the record, so those before a bad value stay changed.
    read.list<float>("-bp", std::array<float*, 4>{&p.badPixelFilterSpread, &p.badPixelFilterDefault,
                                                  &p.badPixelFilterMax, &p.badPixelFilterThreshold});
    qCDebug(lcStitcher) << "badPixelFilterSpread = " << p.badPixelFilterSpread;
    qCDebug(lcStitcher) << "badPixelFilterDefault = " << p.badPixelFilterDefault;
    qCDebug(lcStitcher) << "badPixelFilterMax = " << p.badPixelFilterMax;
    qCDebug(lcStitcher) << "badPixelFilterThreshold = " << p.badPixelFilterThreshold;
}

// The file's seam angles for the first frame replace those of "-seamlocations".
void readParameterFileOption(P& p, const OptionReader& read)
{
    if (!read.has("-parameterfile")) {
        return;
    }
    // Empties what an earlier parse may have left before the new file is read into it.
    p.parameterFile.clear();
    bool ok = false;
    readParameterFile(p.parameterFile, P::textValue(read.tokens, read.find("-parameterfile"), &ok));
    // Takes the frame number that the "-firstframe" row stored and writes to the lists that
    // "-seamlocations" filled, so this row has to stay below both.
    interpolateSeamAngles(p.parameterFile, p.frameNumberInt, p.seamAngles, p.leftAngles, p.rightAngles);
}

// Converted images are written; a value that follows says whether they are cropped.
void readConvertImages(P& p, const OptionReader& read)
{
    if (!read.has("-convertimages")) {
        return;
    }
    p.saveConvertedImages = true;
    if (read.hasValue("-convertimages")) {
        bool ok = false;
        const int32_t value = P::intValue(read.tokens[read.find("-convertimages")], &ok);
        // A token that is no number, such as the next option, counts as no value and means
        // cropped: "-convertimages 0" turns cropping off, "-convertimages -debug" turns it on.
        // With the option at the very end, cropConvertedImages is not touched.
        p.cropConvertedImages = ok ? value != 0 : true;
    }
}

// Depth input needs the layered panorama and excludes the plane sweep, as parsed so far.
void readInputDepthImages(P& p, const OptionReader& read)
{
    if (!read.has("-inputdepthimages")) {
        return;
    }
    // Both tests look at fields, not at tokens, so the "-layeredpanorama" and "-sweepdepth" rows
    // have to stay above this one in the table. Where the options stand on the command line makes
    // no difference.
    checkStitcherCondition(
        p.saveLayeredPanorama,
        QStringLiteral("Input depth images only supported with layered panorama (-layeredpanorama)"));
    checkStitcherCondition(!p.sweepDepth, QStringLiteral("Sweeping is a mutually exclusive to depth input"));
    p.readDepthImages = true;
}

// Bilateral filtering is on wherever it has iterations, given or not.
void enableBilateralFiltering(P& p, const OptionReader&)
{
    // The rows for both counts accept 1 to 10 only, so a zero here did not come from the command
    // line; it leaves the switch as it was.
    if (p.upscaleFlowsBfIterations != 0) {
        p.upscaleFlows = true;
    }
    if (p.bfPyramidLevelIterations != 0) {
        p.bfPyramidLevel = true;
    }
}

// A value that follows sets it; without the option, depth images turn it off.
void readChangeAreaBasedLogic(P& p, const OptionReader& read)
{
    // The option wins over the rule for depth images. That rule depends on the "-depthimages" row
    // having run already.
    if (read.has("-changeareabasedlogic")) {
        if (read.hasValue("-changeareabasedlogic")) {
            bool ok = false;
            p.changeAreaBasedLogic = P::intValue(read.tokens[read.find("-changeareabasedlogic")], &ok) != 0;
        }
    } else if (p.saveDepthImages) {
        p.changeAreaBasedLogic = false;
    }
}

void readStrip(P& p, const OptionReader& read, const char* option, float& high, float& low, int32_t& stitchOption)
{
    // This is the index of the first value, so at + 3 may equal the number of tokens: with the
    // option at index 2 of six tokens, at is 3 and the values fill 3, 4 and 5.
    const int at = read.find(option);
    if (at < 0) {
        return;
    }
    // Three values or none: a strip half set would blend with whatever the other half was.
    checkStitcherCondition(at + 3 <= read.tokens.size(), illegalOrMissing(QLatin1String(option)));
    // Either strip option also switches on allcams, as "-allcams" itself does.
    p.allcams = 1;
    bool ok = false;
    high = P::floatValue(read.tokens, at, &ok);
    low = P::floatValue(read.tokens, at + 1, &ok);
    stitchOption = P::intValue(read.tokens, at + 2, &ok);
}

void readTopStrip(P& p, const OptionReader& read)
{
    readStrip(p, read, "-topstrip", p.topStripBlendHigh, p.topStripBlendLow, p.topStitchOption);
}

void readBottomStrip(P& p, const OptionReader& read)
{
    readStrip(p, read, "-bottomstrip", p.bottomStripBlendHigh, p.bottomStripBlendLow, p.bottomStitchOption);
}

void correctGpuCount(P& p, const OptionReader&)
{
    // Has no option of its own and stands below the "-maxgpus" row, so it also corrects a count
    // the record held before parsing. 0 and -2 both become 1.
    if (p.maxgpus < 1) {
        qCDebug(lcStitcher) << "At least one GPU is required, overriding commandline switch -maxgpus";
        p.maxgpus = 1;
    }
}

void readConvergence(P& p, const OptionReader& read)
{
    // The run goes into a local list, so too few values throw before convergenceZoom changes.
    // Values after the eighth are kept as well.
    QVector<float> zoom;
    if (read.floatRun("-convergence", zoom)) {
        // The stage reads one zoom per camera.
        checkStitcherCondition(zoom.size() >= 8, illegalOrMissing(QStringLiteral("-convergence")));
        p.convergenceZoom = zoom;
    }
}

// The frame type; a one-eye type narrows the input to that eye's half of the parsed width.
void readFrameType(P& p, const OptionReader& read)
{
    if (read.hasValue("-frametype")) {
        bool ok = false;
        const int32_t value = P::intValue(read.tokens[read.find("-frametype")], &ok);
        checkStitcherCondition(ok, QStringLiteral("-frametype has illegal argument"));
        p.frametype = value;
    }
    // This part runs with or without "-frametype", on the type the record holds, and needs the
    // width from the "-inputwidth" row above it. A width of 2000 gives a margin of 2000 * 0.5 - 50
    // = 950. The cast drops the fraction, so 2001 gives 950 too.
    if (p.frametype == 3) {
        p.leftInputMargin = static_cast<int32_t>(p.inputWidth * 0.5f - 50.0f);
    } else if (p.frametype == 4) {
        p.rightInputMargin = static_cast<int32_t>(p.inputWidth * 0.5f - 50.0f);
    }
}

// The options in the order parse applies them: later ones see what earlier ones set.
constexpr Option options[] = {
    {"-encodedpaths", Kind::Flag, {&P::encodedpaths}},
    {"-debug", Kind::Flag, {&P::debug}},
    {"-inputdir", Kind::Path, {&P::inputPath}},
    {"-cachedir", Kind::Path, {&P::cachedir}},
    {"-outputdir", Kind::Path, {&P::outputPath}},
    {"-firstframe", Kind::Special, {}, Check::None, 0, 0, readFirstFrame},
    {"-metadata", Kind::Special, {}, Check::None, 0, 0, readMetadata},
    {"-count", Kind::Int, {&P::frameCount}},
    {"-numbackseamsegments", Kind::Int, {&P::numbackseamsegments}},
    {"-numfrontseamsegments", Kind::Int, {&P::numfrontseamsegments}},
    {"-autoseamkeyframe", Kind::Int, {&P::autoseamkeyframegap}, Check::Positive},
    {"-width", Kind::Size, {&P::panoramaOutputWidth}, Check::Positive},
    {"-height", Kind::Size, {&P::panoramaOutputHeight}, Check::Positive},
    {"-seamlocations", Kind::Special, {}, Check::None, 0, 0, readSeamLocations},
    {"-warpmargins", Kind::FloatRun, {&P::warpMargins}},
    {"-noiselevel", Kind::Int, {&P::noiselevel}},
    {"-p", Kind::Text, {&P::flowPath}},
    {"-maxgpus", Kind::Int, {&P::maxgpus}},
    {"-outputfiletype", Kind::Text, {&P::outputFileType}},
    {"-x", Kind::Float, {&P::multisamplingFactor}, Check::Positive},
    {"-dn", Kind::Special, {}, Check::None, 0, 0, readFlowWindows},
    {"-fs", Kind::Float, {&P::scale}, Check::Positive},
    {"-fft", Kind::Int, {&P::flowFilterType}},
    {"-bp", Kind::Special, {}, Check::None, 0, 0, readBadPixelFilter},
    {"-fp",
     Kind::FloatList,
     {&P::minbfSigmaColor, &P::maxbfSigmaColor, &P::minbfSigmaDistance, &P::maxbfSigmaDistance}},
    {"-f1", Kind::Float, {&P::lambda}},
    // The dark sigmas have no option of their own: they are the first two bilateral values.
    {"-fp", Kind::FloatList, {&P::darkSigmaThreshold, &P::darkSigmaMultiplier}},
    {"-faal", Kind::Float, {&P::flowAngularAccuracyLimit}},
    {"-iterations", Kind::IntList, {&P::warpsForLevel, &P::minIterationsForWarp, &P::maxIterationsForWarp}},
    {"-parameterfile", Kind::Special, {}, Check::None, 0, 0, readParameterFileOption},
    {"-backseam", Kind::Bool, {&P::backseam}},
    {"-convertimages", Kind::Special, {}, Check::None, 0, 0, readConvertImages},
    {"-depthimages", Kind::Flag, {&P::saveDepthImages}},
    {"-layeredpanorama", Kind::Flag, {&P::saveLayeredPanorama}},
    {"-sweepdepth", Kind::Flag, {&P::sweepDepth}},
    {"-inputdepthimages", Kind::Special, {}, Check::None, 0, 0, readInputDepthImages},
    {"-depthconfidence", Kind::Flag, {&P::saveDepthConfidence}},
    {"-depthclamp", Kind::Bool, {&P::depthClamp}},
    {"-extraflows", Kind::Flag, {&P::extraFlows, &P::allcams}},
    {"-upscaleflows", Kind::Int, {&P::upscaleFlowsBfIterations}, Check::InRange, 1, 10},
    {"-bfpyramidlevel", Kind::Int, {&P::bfPyramidLevelIterations}, Check::InRange, 1, 10},
    {nullptr, Kind::Special, {}, Check::None, 0, 0, enableBilateralFiltering},
    {"-changeareabasedlogic", Kind::Special, {}, Check::None, 0, 0, readChangeAreaBasedLogic},
    {"-smoothseams", Kind::Bool, {&P::smoothseams}},
    {"-autobackseam", Kind::Flag, {&P::autobackseam}},
    {"-autoseam", Kind::Flag, {&P::autoseam}},
    {"-autoseamfixedkeyframe", Kind::Flag, {&P::autoseamfixedkeyframe}},
    {"-extremeforeground", Kind::Flag, {&P::extremeforeground}},
    {"-staticseam", Kind::Flag, {&P::staticseam}},
    {"-manualbackseam", Kind::Flag, {&P::manuaLbackseam}},
    // Only confirms the default.
    {"-compresscachefiles", Kind::Flag, {&P::compressCacheFiles}},
    {"-allcams", Kind::Flag, {&P::allcams}},
    {"-topstrip", Kind::Special, {}, Check::None, 0, 0, readTopStrip},
    {"-bottomstrip", Kind::Special, {}, Check::None, 0, 0, readBottomStrip},
    {"-inputfilepatterns", Kind::TextRun, {&P::startFrameFilenames}},
    {"-cachingflowframe", Kind::Flag, {&P::cachingFlowFrame}},
    {"-overlayspeakers", Kind::Int, {&P::editorialOverlaySpeakers}},
    {"-fpsinterpolation", Kind::Int, {&P::fpsInterpolation}},
    {nullptr, Kind::Special, {}, Check::None, 0, 0, correctGpuCount},
    {"-overlay", Kind::Flag, {&P::highlightSeams}},
    {"-convergence", Kind::Special, {}, Check::None, 0, 0, readConvergence},
    {"-projection", Kind::Int, {&P::projection}},
    {"-backseamconvergence", Kind::Float, {&P::backseamConvergence}, Check::InRange, 1.0f, 1.09f},
    {"-inputwidth", Kind::Float, {&P::inputWidth}, Check::Positive},
    {"-inputheight", Kind::Float, {&P::inputHeight}, Check::Positive},
    // Counts index the eight camera slots of a set.
    {"-inputimagecount", Kind::Int, {&P::inputImageCount}, Check::InRange, 0, 8},
    {"-inputradialimagecount", Kind::Int, {&P::inputRadialImageCount}, Check::InRange, 0, 8},
    {"-inputtopimagecount", Kind::Int, {&P::inputTopImageCount}, Check::InRange, 0, 8},
    {"-inputbottomimagecount", Kind::Int, {&P::inputBottomImageCount}, Check::InRange, 0, 8},
    {"-lensfov", Kind::Float, {&P::lensFOV}},
    {"-maxlensfov", Kind::Float, {&P::maxLensFOV}},
    {"-flowfov", Kind::Float, {&P::flowFOV}},
    {"-lensdiameter", Kind::Float, {&P::lensDiameter}, Check::Positive},
    {"-radialcameraconstellation", Kind::Bool, {&P::radialCameraConstellation}},
    {"-radialstartangle", Kind::Float, {&P::radialStartAngle}},
    {"-radialendangle", Kind::Float, {&P::radialEndAngle}},
    {"-seamareamasks", Kind::Bool, {&P::seamAreaMasks}},
    {"-frametype", Kind::Special, {}, Check::None, 0, 0, readFrameType},
    {"-roll", Kind::Float, {&P::roll}},
    {"-pitch", Kind::Float, {&P::pitch}},
    {"-yaw", Kind::Float, {&P::yaw}},
    {"-fbg", Kind::Bool, {&P::flowBackground}},
    {"-maxhcf", Kind::Float, {&P::maxHorizontalCounterFlow}},
    {"-maxvcf", Kind::Float, {&P::maxVerticalCounterFlow}},
};

// Whether a row's fields are of the type its kind reads (so that apply's std::get cannot fail) and
// its check is one that kind makes.
constexpr bool fits(const Option& row)
{
    const Field& field = row.fields[0];
    const bool integerOrFloat = row.kind == Kind::Int || row.kind == Kind::Float;
    // For kinds such as Flag, FloatList or Path, apply does not look at the row's check, so one
    // written there would be silently ignored. Refusing it here turns that into a build error.
    if (row.check == Check::Positive && !integerOrFloat && row.kind != Kind::Size) {
        return false;
    }
    if (row.check == Check::InRange && !integerOrFloat) {
        return false;
    }
    switch (row.kind) {
    case Kind::Flag:
        return std::holds_alternative<bool P::*>(field) || std::holds_alternative<int32_t P::*>(field);
    case Kind::Int:
        return std::holds_alternative<int32_t P::*>(field);
    // The lists in the table use two to four slots, so the test covers the two that each of them
    // has.
    case Kind::IntList:
        return std::holds_alternative<int32_t P::*>(field) && std::holds_alternative<int32_t P::*>(row.fields[1]);
    case Kind::Float:
        return std::holds_alternative<float P::*>(field);
    case Kind::FloatList:
        return std::holds_alternative<float P::*>(field) && std::holds_alternative<float P::*>(row.fields[1]);
    case Kind::Size:
        return std::holds_alternative<uint64_t P::*>(field);
    case Kind::Text:
    case Kind::Path:
        return std::holds_alternative<QString P::*>(field);
    case Kind::Bool:
        return std::holds_alternative<bool P::*>(field);
    case Kind::FloatRun:
        return std::holds_alternative<QVector<float> P::*>(field);
    case Kind::TextRun:
        return std::holds_alternative<QStringList P::*>(field);
    case Kind::Special:
        // These rows name no fields; apply calls the function pointer without testing it, so it
        // must be set.
        return row.special != nullptr;
    }
    // Reached only by a value outside the enumeration, since each listed kind returns above.
    return false;
}

// Evaluated by the static_assert below, so a row that does not fit stops the build instead of a
// parse.
constexpr bool allFit()
{
    for (const Option& row : options) {
        // Only a Special row can do without text, because apply searches the tokens for the text
        // of the other kinds.
        if (!fits(row) || (row.text == nullptr && row.kind != Kind::Special)) {
            return false;
        }
    }
    return true;
}
static_assert(allFit(), "an option row's fields do not fit its kind");

// How the dump writes a field: "   name = value", the same with four blanks, "   name value", the
// entries of a list as "     name[ i ] =  value", or a heading.
enum class Line
{
    Equals,
    Equals4,
    Plain,
    Entries,
    Heading,
};

// The macro makes name from the field's own identifier, so renaming a field also changes its line
// in the log. A heading keeps its text in name and leaves field empty.
struct DumpLine
{
    Line line;
    const char* name;
    Field field;
};

// clang-format off
#define IXA_DUMP(line, field) DumpLine{Line::line, #field, &StitcherParameters::field}
// clang-format on

// The dump's lines in their order; some fields come twice, and a few of the record none at all.
constexpr DumpLine dumpLines[] = {
    DumpLine{Line::Heading, " Parameter values:", {}},
    IXA_DUMP(Equals, inputPath),
    IXA_DUMP(Equals, outputPath),
    IXA_DUMP(Equals, cachedir),
    IXA_DUMP(Equals, metadataFile),
    IXA_DUMP(Equals, frameNumberString),
    IXA_DUMP(Equals, frameNumberInt),
    IXA_DUMP(Equals, frameCount),
    IXA_DUMP(Equals, noiselevel),
    IXA_DUMP(Equals, numbackseamsegments),
    IXA_DUMP(Equals, numfrontseamsegments),
    IXA_DUMP(Equals4, autoseamkeyframegap),
    IXA_DUMP(Equals4, autoseamfixedkeyframe),
    IXA_DUMP(Equals, panoramaOutputWidth),
    IXA_DUMP(Equals, panoramaOutputHeight),
    IXA_DUMP(Equals, multisamplingFactor),
    IXA_DUMP(Equals, maxgpus),
    IXA_DUMP(Equals, frametype),
    IXA_DUMP(Equals, flowFilterType),
    IXA_DUMP(Equals, flowFilterSmoothing),
    IXA_DUMP(Equals, inputWidth),
    IXA_DUMP(Equals, inputHeight),
    IXA_DUMP(Equals, warpsForLevel),
    IXA_DUMP(Equals, minIterationsForWarp),
    IXA_DUMP(Equals, maxIterationsForWarp),
    IXA_DUMP(Equals, minbfSigmaColor),
    IXA_DUMP(Equals, maxbfSigmaColor),
    IXA_DUMP(Equals, minbfSigmaDistance),
    IXA_DUMP(Equals, maxbfSigmaDistance),
    IXA_DUMP(Equals, scale),
    IXA_DUMP(Equals, leftInputMargin),
    IXA_DUMP(Equals, rightInputMargin),
    IXA_DUMP(Equals, topInputMargin),
    IXA_DUMP(Equals, bottomInputMargin),
    IXA_DUMP(Equals, noiselevel),
    IXA_DUMP(Equals, flownormalization),
    IXA_DUMP(Equals, badPixelFilterSpread),
    IXA_DUMP(Equals, badPixelFilterDefault),
    IXA_DUMP(Equals, badPixelFilterMax),
    IXA_DUMP(Equals, badPixelFilterThreshold),
    IXA_DUMP(Equals, topStripBlendHigh),
    IXA_DUMP(Equals, topStripBlendLow),
    IXA_DUMP(Equals, topStitchOption),
    IXA_DUMP(Equals, bottomStripBlendHigh),
    IXA_DUMP(Equals, bottomStripBlendLow),
    IXA_DUMP(Equals, bottomStitchOption),
    IXA_DUMP(Equals, frame),
    IXA_DUMP(Equals, frameCount),
    IXA_DUMP(Equals, debug),
    IXA_DUMP(Equals, allcams),
    IXA_DUMP(Equals, frameNumberInt),
    IXA_DUMP(Equals, lastFrame),
    IXA_DUMP(Equals, inputImageCount),
    IXA_DUMP(Equals, inputRadialImageCount),
    IXA_DUMP(Equals, inputTopImageCount),
    IXA_DUMP(Equals, inputBottomImageCount),
    IXA_DUMP(Equals, readDepthImages),
    IXA_DUMP(Equals, cachingFlowFrame),
    IXA_DUMP(Equals, saveConvertedImages),
    IXA_DUMP(Equals, cropConvertedImages),
    IXA_DUMP(Equals, smoothseams),
    IXA_DUMP(Equals, autobackseam),
    IXA_DUMP(Equals, autoseam),
    IXA_DUMP(Equals, extremeforeground),
    IXA_DUMP(Equals, staticseam),
    IXA_DUMP(Equals, manuaLbackseam),
    IXA_DUMP(Equals, saveDepthImages),
    IXA_DUMP(Equals, sweepDepth),
    IXA_DUMP(Equals, saveLayeredPanorama),
    IXA_DUMP(Equals, saveDepthConfidence),
    IXA_DUMP(Equals, depthClamp),
    IXA_DUMP(Equals, extraFlows),
    IXA_DUMP(Equals, encodedpaths),
    IXA_DUMP(Equals, highlightSeams),
    IXA_DUMP(Equals, editorialOverlaySpeakers),
    IXA_DUMP(Equals, changeAreaBasedLogic),
    IXA_DUMP(Equals, upscaleFlows),
    IXA_DUMP(Equals, upscaleFlowsBfIterations),
    IXA_DUMP(Equals, bfPyramidLevel),
    IXA_DUMP(Equals, bfPyramidLevelIterations),
    IXA_DUMP(Equals, inputPath),
    IXA_DUMP(Equals, flowPath),
    IXA_DUMP(Equals, outputPath),
    IXA_DUMP(Equals, frameNumberString),
    IXA_DUMP(Equals, metadataFile),
    IXA_DUMP(Equals, startFrameFilenames),
    IXA_DUMP(Equals, cachedir),
    IXA_DUMP(Equals, outputFileType),
    IXA_DUMP(Plain, backseam),
    IXA_DUMP(Plain, equisolid),
    DumpLine{Line::Heading, "   Seam params:", {}},
    IXA_DUMP(Entries, seamAngles),
    IXA_DUMP(Entries, leftAngles),
    IXA_DUMP(Entries, rightAngles),
    IXA_DUMP(Entries, warpMargins),
    IXA_DUMP(Entries, convergenceZoom),
    IXA_DUMP(Plain, backseamConvergence),
    IXA_DUMP(Plain, projection),
    IXA_DUMP(Plain, radialCameraConstellation),
    IXA_DUMP(Plain, radialStartAngle),
    IXA_DUMP(Plain, radialEndAngle),
    IXA_DUMP(Plain, seamAreaMasks),
    IXA_DUMP(Plain, maxLensFOV),
    IXA_DUMP(Plain, flowFOV),
    IXA_DUMP(Plain, flowAngularAccuracyLimit),
    IXA_DUMP(Plain, maxHorizontalCounterFlow),
    IXA_DUMP(Plain, maxVerticalCounterFlow),
    IXA_DUMP(Plain, flowBackground),
    IXA_DUMP(Plain, yaw),
    IXA_DUMP(Plain, pitch),
    IXA_DUMP(Plain, roll),
    IXA_DUMP(Plain, nww),
    IXA_DUMP(Plain, nwh),
    IXA_DUMP(Plain, nws),
    IXA_DUMP(Plain, nx),
    IXA_DUMP(Plain, ny),
    IXA_DUMP(Plain, dww),
    IXA_DUMP(Plain, dwh),
    IXA_DUMP(Plain, dws),
    IXA_DUMP(Plain, dx),
    IXA_DUMP(Plain, dy),
    IXA_DUMP(Equals, tau),
    IXA_DUMP(Equals, eta),
    IXA_DUMP(Equals, lambda),
    IXA_DUMP(Equals, darkSigmaThreshold),
    IXA_DUMP(Equals, darkSigmaMultiplier),
    IXA_DUMP(Equals, lensDiameter),
    IXA_DUMP(Equals, lensFOV),
    IXA_DUMP(Equals, compressCacheFiles),
    IXA_DUMP(Equals, inputWidth),
    IXA_DUMP(Equals, inputHeight),
};

#undef IXA_DUMP

void dump(const StitcherParameters& p, const DumpLine& line)
{
    if (line.line == Line::Heading) {
        qCDebug(lcStitcher) << line.name;
        return;
    }
    std::visit(
        [&](auto member) {
            using Member = decltype(member);
            // The lambda is compiled once for each type a Field can hold. A monostate is no member
            // pointer, so p.*member must not be compiled for it.
            if constexpr (std::is_same_v<Member, std::monostate>) {
                return;
            } else if (line.line == Line::Entries) {
                // Only float lists are written entry by entry; a field of another type would print
                // nothing on an Entries line. An empty list prints no line either.
                if constexpr (std::is_same_v<Member, QVector<float> P::*>) {
                    const QVector<float>& entries = p.*member;
                    for (int i = 0; i < entries.size(); ++i) {
                        // QDebug puts a QByteArray in quotes but writes a plain C string as it is,
                        // hence constData. It also adds a blank between items, which gives "
                        // seamAngles[ 0 ] =  90" for a first angle of 90.
                        qCDebug(lcStitcher)
                            << (QByteArray("     ") + line.name + "[").constData() << i << "] = " << entries[i];
                    }
                }
            } else {
                // The label is a named variable so that the pointer passed on below stays valid
                // while the line is written. For scale it is "   scale = ", and with Plain the
                // equals sign is left out.
                const QByteArray label = QByteArray(line.line == Line::Equals4 ? "    " : "   ") + line.name +
                                         (line.line == Line::Plain ? " " : " = ");
                qCDebug(lcStitcher) << label.constData() << p.*member;
            }
        },
        line.field);
}

} // namespace

StitcherParameters::StitcherParameters()
{
    // One pattern per camera, counted from 1: the first is "dpx/cam1_%7d.dpx". A single arg call
    // replaces only the lowest marker, %1, and leaves "%7d" in the text; a second arg call would
    // use up the %7.
    for (int i = 1; i <= inputImageCount; ++i) {
        startFrameFilenames.append(QStringLiteral("dpx/cam%1_%7d.dpx").arg(i));
    }
}

int32_t StitcherParameters::intValue(const QString& text, bool* ok)
{
    // The fixed base means that "0x10" is refused and "010" is ten, not eight. ok must not be
    // null, because it is read back on the next line.
    const int32_t value = text.toInt(ok, 10);
    return *ok ? value : 0;
}

float StitcherParameters::floatValue(const QString& text, bool* ok)
{
    // For a number too large for a float, toFloat returns infinity and sets ok to false; the
    // caller then gets 0 instead.
    const float value = text.toFloat(ok);
    return *ok ? value : 0.0f;
}

int64_t StitcherParameters::sizeValue(const QString& text, bool* ok)
{
    // Going through intValue limits the range to 32 bits: 2147483648 is refused although the
    // return type could hold it.
    return intValue(text, ok);
}

bool StitcherParameters::boolValue(const QString& text, bool* ok)
{
    // Text that is no number gives false as well, so only ok tells it from a written 0.
    return intValue(text, ok) != 0;
}

// ok is cleared first because an index outside the list never reaches the parser that would set
// it. The -1 that OptionReader::find returns for an absent option is such an index, so its result
// can be passed in directly. The float, size and bool forms below keep the same rule.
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

// Fails only when there is no such token; an empty one, or one that begins with "-", is a valid
// text.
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

// Keeps the derived sizes in step with the windows, so the four sizes should be changed through
// here and not one by one. Windows of 5 by 3 and 7 by 7 give nws 15, nx 2, ny 1, dws 49, dx 3 and
// dy 3. The halves are exact only for odd sizes, which readFlowWindows makes sure of before it
// calls.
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
    // Depends on the first window alone: for 5 by 3 it is 2 / 15, about 0.133. The area must not
    // be zero.
    tau = 2.0f / static_cast<float>(nws);
    eta = tau;
}

// Multiplies the stored values in place, so calls add up: a factor of 2 needs a later 0.5 to undo
// it. The threshold is not scaled.
void StitcherParameters::scaleBadPixelFilter(float factor)
{
    badPixelFilterSpread *= factor;
    badPixelFilterDefault *= factor;
    badPixelFilterMax *= factor;
}

// Applies each row of the table once, in table order and not in the order of the tokens. Fields
// whose option is absent keep their value unless a step without an option changes them, and tokens
// that no row looks for are ignored. An exception leaves the record partly filled.
void StitcherParameters::parse(const QStringList& tokens)
{
    // The reader refers to this record's own encodedpaths, which the first row may set while the
    // loop runs. A copy taken here would miss that, and the paths would stay encoded.
    const OptionReader read(tokens, encodedpaths);
    for (const Option& option : options) {
        read.apply(*this, option);
    }
}

// Brings the two angles of each seam pair to a distance of 4 to 12 and then rebuilds both eyes'
// lists from them. With smoothseams set, nothing changes, the eye lists included.
void StitcherParameters::adjustSeamAngles()
{
    if (smoothseams) {
        return;
    }
    const int n = seamAngles.size();
    // Steps from pair to pair; the last angle of an odd count has no partner and stays as it is.
    for (int i = 0; i < n - 1; i += 2) {
        // Distance and middle are worked out on whole numbers, with fractions cut off: 90.7 counts
        // as 90. A pair that is already 4 to 12 apart is not written back and keeps its fractions.
        const int a = static_cast<int>(seamAngles[i]);
        const int b = static_cast<int>(seamAngles[i + 1]);
        const int d = std::abs(a - b);
        const int m = (a + b) / 2;
        // Pairs that are too close are spread to a distance of 4 around their middle: 100 and 101
        // have the middle 100 and become 98 and 102.
        if (d < 4) {
            seamAngles[i] = static_cast<float>(m - 2);
            seamAngles[i + 1] = static_cast<float>(m + 2);
        } else if (d > 12) {
            // Pairs that are too wide are drawn in to a distance of 12: 80 and 100 have the middle
            // 90 and become 84 and 96.
            seamAngles[i] = static_cast<float>(m - 6);
            seamAngles[i + 1] = static_cast<float>(m + 6);
        }
    }
    // When the radial start and end lie a full turn or more apart, both eyes get the whole
    // adjusted list, without the shift by one pair used below.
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
    // The left eye takes the seam one pair further on than the right. Six angles fill entries 0 to
    // 3: the left from seams 2 to 5, the right from seams 0 to 3. Nothing wraps here, and with two
    // angles or fewer the loop does not run.
    for (int i = 0; i < n - 2; ++i) {
        leftAngles[i] = seamAngles[i + 2];
        rightAngles[i] = seamAngles[i];
    }
}

void StitcherParameters::print() const
{
    // The lines show only when debug output of the stitcher's category is on. A field added to the
    // record is not printed until it has a row in dumpLines.
    for (const DumpLine& line : dumpLines) {
        dump(*this, line);
    }
}
