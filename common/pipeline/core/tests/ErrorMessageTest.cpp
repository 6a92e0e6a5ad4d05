/*
 * Checks how error texts are built and logged, and how a failed folder creation or file write is
 * put into words. An ErrorMessage takes its arguments through chained arg calls, and warning then
 * both returns the text and sends it through Qt's message handler. The folder functions answer
 * with a string, where empty means success. Tests that count log lines put a CapturedMessages on
 * the stack before the call they watch, because the handler and its list are static and shared by
 * the whole process. The file system tests work inside a QTemporaryDir, except one that names an
 * absent path under the root.
 */
#include "ErrorMessage.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtGlobal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Captures what goes through Qt's message handler while a test runs.
struct CapturedMessages
{
    // Static because Qt takes a plain function pointer as handler, which carries no object. Two
    // captures alive at once would share this list, and the second would clear it.
    static inline QStringList warnings;
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        // Messages of other types are dropped here and are not passed on to the previous handler.
        if (type == QtWarningMsg) {
            warnings << message;
        }
    }
    CapturedMessages()
    {
        warnings.clear();
        previous = qInstallMessageHandler(&CapturedMessages::handler);
    }
    ~CapturedMessages() { qInstallMessageHandler(previous); }
    QtMessageHandler previous = nullptr;
};

} // namespace

TEST(ErrorMessage, ArgumentsFillTheLowestPlaceHolderInCallOrder)
{
    // The first call fills %1, the lowest number, giving "%2 then 7"; the second then finds %2 as
    // the lowest and gives "text then 7".
    ErrorMessage message(QStringLiteral("%2 then %1"));
    message.arg(7).arg("text");
    EXPECT_EQ(message.text, QStringLiteral("text then 7"));

    ErrorMessage flags(QStringLiteral("%1/%2/%3"));
    // A bool goes in as a digit, so the text passes through "1/%2/%3" and "1/0/%3" before it ends
    // as "1/0/q".
    flags.arg(true).arg(false).arg(QStringLiteral("q"));
    EXPECT_EQ(flags.text, QStringLiteral("1/0/q"));
}

TEST(ErrorMessage, WarningLogsOnceAndReturnsTheText)
{
    CapturedMessages captured;
    const QString result = ErrorMessage(QStringLiteral("clEnqueueReadBuffer failed: %1")).arg(-5).warning();
    EXPECT_EQ(result, QStringLiteral("clEnqueueReadBuffer failed: -5"));
    ASSERT_EQ(captured.warnings.size(), 1);
    // The log line has quotes around the text, as QDebug prints a QString, while the returned text
    // has none.
    EXPECT_EQ(captured.warnings.front(), QStringLiteral("\"clEnqueueReadBuffer failed: -5\""));
}

TEST(ErrorMessage, EmptyTextLogsQuotedEmptyStringAndReadsAsSuccess)
{
    CapturedMessages captured;
    EXPECT_TRUE(ErrorMessage().warning().isEmpty());
    ASSERT_EQ(captured.warnings.size(), 1);
    EXPECT_EQ(captured.warnings.front(), QStringLiteral("\"\""));
}

TEST(EnsureFolder, ExistingAndMissingFoldersSucceed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(ensureFolder(dir.filePath("out.png"), false).isEmpty());

    // Three levels, a, b and c, are missing here and one call has to make them all.
    const std::string nested = dir.filePath("a/b/c/out.png").toStdString();
    EXPECT_TRUE(ensureFolder(nested, false).isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b/c")).isDir());
}

TEST(EnsureFolder, PatternCreatesTheFolderOfTheNumberedFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray pattern = dir.filePath("shots/frame%06d.png").toUtf8();
    EXPECT_TRUE(ensureFolder(pattern.constData(), true).isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath("shots")).isDir());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("shots/frame%06d.png")));
}

TEST(EnsureFolder, PatternsFormatOnlyOneIntegerAndOtherwiseStopAtTheFirstPercent)
{
    struct Case
    {
        const char* pattern;
        const char* folder; // relative to the test folder
    };
    // The number put in is 0: "%%" gives "%" and "%ld" gives "0", hence "take%0", while "%4.3u"
    // pads "000" to four places, hence "x 000". The other patterns are cut at their first percent
    // sign, so "c/set%s/frame.png" becomes "c/set", whose folder is "c".
    const Case cases[] = {
        {"a/take%%%ld/frame.png", "a/take%0"},
        {"b/x%4.3u/f.png", "b/x 000"},
        {"c/set%s/frame.png", "c"},
        {"d/%n/frame.png", "d"},
        {"e/%*d/frame.png", "e"},
        {"f/%999999999d/frame.png", "f"},
        {"g/%d_%d/frame.png", "g"},
        {"h/cut%", "h"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        EXPECT_TRUE(ensureFolder(dir.filePath(c.pattern), true).isEmpty()) << c.pattern;
        EXPECT_TRUE(QFileInfo(dir.filePath(c.folder)).isDir()) << c.pattern;
        // One entry at the top shows that no second folder was made under the unformatted name.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1) << c.pattern;
    }
}

TEST(EnsureFolder, FailureIsDescribedAndLogged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file where a folder must go makes mkpath fail whatever the user's rights.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Installed after the preparation, so that only what ensureFolder logs is counted.
    CapturedMessages captured;
    const QString reason = ensureFolder(dir.filePath("blocker/sub/out.png"), false);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(captured.warnings.size(), 1);
}

TEST(DescribeWriteError, WritableFolderKeepsTheFallback)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("clips"));
    const QString fallback = QStringLiteral("fallback");
    // The percent sign is in the file name, so cutting there leaves "clips/take" and the folder is
    // still clips.
    EXPECT_EQ(describeWriteError(dir.filePath("clips/take%04d.dpx"), fallback), fallback);
}

TEST(DescribeWriteError, RemovedFolderSaysItDoesNotExistAnymore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString gone = dir.filePath("gone/deeper");
    const QString text = describeWriteError(gone + "/file.png", QStringLiteral("fallback"));
    // The volume of the nearest ancestor is healthy, so the folder's absence is the reason.
    EXPECT_EQ(text, QStringLiteral("%1 does not exist anymore. Was the disk or folder removed?").arg(gone));
}

TEST(DescribeWriteError, PercentInTheFolderCutsThePathThereAndAPlainPathIsUsedWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fallback = QStringLiteral("fallback");
    // Cut before "%", the folder is the test folder itself, which exists and is writable.
    EXPECT_EQ(describeWriteError(dir.filePath("missing%03d/frame.png"), fallback), fallback);
    EXPECT_EQ(
        describeWriteError(dir.filePath("missing/frame.png"), fallback),
        QStringLiteral("%1 does not exist anymore. Was the disk or folder removed?").arg(dir.filePath("missing")));
}

TEST(DescribeWriteError, FolderWithEveryAncestorMissingDoesNotExistAnymore)
{
    const QString folder = QStringLiteral("/ixa-no-such-volume-7f3a/clips");
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/ixa-no-such-volume-7f3a")));
    EXPECT_EQ(describeWriteError(folder + "/take.dpx", QStringLiteral("fallback")),
              QStringLiteral("%1 does not exist anymore. Was the disk or folder removed?").arg(folder));
}

TEST(DescribeWriteError, FolderWhoseParentRefusesFilesGivesTheSystemsReason)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root: folder permissions do not refuse a write";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("locked/clips"));
    QFile locked(dir.filePath("locked"));
    // Only locked loses its write right; clips was made before and keeps its own, so the refusal
    // comes from the parent.
    ASSERT_TRUE(locked.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString text = describeWriteError(dir.filePath("locked/clips/take.dpx"), QStringLiteral("fallback"));
    // Given back before the check, since QTemporaryDir cannot remove clips from a folder without
    // write right.
    locked.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Can't write to %1: ").arg(dir.filePath("locked/clips"))))
        << text.toStdString();
}
