// Usage-log items in their folder, and the usage logger against the loopback store: counters in the usage
// store, the summary once per start, the waiting items after it, one at a time.
#include "AwsAppLogger.h"
#include "AwsLogHandler.h"
#include "AwsSimpleLogItem.h"
#include "CloudTestSupport.h"
#include "SorvantaLogger.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QSysInfo>
#include <QXmlStreamReader>

namespace {

// ---- items and their folder ----

class LogHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The handlers below get dir.path() and "stats" as two arguments; this is the same folder as
    // one path, for looking at the files behind the handler's back.
    QString folder() const { return dir.path() + QStringLiteral("/stats"); }
    // Makes the folder if it is missing, so a test can lay out files before it builds a handler. A
    // failing ASSERT leaves just this helper: the test is marked failed, but its body runs on.
    void putFile(const QString& name, const QByteArray& bytes = "x")
    {
        QDir().mkpath(folder());
        QFile file(folder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Keeps the order of logItems(), so comparing the result with a list checks the order as well
    // as the names.
    static QStringList names(const AwsLogHandler& handler)
    {
        QStringList result;
        for (const AwsSimpleLogItem* item : handler.logItems())
            result.append(item->fileName());
        return result;
    }
    // A file that cannot be opened gives "<missing>" rather than empty bytes, which keeps it apart
    // from a file that exists but is empty.
    QByteArray fileBytes(const QString& name) const
    {
        QFile file(folder() + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Made anew with the fixture for every test and deleted with its contents afterwards, so no
    // item file carries over.
    QTemporaryDir dir;
};

struct NameCase
{
    const char* given;
    const char* stored; // nullptr: refused
};

class ItemNameTest : public LogHandlerTest, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(ItemNameTest, StoresThePlainNameWithTheSuffixAndRefusesOneThatLeavesTheFolder)
{
    const NameCase c = GetParam();
    AwsLogHandler handler(dir.path(), QStringLiteral("stats"));
    // The spy and the log capture have to exist before createLogItem(), or they would miss what it
    // emits and logs.
    QSignalSpy created(&handler, &AwsLogHandler::logFileCreated);
    CapturedLog log;
    const bool written = handler.createLogItem("payload", QString::fromUtf8(c.given));
    if (!c.stored) {
        EXPECT_FALSE(written);
        EXPECT_TRUE(created.isEmpty());
        EXPECT_TRUE(handler.logItems().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("Log item name refused")));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
        // Seen from the stats folder, "../x" with its suffix is x.ixalog right under dir, where
        // the file would land if the name were taken as a path.
        EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/x.ixalog")));
        return;
    }
    ASSERT_TRUE(written);
    ASSERT_EQ(created.size(), 1);
    // The signal carries the stored name, suffix included, and not the name the caller gave.
    EXPECT_EQ(created.at(0).at(0).toString(), QString::fromUtf8(c.stored));
    EXPECT_EQ(names(handler), QStringList{QString::fromUtf8(c.stored)});
    EXPECT_EQ(fileBytes(QString::fromUtf8(c.stored)), QByteArray("payload"));
}

// "stats" gains the suffix and "stats.ixalog" is not given a second one. The suffix is compared
// with case, so "stats.IXALOG" counts as having none and becomes "stats.IXALOG.ixalog". Both names
// with a slash are refused.
INSTANTIATE_TEST_SUITE_P(Names, ItemNameTest,
                         ::testing::Values(NameCase{"stats", "stats.ixalog"}, NameCase{"stats.ixalog", "stats.ixalog"},
                                           NameCase{"stats.IXALOG", "stats.IXALOG.ixalog"}, NameCase{"../x", nullptr},
                                           NameCase{"a/b", nullptr}));

TEST_F(LogHandlerTest, AnEmptyNameBecomesTheUtcTimeWithoutColons)
{
    AwsLogHandler handler(dir.path(), QStringLiteral("stats"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_TRUE(handler.createLogItem("payload"));
    ASSERT_EQ(handler.logItems().size(), 1);
    const QString name = handler.logItems().first()->fileName();
    // Matches the whole name, with a time part such as T093015Z: six digits in a row, since the
    // colons are gone.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\\A(\\d{4}-\\d\\d-\\d\\dT\\d{6}Z)\\.ixalog\\z")).match(name);
    ASSERT_TRUE(m.hasMatch()) << name.toStdString();
    QDateTime when = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-ddTHHmmssZ"));
    // The parse yields local time. setTimeSpec() keeps the clock digits and relabels them as UTC;
    // without it the comparisons below would be off by the machine's zone offset.
    when.setTimeSpec(Qt::UTC);
    // The name holds whole seconds, so the lower bound loses its milliseconds too. If the test
    // starts at 05.700, before is 04.700 and the bound becomes 04.000.
    EXPECT_GE(when, before.addMSecs(-before.time().msec()));
    EXPECT_LE(when, QDateTime::currentDateTimeUtc());
}

TEST_F(LogHandlerTest, ListsOnlyItemFilesInNameOrderIgnoringCaseThenLaterOnesInArrivalOrder)
{
    // These files are there before the handler is built, so they test its first listing. Left out
    // of it are another suffix, the suffix in capitals, a directory with a fitting name, and a
    // symbolic link to a real item.
    putFile(QStringLiteral("b.ixalog"));
    putFile(QStringLiteral("A.ixalog"));
    putFile(QStringLiteral("c.txt"));
    putFile(QStringLiteral("D.IXALOG"));
    QDir().mkpath(folder() + QStringLiteral("/sub.ixalog"));
    ASSERT_TRUE(QFile::link(folder() + QStringLiteral("/b.ixalog"), folder() + QStringLiteral("/link.ixalog")));
    AwsLogHandler handler(dir.path(), QStringLiteral("stats"));
    EXPECT_EQ(names(handler), QStringList({QStringLiteral("A.ixalog"), QStringLiteral("b.ixalog")}));

    QSignalSpy sizes(&handler, &AwsLogHandler::cacheSizeChanged);
    // '0' sorts before 'A', so finding this item at the end shows that a later arrival is appended
    // and not sorted in.
    ASSERT_TRUE(handler.createLogItem("new", QStringLiteral("0-first-by-name")));
    EXPECT_EQ(names(handler), QStringList({QStringLiteral("A.ixalog"), QStringLiteral("b.ixalog"),
                                           QStringLiteral("0-first-by-name.ixalog")}));
    // One creation gives one signal, and its argument is the new number of items: the two listed
    // at first plus this one.
    ASSERT_EQ(sizes.size(), 1);
    EXPECT_EQ(sizes.at(0).at(0).toInt(), 3);
}

TEST_F(LogHandlerTest, RemovesByExactNameAndKeepsAnItemWhoseFileVanishedBehindIt)
{
    putFile(QStringLiteral("a.ixalog"));
    putFile(QStringLiteral("b.ixalog"));
    AwsLogHandler handler(dir.path(), QStringLiteral("stats"));
    QSignalSpy removed(&handler, &AwsLogHandler::logFileRemoved);

    // Removal wants the stored name exactly: without the suffix or in another case nothing
    // matches, no signal is sent and the file stays.
    EXPECT_FALSE(handler.removeLogItem(QStringLiteral("a")));
    EXPECT_FALSE(handler.removeLogItem(QStringLiteral("A.ixalog")));
    EXPECT_TRUE(removed.isEmpty());

    // Deleted directly on disk, so the handler still lists an item that has no file.
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("/a.ixalog")));
    ASSERT_TRUE(handler.createLogItem("c", QStringLiteral("c"))); // a refresh: it never drops
    EXPECT_EQ(names(handler),
              QStringList({QStringLiteral("a.ixalog"), QStringLiteral("b.ixalog"), QStringLiteral("c.ixalog")}));
    // There is no file left to delete, so the call fails and the item stays in the list, which
    // still counts three. Reading such an item gives empty bytes.
    EXPECT_FALSE(handler.removeLogItem(QStringLiteral("a.ixalog")));
    EXPECT_EQ(handler.logItems().size(), 3);
    EXPECT_TRUE(handler.readLogItem(handler.logItems().first()).isEmpty());

    // The ordinary case for contrast: file and item both go, and the signal names the removed file
    // once.
    EXPECT_TRUE(handler.removeLogItem(QStringLiteral("b.ixalog")));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(0).toString(), QStringLiteral("b.ixalog"));
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/b.ixalog")));
    EXPECT_EQ(names(handler), QStringList({QStringLiteral("a.ixalog"), QStringLiteral("c.ixalog")}));
}

TEST_F(LogHandlerTest, EmptyDataMakesNoItem)
{
    AwsLogHandler handler(dir.path(), QStringLiteral("stats"));
    QSignalSpy created(&handler, &AwsLogHandler::logFileCreated);
    QSignalSpy sizes(&handler, &AwsLogHandler::cacheSizeChanged);
    // Empty data is refused before anything becomes visible: no file, no item and neither of the
    // two signals.
    EXPECT_FALSE(handler.createLogItem(QByteArray(), QStringLiteral("empty")));
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/empty.ixalog")));
    EXPECT_TRUE(created.isEmpty());
    EXPECT_TRUE(sizes.isEmpty());
    EXPECT_TRUE(handler.logItems().isEmpty());
}

TEST_F(LogHandlerTest, AShorterRewriteLeavesExactlyTheNewBytes)
{
    AwsLogHandler handler(dir.path(), QStringLiteral("stats"));
    ASSERT_TRUE(handler.createLogItem("a much longer first version", QStringLiteral("s")));
    // Three bytes over a longer text: if the file were not truncated, "newuch longer first
    // version" would remain.
    ASSERT_TRUE(handler.createLogItem("new", QStringLiteral("s")));
    EXPECT_EQ(fileBytes(QStringLiteral("s.ixalog")), QByteArray("new"));
    // Writing the same name twice replaces the item's content and does not list it a second time.
    ASSERT_EQ(handler.logItems().size(), 1);
    EXPECT_EQ(handler.readLogItem(handler.logItems().first()), QByteArray("new"));
}

// ---- the usage logger ----

const QString kUuid = QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000002A}");

// Adds to CloudTest a cleared usage store and helpers for what the logger reads and writes: its
// settings, the folder of waiting items and the requests that reached the loopback store. Building
// a logger counts a start and begins sending, so a test lays out settings, items and answers
// first.
class UsageLoggerTest : public CloudTest
{
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        // Settings outlive the object that wrote them, so without this the uuid and counters of
        // one test would turn up in the next. sync() writes the clearing out at once.
        QSettings store = usageStore();
        store.clear();
        store.sync();
    }
    static QSettings usageStore()
    {
        // QSettings cannot be copied; returning the temporary directly works because it is built
        // in the caller's place. Two calls give two objects on the same store.
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationDomain(),
                         QStringLiteral("Ixa-Remote_log"));
    }
    // Takes the key below "app_log/", so a grouped counter is asked for as
    // "app_data/connectedTimes".
    static QVariant stored(const QString& key) { return usageStore().value(QStringLiteral("app_log/") + key); }
    // Fixes the uuid that becomes part of the object paths. Call it before building a logger,
    // which otherwise makes a uuid of its own that itemPath() does not know.
    static void presetUuid()
    {
        QSettings store = usageStore();
        store.setValue(QStringLiteral("app_log/uuid"), kUuid);
        store.sync();
    }
    static QString logsFolder()
    {
        return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/logs");
    }
    static void putItem(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(logsFolder());
        QFile file(logsFolder() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Holds for tests that called presetUuid(). There is no leading slash, as setAnswer() and
    // object() are given it; a request's path has one, so comparisons with it add the '/'.
    static QString itemPath(const QString& name)
    {
        return QStringLiteral("Ixa-Remote/2.0.0/") + kUuid + QStringLiteral("/logs/") + name;
    }
    static QList<StoreRequest> puts() { return CloudTestSupport::putsTo("usage"); }
    // Returns as soon as at least count requests are there, so surplus ones do not fail here;
    // expectNoMorePuts() checks the exact number.
    static bool waitForPuts(int count)
    {
        return QTest::qWaitFor([&] { return puts().size() >= count; }, kWaitMs);
    }
    // Nothing more is asked for: a few turns of the loop with the store's answers in between.
    static void expectNoMorePuts(int count)
    {
        // Waits the full time even if all is well, since the absence of a further request can only
        // be seen by letting time pass.
        QTest::qWait(300);
        EXPECT_EQ(puts().size(), count);
    }
};

TEST_F(UsageLoggerTest, FirstStartMakesTheUuidCountsTheStartAndSendsBothInTheSummary)
{
    {
        AwsAppLogger logger;
        ASSERT_TRUE(waitForPuts(1));
    }
    const QString uuid = stored(QStringLiteral("uuid")).toString();
    // Braces and upper-case hex digits in groups of 8, 4, 4, 4 and 12, with nothing before or
    // after.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}\\z"))
                    .match(uuid)
                    .hasMatch())
        << uuid.toStdString();
    EXPECT_EQ(stored(QStringLiteral("applicationStartTimes")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("app_name")).toString(), QStringLiteral("Ixa-Remote"));
    const StoreRequest summary = puts().first();
    const QString path = QString::fromUtf8(summary.path);
    const QString prefix = QStringLiteral("/Ixa-Remote/2.0.0/") + uuid + QLatin1Char('/');
    ASSERT_TRUE(path.startsWith(prefix)) << path.toStdString();
    // What follows the uuid in the path is the time of the summary; it has to parse as an ISO time
    // and, by the next check, end in the UTC mark.
    EXPECT_TRUE(QDateTime::fromString(path.mid(prefix.size()), Qt::ISODate).isValid()) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QLatin1Char('Z')));
    EXPECT_TRUE(summary.body.contains("<uuid>" + uuid.toUtf8() + "</uuid>")) << summary.body.toStdString();
    EXPECT_TRUE(summary.body.contains("<applicationStartTimes>1</applicationStartTimes>"));

    // A second start on the same store keeps the uuid and raises the count from 1 to 2. Both are
    // read with no turn of the event loop in between, so they are written while the logger is
    // being built.
    AwsAppLogger second;
    EXPECT_EQ(stored(QStringLiteral("uuid")).toString(), uuid);
    EXPECT_EQ(stored(QStringLiteral("applicationStartTimes")).toInt(), 2);
}

TEST_F(UsageLoggerTest, TheSummaryIsTheStoreAsIndentedXmlWithTheCountersInTheirGroup)
{
    presetUuid();
    AwsAppLogger logger;
    ASSERT_TRUE(waitForPuts(1));
    // The call returns the new total. The two keys go to different places: connectedTimes into the
    // app_data group, runningTime beside the other top-level entries.
    EXPECT_EQ(logger.appendLogData(QStringLiteral("connectedTimes"), 3), 3);
    EXPECT_EQ(logger.appendLogData(QStringLiteral("runningTime"), qlonglong(75)), 75);
    // The plain entries come first in alphabetical order and the group after them, although
    // "app_data" would sort ahead of "app_name". The system's name is escaped because it may hold
    // characters that XML reserves.
    const QByteArray expected = "<application-data version=\"1\">\n"
                                "    <app_name>Ixa-Remote</app_name>\n"
                                "    <app_version>2.0.0</app_version>\n"
                                "    <applicationStartTimes>1</applicationStartTimes>\n"
                                "    <cpu>" +
                                QSysInfo::currentCpuArchitecture().toUtf8() +
                                "</cpu>\n"
                                "    <runningTime>75</runningTime>\n"
                                "    <system>" +
                                QSysInfo::prettyProductName().toHtmlEscaped().toUtf8() +
                                "</system>\n"
                                "    <uuid>" +
                                kUuid.toUtf8() +
                                "</uuid>\n"
                                "    <app_data>\n"
                                "        <connectedTimes>3</connectedTimes>\n"
                                "    </app_data>\n"
                                "</application-data>";
    EXPECT_EQ(logger.usageSummary(), expected);
    // The start's own summary held the store as it was then.
    EXPECT_FALSE(puts().first().body.contains("runningTime"));
    EXPECT_TRUE(puts().first().body.startsWith("<application-data version=\"1\">\n    <app_name>"))
        << puts().first().body.toStdString();
}

// Stores whose file was damaged or edited: what XML cannot carry stays out of the summary, which stays XML,
// and the rest of the store is sent as ever.
struct DamagedStoreCase
{
    // Becomes the last part of the test's name through the lambda at the end of the list, so it
    // has to be unique and made of letters and digits.
    const char* name;
    QString key; // below "app_log/"
    QString value;
    QByteArray kept; // the element the summary holds for it; empty when the key is left out
};

// What Qt's reader finds wrong with a summary; empty when it is well-formed.
std::string xmlError(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    // atEnd() also turns true once the reader meets an error, so the loop ends on malformed input
    // too.
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString().toStdString() : std::string();
}

class DamagedStoreTest : public UsageLoggerTest, public ::testing::WithParamInterface<DamagedStoreCase>
{
};

TEST_P(DamagedStoreTest, SummaryStaysWellFormedXml)
{
    const DamagedStoreCase& c = GetParam();
    presetUuid();
    {
        // The damage has to be in the store before the logger is built. connectedTimes is the
        // healthy neighbour that must still be sent.
        QSettings store = usageStore();
        store.setValue(QStringLiteral("app_log/app_data/connectedTimes"), 3);
        store.setValue(QStringLiteral("app_log/") + c.key, c.value);
        store.sync();
    }
    AwsAppLogger logger;
    const QByteArray summary = logger.usageSummary();
    EXPECT_EQ(xmlError(summary), std::string()) << summary.toStdString();
    EXPECT_TRUE(summary.contains("<uuid>" + kUuid.toUtf8() + "</uuid>")) << summary.toStdString();
    EXPECT_TRUE(summary.contains("<connectedTimes>3</connectedTimes>")) << summary.toStdString();
    // For a key that is left out, the checks above are the whole test; only a case with an
    // expected element goes on to look for it.
    if (!c.kept.isEmpty()) {
        EXPECT_TRUE(summary.contains(c.kept)) << summary.toStdString();
    }
}

// The control characters 0x01 and 0x1f are dropped while the tab stays, as XML allows it:
// "<note>ab\tc</note>". That value is written as two literals because "\x01b" would be read as the
// single character 0x1b. A lone surrogate is dropped likewise, and letters of other scripts remain
// valid in a name.
INSTANTIATE_TEST_SUITE_P(
    Entries, DamagedStoreTest,
    ::testing::Values(DamagedStoreCase{"ControlInKey", QStringLiteral("app_vers\x1eion"), QStringLiteral("2"), {}},
                      DamagedStoreCase{"SpaceInKey", QStringLiteral("two words"), QStringLiteral("2"), {}},
                      DamagedStoreCase{"DigitFirst", QStringLiteral("1st"), QStringLiteral("2"), {}},
                      DamagedStoreCase{"PrefixOfNoNamespace", QStringLiteral("a:b"), QStringLiteral("2"), {}},
                      DamagedStoreCase{"GroupOfNoName", QStringLiteral("bad group/count"), QStringLiteral("2"), {}},
                      DamagedStoreCase{"ControlsInValue", QStringLiteral("note"),
                                       QStringLiteral("a\x01"
                                                      "b\x1f\tc"),
                                       "<note>ab\tc</note>"},
                      DamagedStoreCase{"LoneSurrogateInValue", QStringLiteral("note"),
                                       QString(QChar(0xD800)) + QStringLiteral("x"), "<note>x</note>"},
                      DamagedStoreCase{"NameOfOtherScripts", QStringLiteral("z\u00e4hler-\u03b1.1"),
                                       QStringLiteral("4"),
                                       QStringLiteral("<z\u00e4hler-\u03b1.1>4</z\u00e4hler-\u03b1.1>").toUtf8()}),
    [](const ::testing::TestParamInfo<DamagedStoreCase>& info) { return std::string(info.param.name); });

TEST_F(UsageLoggerTest, BothWidthsAddToOneCounterAndRunningTimeLivesApartFromTheCounters)
{
    AwsAppLogger logger;
    // The int and the 64-bit overload share one counter: 5, then 5 + 7 = 12, then 12 + 1 = 13.
    EXPECT_EQ(logger.appendLogData(QStringLiteral("connectedTimes"), 5), 5);
    EXPECT_EQ(logger.appendLogData(QStringLiteral("connectedTimes"), qlonglong(7)), qlonglong(12));
    EXPECT_EQ(logger.appendLogData(QStringLiteral("connectedTimes"), 1), 13);
    // Above 2147483647, the largest 32-bit int, so the value survives only if it is kept in 64
    // bits from the call to the store.
    EXPECT_EQ(logger.appendLogData(QStringLiteral("runningTime"), qlonglong(4000000000)), qlonglong(4000000000));
    EXPECT_EQ(stored(QStringLiteral("app_data/connectedTimes")).toInt(), 13);
    EXPECT_EQ(stored(QStringLiteral("runningTime")).toLongLong(), qlonglong(4000000000));
    EXPECT_FALSE(usageStore().contains(QStringLiteral("app_log/connectedTimes")));
    EXPECT_FALSE(usageStore().contains(QStringLiteral("app_log/app_data/runningTime")));
}

TEST_F(UsageLoggerTest, WithoutItemsAStartSendsTheSummaryAlone)
{
    AwsAppLogger logger;
    ASSERT_TRUE(waitForPuts(1));
    expectNoMorePuts(1);
    EXPECT_EQ(puts().first().status, 200);
}

TEST_F(UsageLoggerTest, ItemsFollowInOrderAndARefusedOneEndsTheChainWithTheRestOnDisk)
{
    presetUuid();
    // The names mix cases on purpose: ignoring case the order is a, B, c, while a plain byte
    // comparison would put B first.
    putItem(QStringLiteral("a.ixalog"), "first");
    putItem(QStringLiteral("B.ixalog"), "second");
    putItem(QStringLiteral("c.ixalog"), "third");
    StoreAnswer refused;
    refused.kind = StoreAnswer::Forbidden;
    // Set before the logger is built, because the chain starts with it.
    CloudTestSupport::store().setAnswer(itemPath(QStringLiteral("B.ixalog")), refused);

    AwsAppLogger logger;
    // Three requests: the summary, a.ixalog and the refused B.ixalog. c.ixalog is not asked for,
    // as the refusal ends the chain.
    ASSERT_TRUE(waitForPuts(3));
    expectNoMorePuts(3);
    const QList<StoreRequest> sent = puts();
    EXPECT_EQ(QString::fromUtf8(sent.at(1).path), QLatin1Char('/') + itemPath(QStringLiteral("a.ixalog")));
    EXPECT_EQ(sent.at(1).body, QByteArray("first"));
    EXPECT_EQ(QString::fromUtf8(sent.at(2).path), QLatin1Char('/') + itemPath(QStringLiteral("B.ixalog")));
    EXPECT_EQ(sent.at(2).status, 403);
    EXPECT_EQ(CloudTestSupport::store().object(itemPath(QStringLiteral("a.ixalog"))), QByteArray("first"));
    // An item is deleted once it has arrived. The refused one and the one behind it stay on disk.
    EXPECT_FALSE(QFile::exists(logsFolder() + QStringLiteral("/a.ixalog")));
    EXPECT_TRUE(QFile::exists(logsFolder() + QStringLiteral("/B.ixalog")));
    EXPECT_TRUE(QFile::exists(logsFolder() + QStringLiteral("/c.ixalog")));
}

TEST_F(UsageLoggerTest, AnItemThatArrivedButCannotBeDeletedIsSentOnceInTheRun)
{
    presetUuid();
    putItem(QStringLiteral("a.ixalog"), "first");
    putItem(QStringLiteral("b.ixalog"), "second");
    // Works on the folder, which the two putItem() calls have created.
    if (!setUndeletable(logsFolder(), true))
        GTEST_SKIP() << "this file system cannot keep a file from being deleted";
    {
        AwsAppLogger logger;
        // The result is kept and asserted later: an ASSERT here would leave the test with the
        // folder still undeletable.
        const bool sent = waitForPuts(3);
        // Summary, a and b make three. A fourth request would mean that a, still lying in the
        // folder, had been sent again.
        expectNoMorePuts(3);
        setUndeletable(logsFolder(), false);
        ASSERT_TRUE(sent);
    }
    EXPECT_EQ(CloudTestSupport::store().object(itemPath(QStringLiteral("a.ixalog"))), QByteArray("first"));
    EXPECT_EQ(CloudTestSupport::store().object(itemPath(QStringLiteral("b.ixalog"))), QByteArray("second"));
    EXPECT_TRUE(QFile::exists(logsFolder() + QStringLiteral("/a.ixalog")));
}

TEST_F(UsageLoggerTest, AddingWithoutTheMixInOnTheApplicationObjectGivesMinusOne)
{
    // No SorvantaLogger is made in this test, so the static call has nothing to count with and
    // answers -1 in place of a total.
    EXPECT_EQ(SorvantaLogger::appendLogData(QStringLiteral("connectedTimes"), 1), -1);
}

TEST_F(UsageLoggerTest, TheRunsSecondsAreAddedOnceAtTheQuitAndNotAgainAtTheTeardown)
{
    // Held by pointer so that the test chooses the moment of the teardown.
    auto mixIn = std::make_unique<SorvantaLogger>();
    ASSERT_NE(mixIn->usageLogger(), nullptr);
    EXPECT_FALSE(usageStore().contains(QStringLiteral("app_log/runningTime")));
    // A little over a second, so that the whole seconds of the run come to 1.
    QTest::qWait(1100);
    // Invoked by name, since aboutToQuit is a private signal that code outside cannot emit; the
    // application itself does not quit.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
    EXPECT_EQ(stored(QStringLiteral("runningTime")).toLongLong(), 1);
    // By the teardown about 2.1 s have passed, so adding the time again would push the stored 1
    // higher.
    QTest::qWait(1000);
    mixIn.reset();
    EXPECT_EQ(stored(QStringLiteral("runningTime")).toLongLong(), 1);
}

TEST_F(UsageLoggerTest, WithoutAQuitTheTeardownAddsTheRunsSeconds)
{
    {
        SorvantaLogger mixIn;
        // Nothing signals a quit here, so the destructor at the end of this block is what adds the
        // second.
        QTest::qWait(1050);
    }
    EXPECT_EQ(stored(QStringLiteral("runningTime")).toLongLong(), 1);
}

} // namespace

// A store file edited on disk: a stray '%' in a key decodes to a character the older XML name rule
// refuses, so the key stays out and the rest of the store is sent.
TEST_F(UsageLoggerTest, AKeyDecodedFromAStrayPercentStaysOutOfTheSummary)
{
    const QString path = usageStore().fileName();
    // The file is about to be opened directly, and QFile does not create missing folders.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Written as raw text because QSettings would escape the key itself and never produce this
        // line. Opening for writing empties the file, so these two entries are all the logger
        // finds.
        file.write("[app_log]\nrunnin3D-0000%-400d=2\nrunningTime=75\n");
    }
    AwsAppLogger logger;
    const QByteArray summary = logger.usageSummary();
    EXPECT_EQ(xmlError(summary), std::string()) << summary.toStdString();
    EXPECT_TRUE(summary.contains("<runningTime>75</runningTime>")) << summary.toStdString();
}
