// The firmware manifest read into the updater's records, and the build and image chosen for a camera.
#include "CompatibleFirmware.h"
#include "FirmwareTestSupport.h"
#include "SoftwareVariantConfiguration.h"
#include "SoftwareVersion.h"

#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// One document for the choices below: variants with and without versions, a null image kind, a newest
// build without the image a camera needs, a build of another application version, two versions of the
// running numbers, and keys that sort as text.
const QByteArray kManifest = R"({
  "timestamp": 1700000000123.0,
  "deviceVariantConfigurations": {"PC01": "mk1", "PC02": "empty", "PC03": "unknownVariant",
                                  "notSpecified": "generic"},
  "softwareVariantConfigurations": {
    "mk1": {
      "latestRemoteVersion": {"anything": true},
      "2.0.0": {"change_info": "first", "compatibleFirmwares": {
        "201705021030": {"requiredBootloaderVersion": "B1", "firmware_file_path": "fw/201705021030",
                         "releaseInfo": "notes.html",
                         "imageFiles": {"normal_core": "a_core.bin", "normal_full": "a_full.bin",
                                        "encrypted_core": "a_enc_core.bin", "encrypted_full": null}},
        "201801010000": {"requiredBootloaderVersion": "B1", "firmware_file_path": "fw/201801010000",
                         "releaseInfo": "notes.html",
                         "imageFiles": {"normal_core": "b_core.bin", "encrypted_core": null}}}},
      "2.0.0_beta": {"compatibleFirmwares": {
        "201806060000": {"firmware_file_path": "fw/beta", "releaseInfo": 5,
                         "imageFiles": {"normal_core": "beta_core.bin"}}}},
      "2.1.0": {"compatibleFirmwares": {
        "209901010000": {"firmware_file_path": "fw/future",
                         "imageFiles": {"normal_core": "f.bin", "encrypted_core": "f_enc.bin"}}}}
    },
    "empty": {"latestRemoteVersion": "2.0.0"},
    "generic": {"2.0.0": {"compatibleFirmwares": {
      "100": {"firmware_file_path": "g", "imageFiles": {"normal_core": "g100.bin"}},
      "99": {"firmware_file_path": "g", "imageFiles": {"normal_core": "g99.bin"}}}}}
  }
})";

using FirmwareManifestTest = FirmwareTest;

// One camera and what the manifest must give it. The camera is described by its product code, the
// firmware it runs now and whether it takes encrypted images; the two expected values are empty
// where nothing may be offered.
struct ChoiceCase
{
    const char* name;
    const char* productCode;
    // Compared with the build keys as text, so a build counts as newer when its key sorts after
    // this.
    const char* firmware;
    bool encrypted;
    // An empty key also means that firmwareFor() must return null for the camera.
    const char* key;
    // The build's firmware_file_path, a slash and the name of the image file.
    const char* imagePath;
};

class FirmwareChoiceTest : public FirmwareTest, public ::testing::WithParamInterface<ChoiceCase>
{
};

// Asks the same question in three ways, for the key, the image path and the record. They must
// agree, as a key without an image path could be shown to the user but not downloaded.
TEST_P(FirmwareChoiceTest, OffersTheNewestBuildWithAnImageForTheCamera)
{
    const ChoiceCase& c = GetParam();
    auto updater = makeUpdater();
    readManifest(*updater, kManifest);
    auto device = camera(QString::fromLatin1(c.firmware), QString::fromLatin1(c.productCode), c.encrypted);
    EXPECT_EQ(updater->latestFirmwareFor(device.get()), QString::fromLatin1(c.key));
    EXPECT_EQ(updater->imagePathFor(device.get()), QString::fromLatin1(c.imagePath));
    // The first character tells whether a build is expected: an empty key holds just its
    // terminating zero.
    EXPECT_EQ(updater->firmwareFor(device.get()) != nullptr, *c.key != '\0');
}

// OlderBuildWithTheImage walks furthest: 201806060000 has no encrypted core image, 201801010000
// has null for it, and 201705021030 is still newer than the camera's 201701010000, so it wins. For
// PC77 the key "99" beats "100" because '9' sorts after '1', while a camera with "990" gets
// nothing, as "99" is a prefix of it and sorts before it. PC03 is listed, so its unknown variant
// does not fall back to notSpecified.
INSTANTIATE_TEST_SUITE_P(
    Cameras, FirmwareChoiceTest,
    ::testing::Values(
        // The suffixed version sorts last and is tried first; 2.1.0's newer build is never offered.
        ChoiceCase{"SuffixedVersionFirst", "PC01", "201705021030", false, "201806060000", "fw/beta/beta_core.bin"},
        // Equal to the greatest key: nothing from that version, and nothing older is newer than the camera.
        ChoiceCase{"EqualFirmwareGetsNothing", "PC01", "201806060000", false, "", ""},
        // The newest build has no encrypted core image (null): the older one that has one is offered.
        ChoiceCase{"OlderBuildWithTheImage", "PC01", "201701010000", true, "201705021030",
                   "fw/201705021030/a_enc_core.bin"},
        ChoiceCase{"UnlistedProductTakesNotSpecified", "PC77", "0", false, "99", "g/g99.bin"},
        ChoiceCase{"TextOrderNotNumbers", "PC77", "990", false, "", ""},
        ChoiceCase{"VariantWithoutVersions", "PC02", "0", false, "", ""},
        ChoiceCase{"VariantNotInTheManifest", "PC03", "0", false, "", ""}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

// Reads the manifest once through the updater, for the time and the state, and once straight into
// the variant record, whose versions, builds and image kinds can then be checked one by one.
TEST_F(FirmwareManifestTest, ReadsTheRecordsInKeyOrder)
{
    auto updater = makeUpdater();
    // Watches from before the read, so that a state entered and left again during it would show
    // too.
    QSignalSpy states(updater.get(), &FirmwareUpdater::updateStateChanged);
    readManifest(*updater, kManifest);
    // The manifest counts in milliseconds: 1700000000123 becomes 1700000000 seconds and the odd
    // 123 ms are dropped.
    EXPECT_EQ(updater->manifestTime(), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    // Checked by itself because QDateTime compares moments: a local time of the same moment would
    // pass the line above.
    EXPECT_EQ(updater->manifestTime().timeSpec(), Qt::UTC);
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    EXPECT_TRUE(states.isEmpty());

    const SoftwareVariantConfiguration mk1(
        QStringLiteral("mk1"), QJsonDocument::fromJson(kManifest)["softwareVariantConfigurations"]["mk1"].toObject());
    // mk1 has four keys, but latestRemoteVersion is no version and makes no record. The other
    // three stand in text order: 2.0.0, 2.0.0_beta, 2.1.0. The test stops here on another count,
    // since the lines below index into the list.
    ASSERT_EQ(mk1.versions.size(), 3);
    EXPECT_EQ(mk1.versions[0]->version.versionText, QStringLiteral("2.0.0"));
    // The underscore parts the suffix from the numbers and belongs to neither.
    EXPECT_EQ(mk1.versions[1]->version.suffix, QStringLiteral("beta"));
    EXPECT_EQ(mk1.versions[2]->version.minor, 1u);
    EXPECT_EQ(mk1.versions[0]->changeInformation, QStringLiteral("first"));
    const SoftwareVersion* first = mk1.versions[0];
    ASSERT_EQ(first->compatibleFirmwares.size(), 2);
    // The last firmware is the one with the greatest key, here the second of two.
    EXPECT_EQ(first->lastFirmware()->key, QStringLiteral("201801010000"));
    const CompatibleFirmware* build = first->compatibleFirmwares[0];
    EXPECT_EQ(build->requiredBootloaderVersion, QStringLiteral("B1"));
    // The release notes are named relative to the build's own folder, as the images are.
    EXPECT_EQ(build->changelogPath(), QStringLiteral("fw/201705021030/notes.html"));
    // The null encrypted_full leaves no entry at all, so whoever looks through the kinds does not
    // meet one without a file.
    EXPECT_EQ(build->imageFiles.keys(), QStringList({"encrypted_core", "normal_core", "normal_full"}));
    // Asking for a kind that was dropped gives empty text, the same as for a kind that was not
    // listed.
    EXPECT_EQ(build->imageFile(QStringLiteral("encrypted_full")), QString());
    // A value of another type reads as empty text.
    EXPECT_EQ(mk1.versions[1]->compatibleFirmwares[0]->releaseInfo, QString());

    // Here latestRemoteVersion holds text that looks like a version, and in mk1 an object. Neither
    // may turn into a version record.
    const SoftwareVariantConfiguration empty(QStringLiteral("empty"), QJsonObject{{"latestRemoteVersion", "2.0.0"}});
    EXPECT_TRUE(empty.versions.isEmpty());
}

// The notSpecified entry is what catches unlisted product codes. Without it PC09 has no variant
// and gets an empty key, while the listed PC01 is still served.
TEST_F(FirmwareManifestTest, WithoutNotSpecifiedAnUnlistedCameraGetsNothing)
{
    auto updater = makeUpdater();
    readManifest(*updater, R"({"deviceVariantConfigurations": {"PC01": "mk1"},
        "softwareVariantConfigurations": {"mk1": {"2.0.0": {"compatibleFirmwares": {
          "5": {"firmware_file_path": "x", "imageFiles": {"normal_core": "x.bin"}}}}}}})");
    EXPECT_EQ(updater->latestFirmwareFor(camera("1", "PC01").get()), QStringLiteral("5"));
    EXPECT_EQ(updater->latestFirmwareFor(camera("1", "PC09").get()), QString());
    // No camera is a valid question, answered with null or empty text.
    EXPECT_EQ(updater->firmwareFor(nullptr), nullptr);
    EXPECT_EQ(updater->imagePathFor(nullptr), QString());
}

// A manifest that cannot be used must not cost the updater the one it has: the builds read earlier
// are still offered afterwards.
TEST_F(FirmwareManifestTest, ADocumentThatIsNotJsonLeavesTheRecordsAndEndsIdle)
{
    auto updater = makeUpdater();
    readManifest(*updater, kManifest);
    readManifest(*updater, "{\"deviceVariantConfigurations\": ");
    // The broken document leaves one log line made of a number, a colon and a text. The good
    // manifest read before it may not add another of that form.
    EXPECT_TRUE(log.lines().filter(QRegularExpression(QStringLiteral("^[0-9]+: \\S"))).size() == 1);
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
    // PC77 still reaches the generic variant through notSpecified, so both tables of the first
    // manifest have survived.
    EXPECT_EQ(updater->latestFirmwareFor(camera("0", "PC77").get()), QStringLiteral("99"));
    // A top level of another kind reads as empty.
    readManifest(*updater, "[1, 2]");
    EXPECT_EQ(updater->latestFirmwareFor(camera("0", "PC77").get()), QStringLiteral("99"));
}

// One timestamp as it stands in the JSON text, and the time it must give.
struct TimestampCase
{
    const char* name;
    const char* number; // the JSON text of "timestamp"
    bool fits;
    // Compared where fits is true; the cases that do not fit carry 0 here.
    qint64 seconds;
};

class ManifestTimestampTest : public FirmwareTest, public ::testing::WithParamInterface<TimestampCase>
{
};

// A double outside the range of a 64-bit integer has no defined conversion to one in C++, so the
// range must be checked before the cast. A refused timestamp keeps the earlier time and does not
// stop the rest of the document.
TEST_P(ManifestTimestampTest, KeepsTheTimeOnlyWhenItFitsSixtyFourBits)
{
    const TimestampCase& c = GetParam();
    auto updater = makeUpdater();
    readManifest(*updater, kManifest);
    const QDateTime earlier = updater->manifestTime();
    // This document has no softwareVariantConfigurations. PC09 finds its builds below because the
    // mk1 read from kManifest stays in place when the section is absent.
    readManifest(*updater, R"({"timestamp": )" + QByteArray(c.number) + R"(,
        "deviceVariantConfigurations": {"PC09": "mk1"}})");
    if (c.fits) {
        EXPECT_EQ(updater->manifestTime(), QDateTime::fromSecsSinceEpoch(c.seconds, Qt::UTC));
        // The seconds are compared as a plain number too, so that the check does not rest on how
        // QDateTime compares times at the far ends of its range.
        EXPECT_EQ(updater->manifestTime().toSecsSinceEpoch(), c.seconds);
    } else {
        EXPECT_EQ(updater->manifestTime(), earlier);
        EXPECT_TRUE(log.contains(QStringLiteral("Manifest timestamp out of range")));
    }
    // The rest of the document is read all the same.
    EXPECT_EQ(updater->latestFirmwareFor(camera("201705021030", "PC09").get()), QStringLiteral("201806060000"));
    EXPECT_EQ(updater->updateState(), FirmwareUpdater::NO_DOWNLOAD);
}

// The milliseconds lose their fraction and are then divided as integers: 1700000000999.9 gives
// 1700000000, not the next second, and -1500 gives -1, not -2. The greatest double that fits,
// 9223372036854774784, gives 9223372036854774 seconds.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ManifestTimestampTest,
    ::testing::Values(TimestampCase{"Fraction", "1700000000999.9", true, 1700000000},
                      TimestampCase{"NegativeTruncatesTowardZero", "-1500", true, -1},
                      // 2^63 - 1024, the greatest double below 2^63.
                      TimestampCase{"GreatestThatFits", "9223372036854774784", true, 9223372036854774},
                      TimestampCase{"LeastThatFits", "-9223372036854775808", true, -9223372036854775},
                      TimestampCase{"TenToTheNineteen", "1e19", false, 0},
                      TimestampCase{"MinusTenToTheNineteen", "-1e19", false, 0},
                      // Reads as the double 2^63, one beyond the greatest 64-bit integer.
                      TimestampCase{"GreatestIntegerRoundsOutOfRange", "9223372036854775807", false, 0},
                      // -2^63 - 2048, the next double below the least 64-bit integer.
                      TimestampCase{"JustBelowTheLeast", "-9223372036854777856", false, 0},
                      TimestampCase{"GreatestDouble", "1.7976931348623157e308", false, 0},
                      TimestampCase{"LeastDouble", "-1.7976931348623157e308", false, 0}),
    [](const ::testing::TestParamInfo<TimestampCase>& info) { return std::string(info.param.name); });

// A camera's two image flags and its bootloader, with the file expected from a build that has all
// four kinds and requires bootloader B5.
struct ImageCase
{
    const char* name;
    bool legacy;
    bool encrypted;
    const char* bootloader;
    const char* image;
};

class ImageChoiceTest : public ::testing::TestWithParam<ImageCase>
{
};

// The legacy flag decides first and gives the plain full image. Otherwise the encrypted flag picks
// the family, and the bootloader picks core when it is at least the required one, full when it is
// older.
TEST_P(ImageChoiceTest, ChoosesTheKindByCameraAndBootloader)
{
    const ImageCase& c = GetParam();
    const QJsonObject object = QJsonDocument::fromJson(R"({"requiredBootloaderVersion": "B5",
        "imageFiles": {"normal_full": "nf.bin", "normal_core": "nc.bin", "encrypted_full": "ef.bin",
                       "encrypted_core": "ec.bin"}})")
                                   .object();
    const CompatibleFirmware build(QStringLiteral("1"), object);
    CaptureDevice device;
    device.setLegacyImage(c.legacy);
    device.setEncryptedImage(c.encrypted);
    device.setBootloader(QString::fromLatin1(c.bootloader));
    EXPECT_EQ(build.imageFor(&device), QString::fromLatin1(c.image));
    EXPECT_EQ(build.imageFor(nullptr), QString());

    // Only the kind chosen counts: without it there is no image, whatever else the build has.
    QJsonObject without = object;
    // toObject() returns a copy, so the shortened list has to be put back into the object before a
    // build is made of it.
    QJsonObject images = without["imageFiles"].toObject();
    // imageKindFor() returns the key under which imageFiles lists the chosen file, so exactly that
    // entry goes.
    images.remove(build.imageKindFor(&device));
    without["imageFiles"] = images;
    EXPECT_EQ(CompatibleFirmware(QStringLiteral("1"), without).imageFor(&device), QString());
}

// Bootloaders compare as text against B5: B4 is older and takes the full image, B5 itself is
// enough for core, and C sorts after it. The first legacy case is marked encrypted as well and
// still gets nf.bin.
INSTANTIATE_TEST_SUITE_P(Kinds, ImageChoiceTest,
                         ::testing::Values(ImageCase{"LegacyOldBootloader", true, true, "B4", "nf.bin"},
                                           ImageCase{"LegacyNewBootloader", true, false, "B5", "nf.bin"},
                                           ImageCase{"EncryptedOldBootloader", false, true, "B4", "ef.bin"},
                                           ImageCase{"EncryptedNewBootloader", false, true, "B5", "ec.bin"},
                                           ImageCase{"PlainOldBootloader", false, false, "B4", "nf.bin"},
                                           ImageCase{"PlainNewBootloader", false, false, "C", "nc.bin"}),
                         [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

} // namespace
