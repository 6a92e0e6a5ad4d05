/*
 * Feeds command line token lists to StitcherParameters and checks the fields they leave behind, or
 * the code and message of the exception they raise. Two tables carry most option cases: one for
 * accepted lists, one for rejected lists. Both go through parseCode, which turns a thrown
 * exception into a return value and reads the message back from the captured log. The remaining
 * tests cover the metadata search, the parameter file, the seam adjustment, the filter scaling,
 * the dump and the token accessors.
 */
#include "StitcherParameters.h"
#include "MessageCapture.h"
#include "StitcherException.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Splits at single spaces, so a value holding a space cannot be written this way; tests that pass
// temporary paths build their list directly.
QStringList tokens(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Parses and returns the code of the stitcher error, 0 when none was raised, with the where
// text of the critical line.
int32_t parseCode(StitcherParameters& p, const QStringList& list, QString* where = nullptr)
{
    // Must exist before parse runs, since the message is logged before the exception arrives here.
    MessageCapture capture;
    try {
        p.parse(list);
    } catch (const StitcherException& e) {
        const QStringList critical = capture.lines(QtCriticalMsg);
        if (where != nullptr && !critical.isEmpty()) {
            const QString line = critical.last();
            // Skips the error name in parentheses, then takes what lies between the first two
            // quotes. From ( Unknown OpenCL error )  "-p has illegal argument" "" this leaves -p
            // has illegal argument.
            const int open = line.indexOf(") ");
            *where = line.mid(open + 2).section(QLatin1Char('"'), 1, 1);
        }
        return e.code;
    }
    // The where text is left untouched here, so a caller that expected an error compares against
    // its own initial value.
    return 0;
}

} // namespace

TEST(StitcherParameters, AnEmptyListKeepsTheDefaults)
{
    StitcherParameters p;
    // Never parsed, so it shows whether parsing an empty list changes the seams.
    const StitcherParameters defaults;
    p.parse({});
    EXPECT_EQ(p.panoramaOutputWidth, 3960u);
    EXPECT_EQ(p.panoramaOutputHeight, 1980u);
    EXPECT_EQ(p.maxgpus, 6);
    EXPECT_EQ(p.leftInputMargin, 300);
    EXPECT_EQ(p.seamAngles, defaults.seamAngles);
    EXPECT_EQ(p.leftAngles, (QVector<float>{-55, -30, 30, 55, 90, 115}));
    EXPECT_EQ(p.rightAngles, (QVector<float>{-115, -90, -55, -30, 30, 55}));
    EXPECT_TRUE(p.changeAreaBasedLogic);
    EXPECT_FALSE(p.upscaleFlows);
    EXPECT_EQ(p.metadataFile, QString());
    // Stops the test on a wrong size, because the lines below index the list up to 7.
    ASSERT_EQ(p.startFrameFilenames.size(), 8);
    EXPECT_EQ(p.startFrameFilenames[0], "dpx/cam1_%7d.dpx");
    EXPECT_EQ(p.startFrameFilenames[7], "dpx/cam8_%7d.dpx");
    // tau is 2 divided by the window's item count, as the -dn case below shows; 49 items match a 7
    // x 7 window.
    EXPECT_FLOAT_EQ(p.tau, 2.0f / 49.0f);
}

// Options whose value lands in a field, and the accepted forms of each reader kind.
TEST(StitcherParameters, AcceptedOptionsSetTheirFields)
{
    using Check = std::function<void(const StitcherParameters&)>;
    struct Case
    {
        const char* options;
        Check check;
    };
    // The one-line cases fix rules of the parser. A repeated option keeps its last value, a GPU
    // count below 1 becomes 1, and -inputwidth and -frametype give the same margin in either
    // order. Unknown options are skipped together with their values, and names are case-sensitive,
    // so -WIDTH changes nothing.
    const Case cases[] = {
        {"-width 4096 -width 2048", [](auto& p) { EXPECT_EQ(p.panoramaOutputWidth, 4096u); }},
        {"-maxgpus 0", [](auto& p) { EXPECT_EQ(p.maxgpus, 1); }},
        {"-maxgpus -3", [](auto& p) { EXPECT_EQ(p.maxgpus, 1); }},
        {"-upscaleflows 10",
         [](auto& p) {
             // 10 is the upper end of the accepted range; 0 and 11 are in the table of rejected
             // values. Giving the count also switches the feature on.
             EXPECT_EQ(p.upscaleFlowsBfIterations, 10);
             EXPECT_TRUE(p.upscaleFlows);
             EXPECT_FALSE(p.bfPyramidLevel);
         }},
        {"-bfpyramidlevel 1", [](auto& p) { EXPECT_TRUE(p.bfPyramidLevel); }},
        {"-backseamconvergence 1.05", [](auto& p) { EXPECT_FLOAT_EQ(p.backseamConvergence, 1.05f); }},
        {"-backseamconvergence 1.09", [](auto& p) { EXPECT_FLOAT_EQ(p.backseamConvergence, 1.09f); }},
        {"-inputwidth 3000 -frametype 3", [](auto& p) { EXPECT_EQ(p.leftInputMargin, 1450); }},
        {"-frametype 3 -inputwidth 3000", [](auto& p) { EXPECT_EQ(p.leftInputMargin, 1450); }},
        {"-frametype 4",
         [](auto& p) {
             EXPECT_EQ(p.rightInputMargin, 974);
             EXPECT_EQ(p.leftInputMargin, 300);
         }},
        {"-seamlocations -100 -80 80 100",
         [](auto& p) {
             // -100 and -80 begin with a dash as options do, yet they must be read as values.
             EXPECT_EQ(p.seamAngles, (QVector<float>{-100, -80, 80, 100}));
             EXPECT_EQ(p.rightAngles, (QVector<float>{-100, -80, 80, 100}));
             // The right list starts at the first pair of seams and the left list at the second,
             // wrapping round to the first pair.
             EXPECT_EQ(p.leftAngles, (QVector<float>{80, 100, -100, -80}));
         }},
        {"-seamlocations -debug",
         [](auto& p) {
             // With no number after it the option empties the three lists, and the following
             // -debug is still read as an option of its own.
             EXPECT_TRUE(p.seamAngles.isEmpty());
             EXPECT_TRUE(p.leftAngles.isEmpty());
             EXPECT_TRUE(p.rightAngles.isEmpty());
             EXPECT_TRUE(p.debug);
         }},
        {"-dn 5 3 9 9",
         [](auto& p) {
             // The first two numbers are one window and the last two the other: 5 * 3 = 15 and 9 *
             // 9 = 81. The half sizes are (5 - 1) / 2 = 2, (3 - 1) / 2 = 1 and (9 - 1) / 2 = 4,
             // and tau and eta follow the first window as 2 / 15.
             EXPECT_EQ(p.nws, 15);
             EXPECT_EQ(p.nx, 2);
             EXPECT_EQ(p.ny, 1);
             EXPECT_EQ(p.dws, 81);
             EXPECT_EQ(p.dx, 4);
             EXPECT_EQ(p.dy, 4);
             EXPECT_FLOAT_EQ(p.tau, 2.0f / 15.0f);
             EXPECT_FLOAT_EQ(p.eta, 2.0f / 15.0f);
         }},
        {"-convertimages 0",
         [](auto& p) {
             // The value governs cropping alone; naming the option is enough to turn saving on.
             // With no value, as in the next case, cropping is on.
             EXPECT_TRUE(p.saveConvertedImages);
             EXPECT_FALSE(p.cropConvertedImages);
         }},
        {"-convertimages -debug", [](auto& p) { EXPECT_TRUE(p.cropConvertedImages); }},
        {"-encodedpaths -inputdir 67%58%47 -metadata %67%58%47%",
         [](auto& p) {
             // Encoded paths are character codes joined by percent signs: 67, 58 and 47 are C, the
             // colon and the slash. Extra signs at both ends make no difference.
             EXPECT_EQ(p.inputPath, "C:/");
             EXPECT_EQ(p.metadataFile, "C:/");
         }},
        {"-outputdir out -cachedir cache/",
         [](auto& p) {
             // A missing closing slash is added and an existing one is not doubled.
             EXPECT_EQ(p.outputPath, "out/");
             EXPECT_EQ(p.cachedir, "cache/");
         }},
        {"-outputdir", [](auto& p) { EXPECT_EQ(p.outputPath, "./"); }},
        {"-unknown 1 2 3 -fancy", [](auto& p) { EXPECT_EQ(p.panoramaOutputWidth, 3960u); }},
        {"-WIDTH 100", [](auto& p) { EXPECT_EQ(p.panoramaOutputWidth, 3960u); }},
        {"-fp 1 2 3 4 -f1 6",
         [](auto& p) {
             EXPECT_FLOAT_EQ(p.minbfSigmaColor, 1);
             EXPECT_FLOAT_EQ(p.maxbfSigmaDistance, 4);
             EXPECT_FLOAT_EQ(p.lambda, 6);
             EXPECT_FLOAT_EQ(p.darkSigmaThreshold, 1);
             EXPECT_FLOAT_EQ(p.darkSigmaMultiplier, 2);
         }},
        {"-iterations 1 2 3 -bp 1 2 3 0.5",
         [](auto& p) {
             EXPECT_EQ(p.maxIterationsForWarp, 3);
             EXPECT_FLOAT_EQ(p.badPixelFilterThreshold, 0.5f);
         }},
        {"-firstframe 0042",
         [](auto& p) {
             // The text keeps its leading zeros while the number drops them.
             EXPECT_EQ(p.frameNumberString, "0042");
             EXPECT_EQ(p.frameNumberInt, 42);
         }},
        {"-extraflows",
         [](auto& p) {
             EXPECT_TRUE(p.extraFlows);
             EXPECT_EQ(p.allcams, 1);
         }},
        {"-topstrip 0.25 x 2",
         [](auto& p) {
             // The middle value is no number and reads as 0 instead of being rejected, unlike a
             // missing third value, which is an error.
             EXPECT_FLOAT_EQ(p.topStripBlendHigh, 0.25f);
             EXPECT_FLOAT_EQ(p.topStripBlendLow, 0.0f);
             EXPECT_EQ(p.topStitchOption, 2);
             EXPECT_EQ(p.allcams, 1);
         }},
        {"-depthimages", [](auto& p) { EXPECT_FALSE(p.changeAreaBasedLogic); }},
        {"-depthimages -changeareabasedlogic 1", [](auto& p) { EXPECT_TRUE(p.changeAreaBasedLogic); }},
        {"-changeareabasedlogic x", [](auto& p) { EXPECT_FALSE(p.changeAreaBasedLogic); }},
        {"-layeredpanorama -inputdepthimages", [](auto& p) { EXPECT_TRUE(p.readDepthImages); }},
        {"-inputfilepatterns a.dpx b.dpx -debug",
         [](auto& p) {
             // The given names replace the eight default patterns, and the list ends at the next
             // option.
             EXPECT_EQ(p.startFrameFilenames, (QStringList{"a.dpx", "b.dpx"}));
         }},
        {"-convergence 1 1 1 1 1 1 1 1.5", [](auto& p) { EXPECT_FLOAT_EQ(p.convergenceZoom[7], 1.5f); }},
        {"-smoothseams 0 -backseam 0 -fbg 2",
         [](auto& p) {
             // These switches take numbers: 0 is false, and 2 is as true as 1.
             EXPECT_FALSE(p.smoothseams);
             EXPECT_FALSE(p.backseam);
             EXPECT_TRUE(p.flowBackground);
         }},
        {"-inputimagecount 8 -inputradialimagecount 0", [](auto& p) { EXPECT_EQ(p.inputRadialImageCount, 0); }},
        {"-yaw -12.5 -pitch 3 -roll 1e1",
         [](auto& p) {
             EXPECT_FLOAT_EQ(p.yaw, -12.5f);
             EXPECT_FLOAT_EQ(p.roll, 10.0f);
         }},
    };
    for (const Case& c : cases) {
        // Adds the option text to a failure message, since the cases share the same check lines.
        SCOPED_TRACE(c.options);
        StitcherParameters p;
        ASSERT_EQ(parseCode(p, tokens(c.options)), 0);
        c.check(p);
    }
}

TEST(StitcherParameters, MaxGpusCorrectionIsLogged)
{
    StitcherParameters p;
    MessageCapture capture;
    p.parse(tokens("-maxgpus 0"));
    // Looks for one complete line in the list, so other debug output may surround it.
    EXPECT_TRUE(
        capture.lines(QtDebugMsg).contains("At least one GPU is required, overriding commandline switch -maxgpus"));
}

// Every rejection carries code 1 and names the option as written.
TEST(StitcherParameters, BadValuesAreRejectedWithTheirMessage)
{
    struct Case
    {
        const char* options;
        const char* where;
    };
    // The window sizes of -dn must be odd and positive, which rules out 6, 0 and -1. Fixed-length
    // lists fail when short: seven values for -convergence, two for -topstrip. Rules between
    // options look at the whole list: -inputdepthimages before -layeredpanorama passes the layered
    // check and fails on the sweep instead. Encoded paths reject a code that is no number, a zero,
    // and 70000, which does not fit a 16-bit QChar.
    const Case cases[] = {
        {"-maxgpus x", "-maxgpus has illegal argument"},
        {"-maxgpus", "-maxgpus has illegal argument"},
        {"-count 1.5", "-count has illegal argument"},
        {"-p", "-p has illegal argument"},
        {"-upscaleflows 11", "cmd line argument -upscaleflows must be in range (1 - 10)"},
        {"-upscaleflows 0", "cmd line argument -upscaleflows must be in range (1 - 10)"},
        {"-bfpyramidlevel x", "-bfpyramidlevel has illegal argument"},
        {"-backseamconvergence 1.2", "cmd line argument -backseamconvergence must be in range (1 - 1.09)"},
        {"-dn 5 3 9", "-dn has illegal or missing argument"},
        {"-bp 1 2 x 4", "-bp has illegal or missing argument"},
        {"-iterations 1 2", "-iterations has illegal or missing argument"},
        {"-firstframe x12", "-firstframe argument not valid!"},
        {"-frametype three", "-frametype has illegal argument"},
        {"-inputdepthimages", "Input depth images only supported with layered panorama (-layeredpanorama)"},
        {"-inputdepthimages -layeredpanorama -sweepdepth", "Sweeping is a mutually exclusive to depth input"},
        {"-yaw north", "-yaw has illegal argument"},
        // Sizes, factors and windows that no image or kernel could use.
        {"-width 0", "-width has illegal argument"},
        {"-height -1980", "-height has illegal argument"},
        {"-x 0", "-x has illegal argument"},
        {"-fs -0.5", "-fs has illegal argument"},
        {"-inputwidth 0", "-inputwidth has illegal argument"},
        {"-inputheight -2", "-inputheight has illegal argument"},
        {"-lensdiameter 0", "-lensdiameter has illegal argument"},
        {"-dn 6 7 7 7", "-dn has illegal or missing argument"},
        {"-dn 7 7 7 0", "-dn has illegal or missing argument"},
        {"-dn -1 7 7 7", "-dn has illegal or missing argument"},
        {"-inputimagecount 9", "cmd line argument -inputimagecount must be in range (0 - 8)"},
        {"-inputtopimagecount -1", "cmd line argument -inputtopimagecount must be in range (0 - 8)"},
        {"-inputbottomimagecount 12", "cmd line argument -inputbottomimagecount must be in range (0 - 8)"},
        {"-seamlocations -30 30", "-seamlocations has illegal or missing argument"},
        {"-convergence 1 1 1 1 1 1 1", "-convergence has illegal or missing argument"},
        {"-convergence", "-convergence has illegal or missing argument"},
        {"-topstrip 0.5 0.5", "-topstrip has illegal or missing argument"},
        {"-bottomstrip", "-bottomstrip has illegal or missing argument"},
        {"-autoseamkeyframe 0", "-autoseamkeyframe has illegal argument"},
        {"-encodedpaths -inputdir 67%x%47", "-inputdir has illegal argument"},
        {"-encodedpaths -outputdir 67%0%47", "-outputdir has illegal argument"},
        {"-encodedpaths -inputfilepatterns 97%70000", "-inputfilepatterns has illegal argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        StitcherParameters p;
        // Stays empty when nothing is thrown, so the text comparison fails along with the code.
        QString where;
        EXPECT_EQ(parseCode(p, tokens(c.options), &where), 1);
        EXPECT_EQ(where, QString::fromUtf8(c.where));
    }
}

TEST(StitcherParameters, FindsTheFirstMetadataFileBelowTheInputDirectory)
{
    QTemporaryDir dir;
    const QString input = dir.path() + "/input";
    StitcherParameters missing;
    QString where;
    QDir().mkpath(input);
    // The input directory exists but has no metadata directory below it. This error has code 3,
    // apart from the 1 of a bad option.
    EXPECT_EQ(parseCode(missing, {"-inputdir", input}, &where), 3);
    EXPECT_EQ(where, "could not find metadata");

    QDir().mkpath(input + "/metadata");
    StitcherParameters empty;
    // An existing but empty metadata directory is no error; the file name just stays empty.
    ASSERT_EQ(parseCode(empty, {"-inputdir", input}), 0);
    EXPECT_EQ(empty.inputPath, input + "/");
    EXPECT_EQ(empty.metadataFile, QString());

    // c.metadata is created first, yet B.metadata must be chosen, so the order of names decides
    // and not that of creation. a.METADATA and a.txt must be passed over.
    for (const char* name : {"c.metadata", "B.metadata", "a.METADATA", "a.txt"}) {
        QFile file(input + "/metadata/" + name);
        // Opening for writing creates the empty file, and the QFile destructor closes it at the
        // end of each pass.
        file.open(QIODevice::WriteOnly);
    }
    StitcherParameters found;
    ASSERT_EQ(parseCode(found, {"-inputdir", input}), 0);
    EXPECT_EQ(found.metadataFile, input + "/metadata/B.metadata");

    StitcherParameters given;
    // A metadata file named outright is taken as written, and the search that would fail in a
    // missing directory does not get in the way.
    ASSERT_EQ(parseCode(given, {"-inputdir", dir.path() + "/nowhere", "-metadata", "m.md"}), 0);
    EXPECT_EQ(given.metadataFile, "m.md");
}

TEST(StitcherParameters, AParameterFileOverridesTheSeamLocations)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Each row is a frame number, a second column and eight seam angles. Frame 15 lies halfway
    // between rows 10 and 20, so the first seam is halfway from 0 to 10, which is 5, and the last
    // halfway from 7 to 17, which is 12.
    file.write("10 x 0 1 2 3 4 5 6 7\n20 x 10 11 12 13 14 15 16 17\n");
    // Closing flushes the rows to disk before the parser opens the same path.
    file.close();
    StitcherParameters p;
    ASSERT_EQ(parseCode(p, {"-seamlocations", "1", "2", "3", "4", "-parameterfile", path, "-firstframe", "15"}), 0);
    ASSERT_EQ(p.parameterFile.size(), 2);
    EXPECT_EQ(p.seamAngles, (QVector<float>{5, 6, 7, 8, 9, 10, 11, 12}));
    // With four pairs of seams, the left list leaves out the first pair and the right list the
    // last.
    EXPECT_EQ(p.leftAngles, (QVector<float>{7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(p.rightAngles, (QVector<float>{5, 6, 7, 8, 9, 10}));

    StitcherParameters absent;
    // Without a path the option is ignored and the default seams remain.
    ASSERT_EQ(parseCode(absent, {"-parameterfile"}), 0);
    EXPECT_EQ(absent.seamAngles, StitcherParameters().seamAngles);
}

TEST(StitcherParameters, AdjustingSeamsNarrowsAndWidensPairs)
{
    struct Case
    {
        QVector<float> seams;
        float start;
        float end;
        QVector<float> adjusted;
        QVector<float> left;
        QVector<float> right;
    };
    // Over -90 to 90, left takes the seams from the second pair on and right those up to the last
    // pair but one. Over the full circle both lists become the adjusted seams, and their old
    // length of six is dropped.
    const Case cases[] = {
        // -31.7 truncates to -31: d = 1 < 4 widens to m +- 2 around m = -30; d = 20 > 12 narrows to
        // m +- 6; d = 8 stays.
        {{-31.7f, -30, 10, 30, 50, 58},
         -90,
         90,
         {-32, -28, 14, 26, 50, 58},
         {14, 26, 50, 58, 0, 0},
         {-32, -28, 14, 26, 0, 0}},
        {{-31.7f, -30, 10, 30}, -180, 180, {-32, -28, 14, 26}, {-32, -28, 14, 26}, {-32, -28, 14, 26}},
    };
    for (const Case& c : cases) {
        StitcherParameters p;
        // The adjustment is skipped while this flag is set, as the check after the loop shows.
        p.smoothseams = false;
        p.seamAngles = c.seams;
        // Filled with zeros so that slots the adjustment does not write can be told from those it
        // does.
        p.leftAngles = QVector<float>(6, 0.0f);
        p.rightAngles = QVector<float>(6, 0.0f);
        p.radialStartAngle = c.start;
        p.radialEndAngle = c.end;
        p.adjustSeamAngles();
        EXPECT_EQ(p.seamAngles, c.adjusted);
        EXPECT_EQ(p.leftAngles, c.left);
        EXPECT_EQ(p.rightAngles, c.right);
    }
    StitcherParameters smooth;
    smooth.seamAngles = {1, 2};
    // The flag keeps its default here. The pair is 1 apart and would be widened if the adjustment
    // ran, so unchanged values prove that it did not.
    smooth.adjustSeamAngles();
    EXPECT_EQ(smooth.seamAngles, (QVector<float>{1, 2}));
}

TEST(StitcherParameters, ScalingTheBadPixelFilterKeepsTheThreshold)
{
    StitcherParameters p;
    // The expected numbers start from the class defaults, so changing a default breaks this test
    // as well as changing the scaling.
    p.scaleBadPixelFilter(2.0f);
    EXPECT_FLOAT_EQ(p.badPixelFilterSpread, 8.0f);
    EXPECT_FLOAT_EQ(p.badPixelFilterDefault, 2.4576f);
    EXPECT_FLOAT_EQ(p.badPixelFilterMax, 64.0f);
    EXPECT_FLOAT_EQ(p.badPixelFilterThreshold, 0.3f);
}

TEST(StitcherParameters, TheDumpListsFieldsInItsOrder)
{
    StitcherParameters p;
    p.seamAngles = {-30, 30};
    MessageCapture capture;
    p.print();
    const QStringList lines = capture.lines(QtDebugMsg);
    // Guards the first and last calls below, which need a list that is not empty.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), " Parameter values:");
    EXPECT_EQ(lines[1], "   inputPath =  \"./\"");
    EXPECT_TRUE(lines.contains("    autoseamkeyframegap =  15"));
    EXPECT_TRUE(lines.contains("   backseam  true"));
    EXPECT_TRUE(lines.contains("     seamAngles[ 1 ] =  30"));
    // Counts the lines by substring, so the dump must follow the current list length of two and
    // not a fixed number of seams.
    EXPECT_EQ(lines.filter("seamAngles[").size(), 2);
    EXPECT_EQ(lines.last(), "   inputHeight =  2048");
}

TEST(StitcherParameters, TokenAccessorsReportWhatDoesNotParse)
{
    const QStringList list{"12", "1.5", "x"};
    bool ok = true;
    EXPECT_EQ(StitcherParameters::intValue(list, 0, &ok), 12);
    EXPECT_TRUE(ok);
    // 1.5 is a number but no integer, so the reader returns 0 and clears the flag instead of
    // truncating to 1.
    EXPECT_EQ(StitcherParameters::intValue(list, 1, &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_FLOAT_EQ(StitcherParameters::floatValue(list, 1, &ok), 1.5f);
    EXPECT_TRUE(ok);
    // An index past the end or below zero gives an empty or zero result and clears the flag; the
    // accessors check the index themselves.
    EXPECT_EQ(StitcherParameters::textValue(list, 3, &ok), QString());
    EXPECT_FALSE(ok);
    EXPECT_EQ(StitcherParameters::sizeValue(list, -1, &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(StitcherParameters::boolValue(list, 0, &ok));
    // The returned false could also be a proper value of 0; the flag is what tells the two apart.
    EXPECT_FALSE(StitcherParameters::boolValue(list, 2, &ok));
    EXPECT_FALSE(ok);
}
