/*
 * Exercises the spectral CSV reader through its two entry points: readSpectralCsv takes a path or
 * file URL, parseSpectralCsv takes bytes already in memory. Small builders make the text, the file
 * fixture writes it to a temporary directory, and the tests compare the resulting columns and
 * headers. Passing a header vector makes the reader treat the leading lines as a header; without
 * it the same lines are read as data. Numeric columns turn fields into numbers, while text columns
 * keep them as they stand.
 */
#include "SpectralCsv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const marker = "<--END_OF_HEADER-->";

// Names a and b, 400 to 700 nm step 1, then 301 data lines: wavelength and a tenth of it.
QByteArray twoColumnFile(const QByteArray& fifthLine)
{
    // Names, first wavelengths, last wavelengths and steps take four lines; the fifth comes from
    // the caller so that a test can spoil the marker.
    QByteArray text = "a, b\n400,400\n700,700\n1,1\n" + fifthLine + "\n";
    for (int w = 400; w <= 700; ++w) {
        // Data rows end in a carriage return and line feed, the header lines in a line feed alone,
        // so one file covers both line ends.
        text += QByteArray::number(w) + "," + QByteArray::number(w / 10.0) + "\r\n";
    }
    return text;
}

// A spectrometer export: two named samples on line 2, 119 more header lines, then three rows.
QByteArray exportFile(const QByteArray& firstDataLabel)
{
    QByteArray text = "Date Saved,2020-01-01\nName,sample one,sample two\n";
    for (int line = 3; line <= 121; ++line) {
        text += "Meta" + QByteArray::number(line) + ",x,y\n";
    }
    text += firstDataLabel + ",0.25,0.5\n";
    text += "Spectral Data 381,0.75,1.0\n";
    text += "Spectral Data 382,1.25,1.5\n";
    return text;
}

class SpectralCsvFile : public testing::Test
{
protected:
    QString write(const QByteArray& text)
    {
        // The counter gives every call its own name (table1.csv, table2.csv), so a test may write
        // several files without overwriting one.
        const QString path = directory.filePath(QStringLiteral("table%1.csv").arg(++count));
        // The file object closes and flushes on return, before the caller hands the path to the
        // reader.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QTemporaryDir directory;
    int count = 0;
};

TEST_F(SpectralCsvFile, PlainHeaderGivesNamesAndGridAndTheDataFollows)
{
    const QString path = write(twoColumnFile(QByteArray(marker) + "," + marker));
    DoubleColumns columns;
    std::vector<SpectrumHeader> headers;
    ASSERT_TRUE(readSpectralCsv(path, columns, &headers));
    ASSERT_EQ(headers.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(headers[k].name, k == 0 ? "a" : "b");
        EXPECT_EQ(headers[k].firstWavelength, 400);
        EXPECT_EQ(headers[k].lastWavelength, 700);
        EXPECT_EQ(headers[k].step, 1);
    }
    ASSERT_EQ(columns.size(), 2u);
    ASSERT_EQ(columns[0].size(), 301u);
    ASSERT_EQ(columns[1].size(), 301u);
    EXPECT_EQ(columns[0][0], 400.0);
    EXPECT_EQ(columns[0][300], 700.0);
    // Row 150 is 400 + 150 = 550 nm, and a tenth of that is 55.
    EXPECT_DOUBLE_EQ(columns[1][150], 55.0);
}

TEST_F(SpectralCsvFile, WithoutHeaderTheHeaderLinesAreData)
{
    const QString path = write(twoColumnFile(QByteArray(marker) + "," + marker));
    FloatColumns columns;
    ASSERT_TRUE(readSpectralCsv(path, columns));
    ASSERT_EQ(columns.size(), 2u);
    // Five header lines plus 301 data lines make 306 rows.
    ASSERT_EQ(columns[0].size(), 306u);
    const std::vector<float> firstFive(columns[1].begin(), columns[1].begin() + 5);
    // The second fields of the header lines are b, 400, 700, 1 and the marker; the two that are
    // not numbers become 0.
    EXPECT_EQ(firstFive, (std::vector<float>{0, 400, 700, 1, 0}));
    EXPECT_FLOAT_EQ(columns[1][305], 70.0f);
}

TEST_F(SpectralCsvFile, MarkerMissingFromOneFieldFailsKeepingWhatWasRead)
{
    // The marker stands in the first field alone, but the second column needs it too. The four
    // lines before it are already parsed by then, so both headers survive the failure.
    const QString path = write(twoColumnFile(QByteArray(marker) + ",end"));
    DoubleColumns columns;
    std::vector<SpectrumHeader> headers;
    EXPECT_FALSE(readSpectralCsv(path, columns, &headers));
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[1].name, "b");
}

TEST_F(SpectralCsvFile, FileUrlIsReadFromItsLocalPath)
{
    const QString path = write("1,2\n3,4\n");
    DoubleColumns columns;
    // The blanks around the URL must be dropped before the scheme is recognised.
    ASSERT_TRUE(readSpectralCsv("  file://" + QDir(path).absolutePath() + " ", columns));
    EXPECT_EQ(columns, (DoubleColumns{{1, 3}, {2, 4}}));
}

TEST_F(SpectralCsvFile, MissingFileAndEmptyFileFail)
{
    DoubleColumns columns;
    EXPECT_FALSE(readSpectralCsv(directory.filePath("absent.csv"), columns));
    EXPECT_FALSE(readSpectralCsv(write(""), columns));
    EXPECT_TRUE(columns.empty());
}

TEST_F(SpectralCsvFile, ExportLayoutTakesNamesFromLineTwoAndValuesFromLine122)
{
    DoubleColumns columns;
    std::vector<SpectrumHeader> headers;
    ASSERT_TRUE(readSpectralCsv(write(exportFile("Spectral Data 380")), columns, &headers));
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers[0].name, "sample one");
    EXPECT_EQ(headers[1].name, "sample two");
    // The range is reported as 380 to 780 nm although the file has three rows, so a header does
    // not tell how many values were read.
    EXPECT_EQ(headers[1].firstWavelength, 380);
    EXPECT_EQ(headers[1].lastWavelength, 780);
    EXPECT_EQ(headers[1].step, 1);
    EXPECT_EQ(columns, (DoubleColumns{{0.25, 0.75, 1.25}, {0.5, 1.0, 1.5}}));
}

TEST_F(SpectralCsvFile, ExportLineWithoutSpectralDataLabelFails)
{
    DoubleColumns columns;
    std::vector<SpectrumHeader> headers;
    EXPECT_FALSE(readSpectralCsv(write(exportFile("Wavelength 380")), columns, &headers));
    DoubleColumns bare;
    // The same file that reads well with a header vector fails without one.
    EXPECT_FALSE(readSpectralCsv(write(exportFile("Spectral Data 380")), bare));
}

TEST_F(SpectralCsvFile, TextColumnsOfAFileKeepTheirFields)
{
    TextColumns columns;
    ASSERT_TRUE(readSpectralCsv(write("m01.csv, 26,13\nm02.csv,2025,1751\n"), columns));
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0], (std::vector<std::string>{"m01.csv", "m02.csv"}));
    EXPECT_EQ(columns[1], (std::vector<std::string>{" 26", "2025"}));
    // Fields are not trimmed: the blank before 26 stays, and the last column keeps its line feed.
    // Code that uses these fields has to cope with both.
    EXPECT_EQ(columns[2], (std::vector<std::string>{"13\n", "1751\n"}));
}

struct MemoryCase
{
    // It becomes part of the test's name, so it must be unique and hold just letters, digits or
    // underscores.
    const char* name;
    QByteArray text;
    DoubleColumns expected;
};

class SpectralCsvMemory : public testing::TestWithParam<MemoryCase>
{
};

TEST_P(SpectralCsvMemory, ReadsCompleteLinesIntoColumns)
{
    DoubleColumns columns;
    parseSpectralCsv(GetParam().text, columns);
    EXPECT_EQ(columns, GetParam().expected);
    FloatColumns floats;
    parseSpectralCsv(GetParam().text, floats);
    ASSERT_EQ(floats.size(), GetParam().expected.size());
    for (size_t k = 0; k < floats.size(); ++k) {
        // Widening float to double is exact, so this equality holds as long as the expected values
        // fit a float exactly, as 1.5 and 300 do. A case with 0.1 would fail here.
        EXPECT_EQ(std::vector<double>(floats[k].begin(), floats[k].end()), GetParam().expected[k]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SpectralCsvMemory,
    testing::Values(MemoryCase{"LastLineWithoutLineFeedIsNotRead", "1,2\n3,4", {{1}, {2}}},
                    MemoryCase{"CarriageReturnsAndBlanksAreIgnored", " 1.5 ,-2\r\n3e2,4\r\n", {{1.5, 300}, {-2, 4}}},
                    MemoryCase{"NonNumbersBecomeZero", "x,2\n3,nope\n", {{0, 3}, {2, 0}}},
                    MemoryCase{"LineFeedAtALineStartBelongsToThatLine", "1\n\n2\n", {{1, 2}}},
                    MemoryCase{"ShortLinesLeaveLaterColumnsShort", "1,2,3\n4\n", {{1, 4}, {2}, {3}}},
                    MemoryCase{"NothingBeforeTheFirstLineFeed", "", {}}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

TEST(SpectralCsvMemoryText, KeepsTheLineEndOfTheLastField)
{
    TextColumns columns;
    parseSpectralCsv("a,b\r\nc,d\r\n", columns);
    EXPECT_EQ(columns, (TextColumns{{"a", "c"}, {"b\r\n", "d\r\n"}}));
}

TEST(SpectralCsvMemoryText, AppendsToWhatTheColumnsHold)
{
    // The 9 stands for earlier content: the data value 8 goes behind it, while the five header
    // lines add nothing to the column.
    DoubleColumns columns{{9}};
    std::vector<SpectrumHeader> headers;
    parseSpectralCsv("n\n5\n6\n7\n" + QByteArray(marker) + "\n8\n", columns, &headers);
    EXPECT_EQ(columns, (DoubleColumns{{9, 8}}));
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].name, "n");
    EXPECT_EQ(headers[0].step, 7);
}

} // namespace
