// Per-camera calibration manifests and packages from the loopback store into the calibration folder.
#include "AwsDownload.h"
#include "CalibrationDatabase.h"
#include "CalibrationManifest.h"
#include "CalibrationTestSupport.h"
#include "Ticket.h"

#include <chrono>
#include <future>

namespace {

// Drives CalibrationDownloader through its public calls and signals, with the store and the folder
// as the two places it can learn of a package. A package that the downloader should find at its
// start is written before make(), because the folder is read then. From there a manifest entry
// becomes a latestInfo record, the record a download, and the finished file an installed record
// that CalibrationDatabase must pick as well. Spies show what was announced, and the store's
// request list shows what was or was not fetched. The file name tests at the end call
// CalibrationManifest directly and need neither store nor folder.
class CalibrationDownloaderTest : public CalibrationTest
{
protected:
    // Asks for the camera's manifest and waits until it was read: a package download starts or the
    // camera is reported.
    static void checkCloud(CalibrationDownloader& d)
    {
        // Both spies exist before the request, so a signal emitted during the call itself is
        // counted too.
        QSignalSpy added(&d, &CalibrationDownloader::downloadAdded);
        QSignalSpy errors(&d, &CalibrationDownloader::error);
        d.getLatestForDevice(kDevice, true);
        // A failed ASSERT leaves only this helper, so the calling test carries on with its own
        // checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return added.size() + errors.size() > 0; }, kWaitMs));
    }

    // Counts exact matches, repeats included. The store records paths with a leading slash while
    // manifestPath() and packageUrl() come without one, so it is added here.
    static int requestsFor(const QString& path)
    {
        int count = 0;
        // The comparison gives a bool, which adds 1 for a match and 0 otherwise.
        for (const StoreRequest& request : CloudTestSupport::store().requests())
            count += QString::fromUtf8(request.path) == QLatin1Char('/') + path;
        return count;
    }

    // The notes lie beside their package under the same name: chopping the four characters of
    // ".zip" turns "..._00000001.zip" into "..._00000001.txt". The folder is joined without a
    // separator, so folder() has to end with one.
    static QString notesPath(int version, const QString& stamp)
    {
        return folder() + CalibrationPackage::fileName(version, kDevice, stamp).chopped(4) + QStringLiteral(".txt");
    }
};

QByteArray url(int version, const char* stamp)
{
    return CalibrationTest::packageUrl(version, QString::fromLatin1(stamp)).toUtf8();
}

// Leaves the camera and the path form to the fixture, so a case states only version, stamp and
// notes. The result is a fragment that becomes a manifest once manifest() wraps it, and several
// can be joined with + in the order they should be listed.
QByteArray entryOf(int version, const char* stamp, const QByteArray& notes = QByteArray())
{
    return CalibrationTest::entry(QString::fromUtf8(url(version, stamp)), notes);
}

struct ManifestCase
{
    const char* name;
    QByteArray body;
    uint version; // 0: nothing acceptable is offered
    // Hexadecimal text as it stands in the file name; the test converts it with base 16 before
    // comparing.
    const char* stamp;
    // The notes latestInfo should report, which may come from another entry than the chosen
    // package.
    const char* notes;
};

class CalibrationManifestTest : public CalibrationDownloaderTest, public ::testing::WithParamInterface<ManifestCase>
{
};

TEST_P(CalibrationManifestTest, KeepsTheNewestAcceptablePackage)
{
    const ManifestCase& c = GetParam();
    CloudTestSupport::store().putObject(manifestPath(), c.body);
    CalibrationDownloader& d = make();
    // checkCloud has spies of its own that end with it, so errors are recorded here as well for
    // the check of their number and code.
    QSignalSpy errors(&d, &CalibrationDownloader::error);
    checkCloud(d);
    const CalibrationFileInfo info = d.latestInfo(kDevice);
    // A manifest that was read but offers nothing usable must leave no record and report exactly
    // one error. The remaining checks need a package, so the case ends here.
    if (c.version == 0) {
        EXPECT_TRUE(info.isEmpty());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors.at(0).at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::ContentNotFoundError);
        return;
    }
    EXPECT_EQ(info.deviceId, kDevice);
    EXPECT_EQ(info.formatVersion, c.version);
    EXPECT_EQ(info.stamp, QString::fromLatin1(c.stamp).toUInt(nullptr, 16));
    // Until it is installed, a package found in the manifest is recorded by its store path, not by
    // its bare file name.
    EXPECT_EQ(info.package, packageUrl(int(c.version), QString::fromLatin1(c.stamp)));
    EXPECT_EQ(info.releaseNotes, QString::fromUtf8(c.notes));
    EXPECT_FALSE(info.installed);
    EXPECT_EQ(info.status, CalibrationFileInfo::Known);
    // The comparison is strict: with an offered stamp of 2, a camera at 1 has an update and a
    // camera at 2 has none.
    EXPECT_TRUE(d.isUpdateAvailable(kDevice, info.stamp - 1));
    EXPECT_FALSE(d.isUpdateAvailable(kDevice, info.stamp));
    // No package object was put into the store, so knowing the package from the manifest must not
    // count as having it.
    EXPECT_FALSE(d.calibrationAvailable(kDevice));
}

// Version outranks stamp: 7 with stamp 2 beats 6 with stamp ff. Notes are looked up apart from the
// package, so stamp 9 without notes takes those of stamp 3. A group with minVersion 2.1.0 is
// passed over even though its stamp 9 is higher than the 4 under 2.0.0. Of two Urls in one entry
// the first counts, although the second has the higher stamp. An unreadable version, a name with a
// trailing ".sh" and a manifest lacking its last 30 bytes each leave nothing to offer.
INSTANTIATE_TEST_SUITE_P(
    Manifests, CalibrationManifestTest,
    ::testing::Values(
        ManifestCase{"ByVersionThenStamp",
                     CalibrationTest::manifest(entryOf(6, "000000ff", "six") + entryOf(7, "00000001", "one") +
                                               entryOf(7, "00000002", "two")),
                     7, "00000002", "two"},
        ManifestCase{"NotesOfALaterOlderEntry",
                     CalibrationTest::manifest(entryOf(7, "00000009") + entryOf(7, "00000003", "older notes")), 7,
                     "00000009", "older notes"},
        ManifestCase{"MinimumVersionAboveTheApplication",
                     CalibrationTest::manifest("<Apps minVersion=\"2.1.0\">" + entryOf(7, "00000009") +
                                               "</Apps><Apps minVersion=\"2.0.0\">" + entryOf(7, "00000004") +
                                               "</Apps>"),
                     7, "00000004", ""},
        ManifestCase{"FirstOfTwoUrls",
                     CalibrationTest::manifest("<Calibration><Url>" + url(7, "00000005") + "</Url><Url>" +
                                               url(7, "00000006") + "</Url></Calibration>"),
                     7, "00000005", ""},
        ManifestCase{"VersionAboveTheReadableOne", CalibrationTest::manifest(entryOf(8, "00000001")), 0, "", ""},
        // The name's parts are all there, but it is not a package's name.
        ManifestCase{"NotAPackageNameInFull",
                     CalibrationTest::manifest(CalibrationTest::entry(QString::fromUtf8(url(7, "00000001")) + ".sh")),
                     0, "", ""},
        ManifestCase{"CutShort", CalibrationTest::manifest(entryOf(7, "00000005")).chopped(30), 0, "", ""}),
    [](const ::testing::TestParamInfo<ManifestCase>& info) { return std::string(info.param.name); });

// Version 6 has the highest stamp and version 8 the highest version, so picking 7 shows that
// unreadable versions drop out first and that version is then compared before stamp.
TEST_F(CalibrationDownloaderTest, TheFolderGivesTheNewestReadableVersionWithItsNotes)
{
    writePackage(6, QStringLiteral("000000ff"));
    writePackage(7, QStringLiteral("00000001"));
    writePackage(8, QStringLiteral("00000002"));
    CalibrationTest::writeFileText(notesPath(7, QStringLiteral("00000001")), "seven's notes");
    CalibrationDownloader& d = make();
    const CalibrationFileInfo info = d.latestInfo(kDevice);
    EXPECT_EQ(info.formatVersion, 7u);
    EXPECT_EQ(info.stamp, 1u);
    // A package found in the folder is recorded by its bare file name, without the camera's
    // directory that a store path has.
    EXPECT_EQ(info.package, CalibrationPackage::fileName(7, kDevice, QStringLiteral("00000001")));
    EXPECT_TRUE(info.installed);
    EXPECT_EQ(info.status, CalibrationFileInfo::Known);
    EXPECT_EQ(info.releaseNotes, QStringLiteral("seven's notes"));
    EXPECT_TRUE(d.calibrationAvailable(kDevice));
    EXPECT_EQ(d.latestUpdateTimestamp(kDevice), 1u);
    // A camera with no package gives stamp 0 and an empty record, not an error.
    EXPECT_EQ(d.latestUpdateTimestamp(QStringLiteral("PC09999999")), 0u);
    EXPECT_TRUE(d.latestInfo(QStringLiteral("PC09999999")).isEmpty());
}

TEST_F(CalibrationDownloaderTest, AnInstalledPackageNeedsNoRequestWithoutAlwaysFetch)
{
    writePackage(7, QStringLiteral("00000001"));
    CalibrationDownloader& d = make();
    QSignalSpy none(&d, &CalibrationDownloader::noDownloadRequired);
    d.getLatestForDevice(kDevice);
    // The signal has to come within the call, as no event loop has run since.
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none.at(0).at(0).toString(), kDevice);
    // Gives the event loop time to send a request that was merely queued; without this pause the
    // count of 0 would prove nothing.
    QTest::qWait(50);
    EXPECT_EQ(CloudTestSupport::store().requestCount(), 0);
}

// A request made while offline fails at once but is remembered, and the return of the network
// alone sets it going.
TEST_F(CalibrationDownloaderTest, OfflineTheCameraWaitsForTheNetwork)
{
    CloudTestSupport::store().putObject(manifestPath(), manifest(entryOf(7, "00000001")));
    CalibrationDownloader& d = make();
    QSignalSpy online(&d, &CalibrationDownloader::onlineStateChanged);
    QSignalSpy errors(&d, &CalibrationDownloader::error);
    QSignalSpy added(&d, &CalibrationDownloader::downloadAdded);
    // The state has to change before the camera is asked for, so that the request meets a
    // downloader that already knows it is offline.
    notifierSays(NetworkNotifier::DISCONNECTED);
    ASSERT_EQ(online.size(), 1);
    EXPECT_FALSE(online.at(0).at(0).toBool());
    d.getLatestForDevice(kDevice);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.at(0).at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::HostNotFoundError);
    QTest::qWait(50);
    EXPECT_EQ(CloudTestSupport::store().requestCount(), 0);

    notifierSays(NetworkNotifier::CONNECTED);
    EXPECT_TRUE(online.last().at(0).toBool());
    // Nobody asks for the camera again, so this download can only stem from the remembered
    // request. wait() counts only signals that arrive after it is called, which holds here because
    // the manifest must first come back through the event loop.
    ASSERT_TRUE(added.wait(kWaitMs));
    EXPECT_EQ(requestsFor(manifestPath()), 1);
}

// The store holds no manifest here, so the fetch fails while the folder still has a usable
// package. The failure is kept as a status on that package's record.
TEST_F(CalibrationDownloaderTest, AFailedManifestMarksTheRecordAndIsAskedAgainWhenConnected)
{
    writePackage(7, QStringLiteral("00000001"));
    CalibrationDownloader& d = make();
    QSignalSpy errors(&d, &CalibrationDownloader::error);
    // The second argument forces the manifest request; with a package installed, the plain call
    // would end in noDownloadRequired.
    d.getLatestForDevice(kDevice, true);
    ASSERT_TRUE(errors.wait(kWaitMs));
    EXPECT_EQ(errors.at(0).at(0).toString(), kDevice);
    EXPECT_EQ(d.latestInfo(kDevice).status, CalibrationFileInfo::ManifestFailed);
    // False even for 0, which is below the installed stamp 1: a record whose manifest failed
    // offers no update.
    EXPECT_FALSE(d.isUpdateAvailable(kDevice, 0));
    EXPECT_TRUE(log.contains(QStringLiteral("IXA CalibrationDownloader: ")));

    notifierSays(NetworkNotifier::CONNECTED);
    // The status changes as soon as the connection is reported, before any answer to the new
    // request.
    EXPECT_EQ(d.latestInfo(kDevice).status, CalibrationFileInfo::Retrying);
    // One request is the failed one, the second is the retry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsFor(manifestPath()) == 2; }, kWaitMs));
}

TEST_F(CalibrationDownloaderTest, LosingTheNetworkAbortsThePackageDownload)
{
    CloudTestSupport::store().putObject(manifestPath(), manifest(entryOf(7, "00000001")));
    CloudTestSupport::store().putObject(packageUrl(7, QStringLiteral("00000001")), packageBytes(7, "00000001"));
    StoreAnswer stall;
    stall.kind = StoreAnswer::Stall;
    // The stalled answer keeps the transfer open, so it is still running when the network goes. It
    // has to be set before checkCloud starts the download.
    CloudTestSupport::store().setAnswer(packageUrl(7, QStringLiteral("00000001")), stall);
    CalibrationDownloader& d = make();
    QSignalSpy removed(&d, &CalibrationDownloader::downloadRemoved);
    QSignalSpy errors(&d, &CalibrationDownloader::error);
    checkCloud(d);
    // downloadAdded may come before the request reaches the store; waiting for it there makes sure
    // a transfer is under way to be aborted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestsFor(packageUrl(7, "00000001")) == 1; }, kWaitMs));
    QQmlListProperty<AwsDownload> list = d.downloads();
    // count and at are function pointers in QQmlListProperty and take the list itself as their
    // first argument.
    ASSERT_EQ(list.count(&list), 1);
    EXPECT_EQ(list.at(&list, 0)->identifier(), kDevice);

    notifierSays(NetworkNotifier::DISCONNECTED);
    // Two errors follow each other: HostNotFoundError at once for the lost network, then
    // OperationCanceledError when the aborted transfer ends. Reading the last one before and after
    // the wait tells them apart.
    ASSERT_GE(errors.size(), 1);
    EXPECT_EQ(errors.last().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::HostNotFoundError);
    ASSERT_TRUE(removed.wait(kWaitMs));
    EXPECT_EQ(errors.last().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::OperationCanceledError);
    EXPECT_FALSE(d.latestInfo(kDevice).installed);
    // An aborted download must not leave a file under the package's final name, where it would be
    // taken for an installed one.
    EXPECT_FALSE(QFileInfo::exists(folder() + CalibrationPackage::fileName(7, kDevice, "00000001")));
}

TEST_F(CalibrationDownloaderTest, ADownloadedPackageIsAnnouncedOnceAndOpensInTheStore)
{
    CloudTestSupport::store().putObject(manifestPath(), manifest(entryOf(7, "0000000a", "fresh notes")));
    CloudTestSupport::store().putObject(packageUrl(7, QStringLiteral("0000000a")), packageBytes(7, "0000000a"));
    CalibrationDownloader& d = make();
    // Makes the one-argument call ask for the manifest even when a package is installed, which the
    // second call further down depends on.
    d.setAlwaysFetch(true);
    QSignalSpy complete(&d, &CalibrationDownloader::fileDownloadComplete);
    // A receiver called directly may ask the downloader at once; asked from another thread, as a
    // bounded wait, the answer comes only when no lock is held.
    bool answered = false;
    QObject::connect(
        &d, &CalibrationDownloader::fileDownloadComplete, &d,
        [&](const QString& id) {
            auto future = std::async(std::launch::async, [&] { return d.latestInfo(id); });
            // get() is reached only when the future is ready. The record must already say
            // installed at this moment, so the folder and the record are updated before the signal
            // goes out.
            answered = future.wait_for(std::chrono::seconds(3)) == std::future_status::ready && future.get().installed;
        },
        Qt::DirectConnection);
    d.getLatestForDevice(kDevice);
    ASSERT_TRUE(complete.wait(kWaitMs));
    EXPECT_EQ(complete.at(0).at(0).toString(), kDevice);
    EXPECT_TRUE(answered);
    const CalibrationFileInfo info = d.latestInfo(kDevice);
    EXPECT_TRUE(info.installed);
    // The stamp "0000000a" is hexadecimal, hence 10.
    EXPECT_EQ(info.stamp, 10u);
    QFile notes(notesPath(7, QStringLiteral("0000000a")));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), QByteArray("fresh notes"));

    // cleanPath drops the trailing separator that folder() carries for joining names.
    CalibrationDatabase store(QDir::cleanPath(folder()).toLocal8Bit().toStdString());
    Ticket ticket;
    ticket.deviceId = kDevice.toStdString();
    EXPECT_EQ(store.calibrationFileName(ticket), CalibrationPackage::fileName(7, kDevice, QStringLiteral("0000000a")));

    // Asked again: the folder holds it, so only the manifest is fetched.
    QSignalSpy errors(&d, &CalibrationDownloader::error);
    d.getLatestForDevice(kDevice);
    ASSERT_TRUE(errors.wait(kWaitMs));
    // This code also stands for a manifest that was read but holds nothing newer than the folder,
    // so here it is the expected end and not a failed transfer.
    EXPECT_EQ(errors.at(0).at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::ContentNotFoundError);
    EXPECT_EQ(complete.size(), 1);
    EXPECT_EQ(requestsFor(packageUrl(7, "0000000a")), 1);
    EXPECT_EQ(requestsFor(manifestPath()), 2);
}

TEST_F(CalibrationDownloaderTest, APackageAlreadyInTheFolderIsNotFetchedAndItsNotesStay)
{
    CloudTestSupport::store().putObject(manifestPath(), manifest(entryOf(7, "00000003", "new notes")));
    CloudTestSupport::store().putObject(packageUrl(7, QStringLiteral("00000003")), packageBytes(7, "00000003"));
    CalibrationDownloader& d = make();
    // Arrives after the folder was read, as from another copy of the program.
    writePackage(7, QStringLiteral("00000003"));
    CalibrationTest::writeFileText(notesPath(7, QStringLiteral("00000003")), "kept notes");
    QSignalSpy added(&d, &CalibrationDownloader::downloadAdded);
    d.getLatestForDevice(kDevice, true);
    // No download starts, so there is no downloadAdded to wait for; the log line is the sign that
    // the manifest was read and the file was noticed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.contains(QStringLiteral("Calibration file already exists in filesystem ")); }, kWaitMs));
    EXPECT_TRUE(added.isEmpty());
    EXPECT_EQ(requestsFor(packageUrl(7, "00000003")), 0);
    QFile notes(notesPath(7, QStringLiteral("00000003")));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    // The manifest offers "new notes" for the same package, but the notes already in the folder
    // are not overwritten.
    EXPECT_EQ(notes.readAll(), QByteArray("kept notes"));
}

// Packages are named with or without text between "dev_calib_" and the version; a folder and a manifest
// may hold both forms.
struct FormsCase
{
    const char* name;
    const char* installedPrefix; // "" or "x_"
    int installedVersion;
    const char* offeredPrefix;
    int offeredVersion; // above the installed one
    bool offeredFirst;
};

// GoogleTest finds this overload through the namespace of FormsCase and prints the case name
// instead of the bytes of the struct.
void PrintTo(const FormsCase& c, std::ostream* os)
{
    *os << c.name;
}

class CalibrationNameFormsTest : public CalibrationDownloaderTest, public ::testing::WithParamInterface<FormsCase>
{
protected:
    // The version is written in decimal, padded with zeros to eight places: prefix "x_", version 6
    // and stamp "000000ff" give "dev_calib_x_v00000006_", then the camera, then "_000000ff.zip".
    // Names are read back as hexadecimal, which agrees for versions up to 9.
    static QString nameOf(const char* prefix, int version, const char* stamp)
    {
        return QStringLiteral("dev_calib_%1v%2_%3_%4.zip")
            .arg(QLatin1String(prefix))
            .arg(version, 8, 10, QLatin1Char('0'))
            .arg(kDevice, QLatin1String(stamp));
    }
    static QString urlOf(const QString& name) { return kDevice + QLatin1Char('/') + name; }
};

TEST_P(CalibrationNameFormsTest, TheNewerVersionIsFetchedAndFoundWhateverItsForm)
{
    const FormsCase& c = GetParam();
    // The installed package has the higher stamp, ff against 1, so a choice by stamp alone would
    // keep the old version.
    const QString installed = nameOf(c.installedPrefix, c.installedVersion, "000000ff");
    const QString offered = nameOf(c.offeredPrefix, c.offeredVersion, "00000001");
    ASSERT_FALSE(samplePackage().writeInto(folder(), installed).isEmpty());
    const QByteArray older = entry(urlOf(installed), "older notes");
    const QByteArray newer = entry(urlOf(offered), "newer notes");
    CloudTestSupport::store().putObject(manifestPath(), manifest(c.offeredFirst ? newer + older : older + newer));
    // The older package can be fetched as well, so a wrong choice would show up as a request for
    // it and not as a missing object.
    CloudTestSupport::store().putObject(urlOf(installed), packageBytes(c.installedVersion, "000000ff"));
    CloudTestSupport::store().putObject(urlOf(offered), packageBytes(c.offeredVersion, "00000001"));

    CalibrationDownloader& d = make();
    EXPECT_TRUE(d.calibrationAvailable(kDevice));
    EXPECT_EQ(d.latestUpdateTimestamp(kDevice), 0xffu);
    QSignalSpy complete(&d, &CalibrationDownloader::fileDownloadComplete);
    QSignalSpy errors(&d, &CalibrationDownloader::error);
    d.getLatestForDevice(kDevice, true);
    // Waiting for either signal lets a failed download end the test at once instead of after the
    // full time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return complete.size() + errors.size() > 0; }, kWaitMs));
    // The streamed part is evaluated only when the assertion fails, and then there is a first
    // error to read.
    ASSERT_TRUE(errors.isEmpty()) << errors.at(0).at(1).value<QNetworkReply::NetworkError>();
    EXPECT_EQ(requestsFor(urlOf(offered)), 1);
    EXPECT_EQ(requestsFor(urlOf(installed)), 0);
    QFile stored(folder() + offered);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), CloudTestSupport::store().object(urlOf(offered)));

    // The folder now holds both forms; the newer version is the camera's, for this downloader, a fresh
    // one reading the folder, and the calibration store.
    for (int round = 0; round < 2; ++round) {
        // The first round looks at the record updated by the download, the second at one built
        // afresh from the files, and both have to agree.
        CalibrationDownloader& current = round == 0 ? d : make();
        const CalibrationFileInfo info = current.latestInfo(kDevice);
        EXPECT_EQ(info.package, offered) << round;
        EXPECT_EQ(info.formatVersion, uint(c.offeredVersion)) << round;
        EXPECT_TRUE(info.installed) << round;
        EXPECT_EQ(info.releaseNotes, QStringLiteral("newer notes")) << round;
        EXPECT_TRUE(current.calibrationAvailable(kDevice)) << round;
        // Falls from ff to 1: the stamp reported is that of the newest version, not the highest
        // one in the folder.
        EXPECT_EQ(current.latestUpdateTimestamp(kDevice), 1u) << round;
    }
    CalibrationDatabase store(QDir::cleanPath(folder()).toLocal8Bit().toStdString());
    Ticket ticket;
    ticket.deviceId = kDevice.toStdString();
    EXPECT_EQ(store.calibrationFileName(ticket), offered);
}

// Each form is once the installed and once the offered one, and the offered entry stands once last
// and once first in the manifest, so neither form nor order can decide the result.
INSTANTIATE_TEST_SUITE_P(Forms, CalibrationNameFormsTest,
                         ::testing::Values(FormsCase{"NewerWithoutTextBeforeTheVersion", "x_", 6, "", 7, false},
                                           FormsCase{"NewerWithTextBeforeTheVersion", "", 6, "x_", 7, true}),
                         [](const ::testing::TestParamInfo<FormsCase>& info) { return std::string(info.param.name); });

TEST(CalibrationFileName, ReadsItsPartsBySearching)
{
    const auto parts =
        CalibrationManifest::parseFileName(QStringLiteral("dev_calib_x_v00000010_PC01000042_0000ffff.zip"));
    EXPECT_EQ(parts.formatVersion, 16u); // the digits are read as hexadecimal
    EXPECT_EQ(parts.deviceId, QStringLiteral("PC01000042"));
    EXPECT_EQ(parts.stamp, 0xffffu);
    // ffffffff is 4294967295, above the signed limit of 2147483647, and so reads as 0 instead of
    // wrapping to a negative number; 0000ffff, or 65535, is in range.
    const auto big =
        CalibrationManifest::parseFileName(QStringLiteral("dev_calib_x_v00000007_PC01000042_ffffffff.zip"));
    EXPECT_EQ(big.stamp, 0u); // beyond 32 signed bits
    // A name without the parts is no error: the camera comes back empty, which callers can test
    // for.
    EXPECT_EQ(CalibrationManifest::parseFileName(QStringLiteral("notes.txt")).deviceId, QString());
}

struct NameCase
{
    const char* name;
    bool accepted; // then it reads as version 7, PC01000042, stamp 5a0b1c2d
};

// Quotes the name so that spaces or a line break in it stand out in a failure message, and adds
// which outcome was expected.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << '"' << c.name << (c.accepted ? "\" accepted" : "\" refused");
}

class CalibrationPackageName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(CalibrationPackageName, IsTakenOnlyInThePackageForm)
{
    const QString name = QString::fromUtf8(GetParam().name);
    // Has to match in both directions, so a rule that is too strict fails just as one that is too
    // loose.
    EXPECT_EQ(CalibrationManifest::isPackageName(name), GetParam().accepted);
    if (!GetParam().accepted)
        return;
    // Accepted names differ only in the free text around their parts, so one set of expected
    // values fits them all and the extra text must not shift what is read.
    const CalibrationManifest::NameParts parts = CalibrationManifest::parseFileName(name);
    EXPECT_EQ(parts.formatVersion, 7u);
    EXPECT_EQ(parts.deviceId, QStringLiteral("PC01000042"));
    EXPECT_EQ(parts.stamp, 0x5a0b1c2du);
}

// Free text may stand before the version, even with underscores as in "ixa_2", and between camera
// and stamp, as "beta" does, but not between version and camera. The "v" needs an underscore
// directly in front, so "xv00000007" is refused. Digit counts are exact: eight for the version,
// eight for the camera after "PC" and eight for the stamp. Letter case matters in "PC", in the
// stamp and in ".zip". In these literals "\\" is a single backslash and "\n" a real line break.
INSTANTIATE_TEST_SUITE_P(Names, CalibrationPackageName,
                         ::testing::Values(
                             // The underscore of "dev_calib_" is the one in front of the version.
                             NameCase{"dev_calib_v00000007_PC01000042_5a0b1c2d.zip", true},
                             NameCase{"dev_calib_x_v00000007_PC01000042_5a0b1c2d.zip", true},
                             NameCase{"dev_calib_ixa_2_v00000007_PC01000042_5a0b1c2d.zip", true},
                             NameCase{"dev_calib__v00000007_PC01000042_5a0b1c2d.zip", true},
                             NameCase{"dev_calib_v00000007_PC01000042_beta_5a0b1c2d.zip", true},
                             // Separators and what is not a plain file name.
                             NameCase{"a/dev_calib_x_v00000007_PC01000042_5a0b1c2d.zip", false},
                             NameCase{"../dev_calib_v00000007_PC01000042_5a0b1c2d.zip", false},
                             NameCase{"dev_calib_../_v00000007_PC01000042_5a0b1c2d.zip", false},
                             NameCase{"dev_calib_a\\_v00000007_PC01000042_5a0b1c2d.zip", false},
                             NameCase{"..\\dev_calib_v00000007_PC01000042_5a0b1c2d.zip", false},
                             NameCase{"dev_calib_\n_v00000007_PC01000042_5a0b1c2d.zip", false},
                             // Not the whole name, or not a package's.
                             NameCase{"x_dev_calib_v00000007_PC01000042_5a0b1c2d.zip", false},
                             NameCase{"dev_calibv00000007_PC01000042_5a0b1c2d.zip", false},
                             NameCase{"dev_calib_v00000007_PC01000042_5a0b1c2d.zip.sh", false},
                             NameCase{"dev_calib_v00000007_PC01000042_5a0b1c2dxzip", false},
                             NameCase{"dev_calib_v00000007_PC01000042_5a0b1c2d.ZIP", false},
                             // Parts missing, out of order or apart.
                             NameCase{"dev_calib_xv00000007_PC01000042_5a0b1c2d.zip", false},
                             NameCase{"dev_calib_v00000007_5a0b1c2d.zip", false},
                             NameCase{"dev_calib_PC01000042_5a0b1c2d.zip", false},
                             NameCase{"dev_calib_v00000007_PC01000042.zip", false},
                             NameCase{"dev_calib_v00000007_PC01000042_.zip", false},
                             NameCase{"dev_calib_PC01000042_v00000007_5a0b1c2d.zip", false},
                             NameCase{"dev_calib_v00000007_x_PC01000042_5a0b1c2d.zip", false},
                             NameCase{"dev_calib_v00000007_pc01000042_5a0b1c2d.zip", false},
                             // Wrong digit counts, upper-case stamp.
                             NameCase{"dev_calib_v0000007_PC01000042_5a0b1c2d.zip", false},
                             NameCase{"dev_calib_v000000007_PC01000042_5a0b1c2d.zip", false},
                             NameCase{"dev_calib_v00000007_PC0100004_5a0b1c2d.zip", false},
                             NameCase{"dev_calib_v00000007_PC010000420_5a0b1c2d.zip", false},
                             NameCase{"dev_calib_v00000007_PC01000042_5a0b1c2.zip", false},
                             NameCase{"dev_calib_v00000007_PC01000042_5a0b1c2d0.zip", false},
                             NameCase{"dev_calib_v00000007_PC01000042_5A0B1C2D.zip", false}));

} // namespace
