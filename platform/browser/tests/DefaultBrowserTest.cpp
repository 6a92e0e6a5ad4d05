// The browser command's words for a URL, and a run of a recording browser from the store's command.
#include "DefaultBrowser.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Upper limit for the detached script to leave its record; the wait ends as soon as the file
// exists.
constexpr int kWaitMs = 10000;

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits.
struct CommandCase
{
    const char* name;
    const char* command;
    const char* url;
    QStringList expected;
};

class BrowserCommandLine : public ::testing::TestWithParam<CommandCase>
{
};

TEST_P(BrowserCommandLine, PutsTheUrlInAsOneArgument)
{
    const CommandCase& c = GetParam();
    EXPECT_EQ(DefaultBrowser::commandLine(QString::fromUtf8(c.command), QString::fromUtf8(c.url)), c.expected);
}

// The blank in the path would break the address into two arguments if it were put into the command
// before splitting.
const QString kGuide = QStringLiteral("file:///opt/Ixa Remote/Guide/index.html#remote");

// In the quoted case the split yields the program path and a bare %1, which then becomes the whole
// address. In the shell text case the command has no placeholder, so the address is appended, and
// the quotes and %1 inside it stay as they are. Blanks alone split into no words, so the url is
// not appended either.
INSTANTIATE_TEST_SUITE_P(
    Commands, BrowserCommandLine,
    ::testing::Values(
        CommandCase{"WithoutPlaceholder",
                    "/usr/bin/firefox",
                    "file:///g/index.html#oculus",
                    {QStringLiteral("/usr/bin/firefox"), QStringLiteral("file:///g/index.html#oculus")}},
        CommandCase{"Placeholder",
                    "browser --new-window %1 --private",
                    "file:///g/index.html#remote",
                    {QStringLiteral("browser"), QStringLiteral("--new-window"),
                     QStringLiteral("file:///g/index.html#remote"), QStringLiteral("--private")}},
        CommandCase{"OnlyTheFirstOfTwoPlaceholders",
                    "browser %1 %1",
                    "file:///g/a.html#x",
                    {QStringLiteral("browser"), QStringLiteral("file:///g/a.html#x"), QStringLiteral("%1")}},
        CommandCase{"PlaceholderInsideAnArgument",
                    "browser --url=%1",
                    "file:///g/a.html",
                    {QStringLiteral("browser"), QStringLiteral("--url=file:///g/a.html")}},
        CommandCase{"QuotedPlaceholderAndProgramWithBlanks",
                    "\"/opt/My Browser/run\" \"%1\"",
                    "file:///opt/Ixa Remote/Guide/index.html#remote",
                    {QStringLiteral("/opt/My Browser/run"), kGuide}},
        CommandCase{"UrlThatLooksLikeShellText",
                    "browser",
                    "file:///g/a.html#x; rm -rf ~ $(id) \"%1\"",
                    {QStringLiteral("browser"), QStringLiteral("file:///g/a.html#x; rm -rf ~ $(id) \"%1\"")}},
        CommandCase{"OnlyBlanks", "   ", "file:///g/a.html", {}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// A browser that writes each argument it got on a line of its own.
class RecordingBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // These names and the path decide which file a default-constructed QSettings opens. On
        // Linux this puts the store in the temporary folder, away from the user's settings, and it
        // has to happen before the first QSettings object is made.
        QCoreApplication::setOrganizationDomain(QStringLiteral("Ixa"));
        QCoreApplication::setApplicationName(QStringLiteral("Ixa-Remote-browser-test"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.filePath(QStringLiteral("config")));
        // The blank in the file name makes the quotes around the stored program necessary.
        script = folder.filePath(QStringLiteral("record browser.sh"));
        record = folder.filePath(QStringLiteral("arguments"));
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script writes under a temporary name and renames at the end, so once the record
        // exists it is complete and the polling reader cannot see half a list.
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\nmv \"$0.tmp\" \"" +
                   QFile::encodeName(record) + "\"\n");
        // Closing flushes the text, and Linux refuses to execute a file that is still open for
        // writing.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The test without a command relies on this key being absent at its start.
    void TearDown() override { QSettings().remove(QStringLiteral("guide/browserCommand")); }

    static QString quoted(const QString& path) { return QLatin1Char('"') + path + QLatin1Char('"'); }

    QStringList recorded()
    {
        // On a timeout the marker line takes the place of the arguments, so the failed comparison
        // tells that nothing ran.
        if (!QTest::qWaitFor([&] { return QFile::exists(record); }, kWaitMs))
            return {QStringLiteral("<the browser never ran>")};
        QFile file(record);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // Each argument ends in a newline, so "a\nb\n" splits into a, b and an empty entry, which
        // is dropped here.
        lines.removeLast();
        return lines;
    }

    QTemporaryDir folder;
    QString script;
    QString record;
};

TEST_F(RecordingBrowser, RunsTheStoredCommandWithTheUrlAsOneArgument)
{
    QSettings().setValue(QStringLiteral("guide/browserCommand"), quoted(script) + QStringLiteral(" --new-window"));
    EXPECT_EQ(DefaultBrowser::command(), quoted(script) + QStringLiteral(" --new-window"));
    ASSERT_TRUE(DefaultBrowser::open(kGuide));
    // The outer parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(recorded(), (QStringList{QStringLiteral("--new-window"), kGuide}));
}

TEST_F(RecordingBrowser, NoCommandOrAMissingProgramStartsNothing)
{
    EXPECT_TRUE(DefaultBrowser::command().isEmpty());
    EXPECT_FALSE(DefaultBrowser::open(kGuide));
    // Nothing creates this path in the temporary folder, so the command has a program word but the
    // start itself fails.
    QSettings().setValue(QStringLiteral("guide/browserCommand"), folder.filePath(QStringLiteral("no-such-browser")));
    EXPECT_FALSE(DefaultBrowser::open(kGuide));
    EXPECT_FALSE(QFile::exists(record));
}

} // namespace
