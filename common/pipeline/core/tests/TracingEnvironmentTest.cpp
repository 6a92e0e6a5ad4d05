/*
 * Runs the probe program in a child process for each parameter row, under that row's own
 * environment, then checks its printed lines and the JSON trace it leaves. A fresh process is
 * needed because the trace sink is chosen once per process. The row's Destination decides the
 * rest: which file must exist, which must not, and whether the events are compared with
 * kExpectedEvents.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Nowhere covers both an unset variable and a set one for which no file can be opened; the case's
// set flag tells them apart.
enum class Destination
{
    Nowhere,
    DefaultFile,
    NamedFile,
};

struct EnvironmentCase
{
    const char* label;
    bool set;
    const char* value; // "{dir}" stands for the case's folder
    // When false, TMPDIR names a folder that is not made, so the default file cannot be opened.
    bool temporaryFolderExists;
    Destination destination;
};

// Found by googletest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const EnvironmentCase& c, std::ostream* os)
{
    *os << c.label;
}

class TracingEnvironment : public testing::TestWithParam<EnvironmentCase>
{
};

// The probe's script as (phase, name, id) with the id only for asynchronous events.
const char* const kExpectedEvents[][3] = {
    {"B", "probe \"outer\"", ""},
    {"B", "[Writer] Encoding:7", ""},
    {"E", "[Writer] Encoding:7", ""},
    {"b", "flow", "2"},
    {"e", "flow", "2"},
    {"b", "flow", "3"},
    {"e", "flow", "3"},
    {"i", "mark", ""},
    {"E", "probe \"outer\"", ""},
    {"B", "last", ""},
    {"E", "last", ""},
};

} // namespace

TEST_P(TracingEnvironment, ValueChoosesTheFileOnceAndTheFileIsValidJson)
{
    const EnvironmentCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString temporaryFolder = dir.filePath("tmp");
    if (c.temporaryFolderExists) {
        ASSERT_TRUE(QDir().mkpath(temporaryFolder));
    }
    const QString defaultFile = temporaryFolder + "/IxaTracing.json";
    // For a folder /t/x, "{dir}/missing/custom.json" becomes /t/x/missing/custom.json, whose
    // parent is not created; "1" and "" pass through unchanged.
    const QString value = QString::fromUtf8(c.value).replace("{dir}", dir.path());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A value inherited from the shell would otherwise turn the Unset case into a set one.
    environment.remove("TARNIK_TRACING");
    environment.insert("TMPDIR", temporaryFolder);
    if (c.set) {
        environment.insert("TARNIK_TRACING", value);
    }
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(TRACING_PROBE), QStringList());
    // Also false when the probe could not be started, not just after 30 seconds.
    ASSERT_TRUE(probe.waitForFinished(30000)) << "probe did not end";
    ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().constData();

    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    const bool recording = c.destination != Destination::Nowhere;
    // Follows the variable, not the outcome: DefaultFolderMissing expects enabled=1 together with
    // last=0.
    EXPECT_TRUE(output.contains(QStringLiteral("enabled=%1\n").arg(c.set ? 1 : 0))) << output.toStdString();
    // Ids start at 0 either way; a null trace gives 0 to every later range too.
    EXPECT_TRUE(output.contains(QStringLiteral("begin=0\n"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("sameRange=1\n"))) << "one asynchronous range table per process";
    // While recording, ids run on through the script: outer has 0, the flow ranges 2 and 3, and
    // last has 5.
    EXPECT_TRUE(output.contains(QStringLiteral("last=%1\n").arg(recording ? 5 : 0))) << output.toStdString();

    QString file;
    if (c.destination == Destination::DefaultFile) {
        file = defaultFile;
    } else if (c.destination == Destination::NamedFile) {
        file = value;
        EXPECT_FALSE(QFile::exists(defaultFile));
    }
    if (!recording) {
        if (c.set) {
            // The default file is tried where the temporary folder should be, and nowhere else.
            EXPECT_TRUE(output.startsWith(QStringLiteral("Tracing: saving to %1\n").arg(defaultFile)))
                << output.toStdString();
        }
        EXPECT_FALSE(QFile::exists(defaultFile));
        if (c.set) {
            // The value here is "1", a relative path, and the probe shares the test's working
            // directory, so a file of that name would mean the value was taken as a path.
            EXPECT_FALSE(QFile::exists(value));
        }
        return;
    }
    EXPECT_TRUE(output.startsWith(QStringLiteral("Tracing: saving to %1\n").arg(file))) << output.toStdString();

    QFile trace(file);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly)) << file.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trace.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(document.object().value("displayTimeUnit").toString(), QStringLiteral("ms"));
    const QJsonArray events = document.object().value("traceEvents").toArray();
    const int expected = int(sizeof kExpectedEvents / sizeof kExpectedEvents[0]);
    // 12 elements: the 11 scripted events and the empty object checked after the loop.
    ASSERT_EQ(events.size(), expected + 1);
    for (int i = 0; i < expected; ++i) {
        const QJsonObject event = events[i].toObject();
        EXPECT_EQ(event.value("ph").toString(), QString::fromUtf8(kExpectedEvents[i][0])) << i;
        EXPECT_EQ(event.value("name").toString(), QString::fromUtf8(kExpectedEvents[i][1])) << i;
        if (*kExpectedEvents[i][2]) {
            // toInt gives 0 for a missing or textual id, so 2 and 3 pass only as JSON numbers.
            EXPECT_EQ(event.value("id").toInt(), QByteArray(kExpectedEvents[i][2]).toInt()) << i;
        }
        EXPECT_EQ(event.value("tid").toInt(), 1) << i;
    }
    EXPECT_TRUE(events.last().toObject().isEmpty());
}

// The label becomes the test name's suffix, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Tracing, TracingEnvironment,
    testing::Values(EnvironmentCase{"Unset", false, "", true, Destination::Nowhere},
                    EnvironmentCase{"One", true, "1", true, Destination::DefaultFile},
                    EnvironmentCase{"WritablePath", true, "{dir}/custom.json", true, Destination::NamedFile},
                    EnvironmentCase{"UnwritablePath", true, "{dir}/missing/custom.json", true,
                                    Destination::DefaultFile},
                    EnvironmentCase{"Empty", true, "", true, Destination::DefaultFile},
                    EnvironmentCase{"DefaultFolderMissing", true, "1", false, Destination::Nowhere}),
    [](const testing::TestParamInfo<EnvironmentCase>& info) { return std::string(info.param.label); });
