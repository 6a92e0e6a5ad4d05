/*
 * Checks the JSON event file that Trace writes, the do-nothing NullTrace, and TracingLongRange,
 * which maps caller keys to open ranges. The fixture opens a trace in a temporary directory. Its
 * tests record events and then destroy the trace to read the file, either as raw text for exact
 * lines or as parsed events for single fields. Timestamps differ from run to run, so the text
 * comparisons replace them first.
 */
#include "Trace.h"
#include "NullTrace.h"
#include "TracingLongRange.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

class TraceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        testing::internal::CaptureStdout(); // the "saving to" line
        // The constructor prints the target path to stdout, so the capture has to be running
        // before this line.
        trace = std::make_unique<Trace>(path().toStdString());
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(trace->isOpen());
    }

    QString path() const { return dir.filePath("trace.json"); }

    // Closes the trace and returns the whole file.
    QByteArray closeAndRead()
    {
        // Destroying the trace writes the closing entry and completes the file, so this must
        // precede the read. The pointer is null afterwards, and a test can record nothing more.
        trace.reset();
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Closes the trace, parses it and returns its events without the closing empty entry.
    QJsonArray closeAndParse()
    {
        const QByteArray content = closeAndRead();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(content, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << content.constData();
        QJsonArray events = document.object().value("traceEvents").toArray();
        EXPECT_FALSE(events.isEmpty());
        if (!events.isEmpty()) {
            // Each event line ends with a comma, and the empty object after the last one keeps the
            // array valid JSON. It is removed so that sizes count real events only.
            EXPECT_TRUE(events.last().toObject().isEmpty());
            events.removeLast();
        }
        return events;
    }

    // Declared before the trace because members are destroyed in reverse order: the trace closes
    // its file before the directory is deleted.
    QTemporaryDir dir;
    std::unique_ptr<Trace> trace;
};

} // namespace

TEST_F(TraceTest, FileHoldsHeaderEventLinesAndClosingEntry)
{
    const int id = trace->begin("[Writer] Encoding:7", "Default");
    trace->end(id);
    QString content = QString::fromUtf8(closeAndRead());
    // Only the digits of the timestamp are masked; everything else is compared exactly, spacing
    // included.
    content.replace(QRegularExpression("\"ts\": \\d+"), "\"ts\": T");
    EXPECT_EQ(content.toStdString(),
              "\n"
              "{\n"
              "    \"displayTimeUnit\": \"ms\",\n"
              "    \"otherData\": {\n"
              "        \"version\": \"IXA Kestrova v1.0\"\n"
              "    },\n"
              "    \"traceEvents\": [\n"
              "{\"name\": \"[Writer] Encoding:7\", \"cat\": \"Default\", \"ph\": \"B\", \"pid\": "
              "12345, \"tid\": 1, \"ts\": T},\n"
              "{\"name\": \"[Writer] Encoding:7\", \"cat\": \"Default\", \"ph\": \"E\", \"pid\": "
              "12345, \"tid\": 1, \"ts\": T},\n"
              "{}\n"
              "]\n"
              "}");
}

TEST_F(TraceTest, AsyncAndInstantLinesCarryTheirOwnFields)
{
    const int id = trace->asyncBegin("flow", "Default");
    trace->instant("mark");
    trace->asyncEnd(id);
    QString content = QString::fromUtf8(closeAndRead());
    content.replace(QRegularExpression("\"ts\": \\d+"), "\"ts\": T");
    const QStringList lines = content.split('\n');
    // The file begins with an empty line and six header lines, indices 0 to 6, so the three events
    // are at 7, 8 and 9.
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(
        lines[7].toStdString(),
        "{\"name\": \"flow\", \"cat\": \"Default\", \"ph\": \"b\", \"pid\": 12345, \"tid\": 1, \"ts\": T, \"id\":0},");
    // An instant line has neither category nor id, unlike the async lines around it.
    EXPECT_EQ(lines[8].toStdString(), "{\"name\": \"mark\", \"ph\": \"i\", \"pid\": 12345, \"tid\": 1, \"ts\": T},");
    EXPECT_EQ(
        lines[9].toStdString(),
        "{\"name\": \"flow\", \"cat\": \"Default\", \"ph\": \"e\", \"pid\": 12345, \"tid\": 1, \"ts\": T, \"id\":0},");
}

TEST_F(TraceTest, BeginsAndInstantsShareOneIdCounter)
{
    EXPECT_EQ(trace->begin("a", "Default"), 0);
    // Uses up id 1 without returning it, so the next range gets 2.
    trace->instant("b");
    EXPECT_EQ(trace->asyncBegin("c", "Default"), 2);
    EXPECT_EQ(trace->begin("d", "Default"), 3);
}

TEST_F(TraceTest, ThreadsAreNumberedInTheOrderOfTheirFirstEvent)
{
    trace->instant("main");
    std::thread other([this] { trace->instant("other"); });
    // Joining here fixes the order of events, so the second thread is certain to be numbered
    // before "main again" is written.
    other.join();
    trace->instant("main again");
    const QJsonArray events = closeAndParse();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].toObject().value("tid").toInt(), 1);
    EXPECT_EQ(events[1].toObject().value("tid").toInt(), 2);
    EXPECT_EQ(events[2].toObject().value("tid").toInt(), 1);
}

TEST_F(TraceTest, EndingAnUnknownOrClosedRangeWritesNothingAndEitherEndClosesARange)
{
    const int id = trace->begin("range", "Default");
    // No range has this id, so nothing is written. Only the begin and the asyncEnd reach the file,
    // which gives the two events counted below.
    trace->end(99);
    trace->asyncEnd(id); // closed by the other kind: the phase is that of the call
    trace->end(id);
    const QJsonArray events = closeAndParse();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1].toObject().value("ph").toString(), QStringLiteral("e"));
    EXPECT_EQ(events[1].toObject().value("id").toInt(), id);
}

TEST_F(TraceTest, AnyNameKeepsTheFileValidJsonAndLongNamesAreWrittenWhole)
{
    // Holds backslashes, quotes, a newline and a tab, all of which must be escaped inside a JSON
    // string and come back unchanged after parsing.
    const std::string awkward = "C:\\clips\\\"take\" 1\n\ttab";
    const std::string longName(5000, 'x');
    // Writes events 0 and 1, so the long name is event 2 and the broken one event 3.
    trace->end(trace->begin(awkward, "cat\"egory"));
    trace->instant(longName);
    // The bytes ff and fe never occur in UTF-8. The check covers only the readable start of the
    // name and leaves open what takes their place.
    trace->instant(std::string("broken \xff\xfe utf-8"));
    const QJsonArray events = closeAndParse();
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[0].toObject().value("name").toString().toStdString(), awkward);
    EXPECT_EQ(events[0].toObject().value("cat").toString(), QStringLiteral("cat\"egory"));
    EXPECT_EQ(events[2].toObject().value("name").toString().toStdString(), longName);
    EXPECT_TRUE(events[3].toObject().value("name").toString().startsWith(QStringLiteral("broken ")));
}

TEST(Trace, UnwritablePathRecordsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The parent directory does not exist, so opening the file fails.
    const QString path = dir.filePath("missing/trace.json");
    testing::internal::CaptureStdout();
    {
        Trace trace(path.toStdString());
        EXPECT_FALSE(trace.isOpen());
        // Recording on a trace that failed to open must be harmless, so callers need not test
        // isOpen first.
        trace.end(trace.begin("a", "Default"));
        trace.instant("b");
    }
    // The path line is printed even though the file could not be opened, and nothing else may
    // follow it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Tracing: saving to " + path.toStdString() + "\n");
    EXPECT_FALSE(QFile::exists(path));
}

TEST(NullTrace, EveryRangeGetsIdZero)
{
    NullTrace trace;
    EXPECT_EQ(trace.begin("a", "Default"), 0);
    EXPECT_EQ(trace.asyncBegin("b", "Default"), 0);
    trace.end(0);
    trace.asyncEnd(0);
}

namespace {

// Records the ranges the long-range table opens and closes.
class RecordingRange : public TracingLongRange<long, long>
{
public:
    std::vector<std::string> calls;

protected:
    long beginRange(const char* name, long argument) override
    {
        calls.push_back(std::string("begin ") + name + " " + std::to_string(argument));
        // Ids start at 100 so that they cannot be confused with the small keys; "end 100" proves
        // that the range id is passed on, not the key.
        return nextId++;
    }
    void endRange(long id) override { calls.push_back("end " + std::to_string(id)); }

private:
    long nextId = 100;
};

} // namespace

TEST(TracingLongRange, BeginOnABusyKeyClosesItsOldRangeFirst)
{
    RecordingRange range;
    range.begin(1, "pair 1", 5);
    range.begin(2, "pair 2", 6);
    range.begin(1, "pair 1 again", 7);
    range.end(2);
    // Key 2 was released by the line above and key 3 was never begun, so neither of these calls
    // may reach endRange.
    range.end(2);
    range.end(3);
    // The three begins get ids 100, 101 and 102. Reusing key 1 ends 100 before 102 opens, end(2)
    // closes 101, and 102 is still open when the calls are compared.
    EXPECT_EQ(range.calls, (std::vector<std::string>{"begin pair 1 5", "begin pair 2 6", "end 100",
                                                     "begin pair 1 again 7", "end 101"}));
}
