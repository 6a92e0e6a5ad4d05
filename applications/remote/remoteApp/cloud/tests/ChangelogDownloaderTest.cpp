// Release notes of the manifest's builds, fetched from the loopback store or read from the download folder.
#include "FirmwareTestSupport.h"

namespace {

// Variants "a" (PC01) and "b" (PC02); build keys and page folders as given.
QByteArray twoVariants(const char* folderA, const char* folderB)
{
    // The raw string is cut where the two folders go in, inside the quotes of their values. With
    // "fw/300" the page of build 300 is fw/300/notes.html in the store. Both 2.0.0 builds name
    // their page notes.html, so in the download folder they share one file.
    return QByteArray(R"({"deviceVariantConfigurations": {"PC01": "a", "PC02": "b"},
      "softwareVariantConfigurations": {
        "a": {"1.0.0": {"compatibleFirmwares": {"1": {"firmware_file_path": "old", "releaseInfo": "old.html",
                                                       "imageFiles": {"normal_core": "x.bin"}}}},
              "2.0.0": {"compatibleFirmwares": {
                 "300": {"firmware_file_path": ")") +
           folderA + R"(", "releaseInfo": "notes.html", "imageFiles": {"normal_core": "a.bin"}}}}},
        "b": {"2.0.0": {"compatibleFirmwares": {
                 "400": {"firmware_file_path": ")" +
           folderB + R"(", "releaseInfo": "notes.html", "imageFiles": {"normal_core": "b.bin"}}}},
              "2.0.0_rc": {"change_info": "no builds"}}}})";
}

class ChangelogDownloaderTest : public FirmwareTest
{
protected:
    bool waitForNotes(FirmwareUpdater& updater, CaptureDevice* device)
    {
        // The notes are polled until they are no longer empty, for at most kWaitMs. An empty text
        // also stands for a page that never came, so this suits only pages that exist.
        return QTest::qWaitFor([&] { return !updater.getChangelog(device).isEmpty(); }, kWaitMs);
    }
};

TEST_F(ChangelogDownloaderTest, APageInTheDownloadFolderIsReadAtOnceWithoutARequest)
{
    // The page must be in place before the manifest is read, since that is when the folder is
    // searched. The accented letter shows that the file is read as UTF-8.
    writeFile(dataFolder() + "notes.html", QStringLiteral("<p>caf\u00e9</p>").toUtf8());
    auto updater = makeUpdater();
    readManifest(*updater, twoVariants("fw/300", "fw/400"));
    auto device = camera("1", "PC01");
    EXPECT_EQ(updater->getChangelog(device.get()), QStringLiteral("<p>caf\u00e9</p>"));
    // The older version's page is the only one asked for.
    ASSERT_TRUE(CloudTestSupport::store().waitForRequests(1, kWaitMs, "GET"));
    // The extra wait gives a wrong second request time to arrive. The file notes.html serves the
    // 2.0.0 builds of both variants, so neither fw/300 nor fw/400 is asked for.
    QTest::qWait(100);
    const QList<StoreRequest> requests = CloudTestSupport::store().requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, QByteArray("/old/old.html"));
}

TEST_F(ChangelogDownloaderTest, OnePageSharedByTwoVariantsReachesBothBuilds)
{
    // The key is the build's folder followed by its page name; both variants are given the same
    // folder, so one object serves both.
    CloudTestSupport::store().putObject("fw/shared/notes.html", "<h1>shared</h1>");
    auto updater = makeUpdater();
    readManifest(*updater, twoVariants("fw/shared", "fw/shared"));
    auto first = camera("1", "PC01");
    auto second = camera("1", "PC02");
    ASSERT_TRUE(waitForNotes(*updater, first.get()));
    ASSERT_TRUE(waitForNotes(*updater, second.get()));
    EXPECT_EQ(updater->getChangelog(first.get()), QStringLiteral("<h1>shared</h1>"));
    EXPECT_EQ(updater->getChangelog(second.get()), QStringLiteral("<h1>shared</h1>"));
    // Kept for the next run.
    EXPECT_TRUE(QFileInfo::exists(dataFolder() + "notes.html"));
}

TEST_F(ChangelogDownloaderTest, OnlyVersionsWithBuildsAskForPages)
{
    CloudTestSupport::store().putObject("fw/400/notes.html", "<p>b</p>");
    CloudTestSupport::store().putObject("old/old.html", "<p>old</p>");
    auto updater = makeUpdater();
    // Variant a points to a folder without an object, while variant b has its page, so one missing
    // page is tried beside two that arrive.
    readManifest(*updater, twoVariants("fw/missing", "fw/400"));
    auto device = camera("1", "PC02");
    ASSERT_TRUE(waitForNotes(*updater, device.get()));
    // Waiting for three requests and then a little longer catches both too few and too many; the
    // count below would pass too early if a fourth were still on its way.
    ASSERT_TRUE(CloudTestSupport::store().waitForRequests(3, kWaitMs, "GET"));
    QTest::qWait(100);
    // a 1.0.0, a 2.0.0 and b 2.0.0; b's 2.0.0_rc has no builds and no page.
    EXPECT_EQ(CloudTestSupport::store().requestCount("GET"), 3);
    // A page that is not there leaves the notes empty.
    EXPECT_EQ(updater->getChangelog(camera("1", "PC01").get()), QString());
}

TEST_F(ChangelogDownloaderTest, AForbiddenAnswerIsAskedOnceMore)
{
    CloudTestSupport::store().putObject("fw/300/notes.html", "<p>second time</p>");
    StoreAnswer forbidden;
    forbidden.kind = StoreAnswer::Forbidden;
    forbidden.body = "<Error><Code>AccessDenied</Code></Error>";
    // The refusal is used up by one request, after which the store serves the object put there
    // above.
    forbidden.times = 1;
    CloudTestSupport::store().setAnswer("fw/300/notes.html", forbidden);
    auto updater = makeUpdater();
    readManifest(*updater, twoVariants("fw/300", "fw/400"));
    auto device = camera("1", "PC01");
    ASSERT_TRUE(waitForNotes(*updater, device.get()));
    EXPECT_EQ(updater->getChangelog(device.get()), QStringLiteral("<p>second time</p>"));
    int pageRequests = 0;
    // The pages of the other builds are requested as well, so only this path is counted; request
    // paths begin with a slash, object keys do not. Two means the refused request and its one
    // repeat.
    for (const StoreRequest& request : CloudTestSupport::store().requests())
        pageRequests += request.path == "/fw/300/notes.html";
    EXPECT_EQ(pageRequests, 2);
}

TEST_F(ChangelogDownloaderTest, AnUnreadablePageKeepsTheTextItHad)
{
    // Something that is not a readable file, in the page's place.
    ASSERT_TRUE(QDir().mkpath(dataFolder() + "notes.html/inner"));
    auto updater = makeUpdater();
    readManifest(*updater, twoVariants("fw/300", "fw/400"));
    // No wait is needed: the folder is searched while the manifest is being read, so the message
    // is already in the log.
    EXPECT_TRUE(log.contains(QStringLiteral("Could not read file, skipping ")));
    EXPECT_EQ(updater->getChangelog(camera("1", "PC01").get()), QString());
}

TEST_F(ChangelogDownloaderTest, ABuildOlderThanTheNewestGetsNoNotes)
{
    writeFile(dataFolder() + "notes.html", "<p>newest</p>");
    auto updater = makeUpdater();
    // Both builds belong to version 2.0.0 and name the same page, but 5 has only an encrypted core
    // and 6 only a normal one, so the newest build overall is not the newest for every camera.
    readManifest(*updater, R"({"deviceVariantConfigurations": {"notSpecified": "a"},
      "softwareVariantConfigurations": {"a": {"2.0.0": {"compatibleFirmwares": {
        "5": {"firmware_file_path": "fw/5", "releaseInfo": "notes.html",
              "imageFiles": {"encrypted_core": "e.bin"}},
        "6": {"firmware_file_path": "fw/6", "releaseInfo": "notes.html",
              "imageFiles": {"normal_core": "n.bin"}}}}}}})");
    EXPECT_EQ(updater->getChangelog(camera("1").get()), QStringLiteral("<p>newest</p>"));
    auto encrypted = camera("1", "PC01", true);
    // The encrypted camera can take only build 5. Its notes stay empty although notes.html is in
    // the folder, because the text goes to build 6, the newest of the version.
    EXPECT_EQ(updater->latestFirmwareFor(encrypted.get()), QStringLiteral("5"));
    EXPECT_EQ(updater->getChangelog(encrypted.get()), QString());
}

} // namespace
