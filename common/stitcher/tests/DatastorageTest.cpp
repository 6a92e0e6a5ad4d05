/*
 * Checks the store that holds the rig's values by key and, beside them, one CameraParameters per
 * camera. Setting a camera writes its keys, numbered from 1, and rebuilds its record, numbered
 * from 0. Further tests take the same data through the capture metadata export and import and
 * through saved value tables, including damaged files. Errors come in two kinds: some calls throw
 * a StitcherException with a code, which raiseCode turns into a number, while others print a
 * message and leave the table alone. The last test reads one store from several threads.
 */
#include "Datastorage.h"
#include "StitcherException.h"
#include "StitcherParameters.h"

#include "MessageCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointF>
#include <QTemporaryDir>
#include <QVector3D>
#include <QtEndian>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Camera i of a test rig: distinct values in every field, so that a swapped field shows.
void setCamera(Datastorage& store, int i, double fov = 195.0, double focal = 800.0)
{
    // The position is zero for camera 0 and grows with i, so a rig with a second camera is not at
    // the origin. Angles are in degrees, positions in millimetres and the centre in pixels.
    store.setCameraParameters(i, 10.0 * i, 1.0 + i, 2.0 + i, 1000 + i, 1010 + i, 30.0 * i, -5.0 * i, 2.0 * i, fov,
                              focal, focal + 1, 0.01 * (i + 1), 0.02, 0.03, 0.04);
}

// Returns 0 when the call does not throw, so 0 means success in the tests below. An exception of
// another type passes through and fails the test.
int32_t raiseCode(const std::function<void()>& call)
{
    MessageCapture quiet;
    try {
        call();
    } catch (const StitcherException& e) {
        return e.code;
    }
    return 0;
}

float floatAt(const QByteArray& bytes, int offset)
{
    // Copying the bytes works at an offset of any alignment, where a cast pointer would not. The
    // bytes are taken in the host's order, unlike wordAt, which reads little-endian.
    float value = 0;
    std::memcpy(&value, bytes.constData() + offset, 4);
    return value;
}

uint32_t wordAt(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<uint32_t>(bytes.constData() + offset);
}

} // namespace

TEST(Datastorage, SettingACameraStoresItsSixKeysAndRebuildsItsRecord)
{
    StitcherParameters parameters;
    Datastorage store(&parameters);
    store.setCameraParameters(0, 30, 1, -2, 1020, 1030, 60, 0, 0, 195, 590, 591, 0.1, 0.2, 0.3, 0.4);
    EXPECT_EQ(store.value("c1").toPointF(), QPointF(1020, 1030));
    EXPECT_EQ(store.value("angle1").value<QVector3D>(), QVector3D(30, 1, -2));
    EXPECT_EQ(store.value("off1").value<QVector3D>(), QVector3D(60, 0, 0));
    // The type is checked as well as the value, because a double of 195 would pass the next line.
    EXPECT_EQ(store.value("fov1").userType(), int(QMetaType::Float));
    EXPECT_EQ(store.value("fov1").toFloat(), 195.0f);
    EXPECT_EQ(store.value("focal1").toPointF(), QPointF(590, 591));
    EXPECT_EQ(store.value("k1").value<QVector4D>(), QVector4D(0.1f, 0.2f, 0.3f, 0.4f));
    // Setting camera 0 must not create keys for its neighbour.
    EXPECT_FALSE(store.value("c2").isValid());

    const CameraParameters c = store.cameraParameters(0);
    // Half of 195 degrees is 97.5, which is 1.701696 radians.
    EXPECT_FLOAT_EQ(c.halfFov, 1.70169604f);
    EXPECT_EQ(c.flowFov, store.flowFov);
    EXPECT_EQ(c.maxLensFov, store.maxLensFov);
    EXPECT_EQ(c.imageWidth, 2048.0f);
    // No "d1": the circle has no size and its offsets are the centre in widths.
    EXPECT_EQ(c.circleScaleX, 0.0f);
    // The offset is the centre minus the circle's radius. With a radius of 0 it is the centre
    // itself, 1020 / 2048.
    EXPECT_FLOAT_EQ(c.circleOffsetX, 1020.0f / 2048.0f);
    EXPECT_FLOAT_EQ(c.circleOffsetY, 1030.0f / 2048.0f);
}

TEST(Datastorage, TheDiameterIsTakenFromAnyValueThatConvertsToAFloat)
{
    struct Case
    {
        const char* what;
        QVariant d;
        float diameter;
    };
    const Case cases[] = {
        {"float", QVariant(1980.0f), 1980.0f},
        {"double", QVariant(1500.5), 1500.5f},
        {"number text", QVariant(QStringLiteral("1200")), 1200.0f},
        {"other text", QVariant(QStringLiteral("wide")), 0.0f},
        {"point", QVariant(QPointF(1, 2)), 0.0f},
        {"absent", QVariant(), 0.0f},
    };
    for (const Case& c : cases) {
        StitcherParameters parameters;
        Datastorage store(&parameters);
        if (c.d.isValid()) {
            // The diameter is stored before the camera is set, so that it is there when setting
            // the camera builds the record.
            store.setValue("d1", c.d);
        }
        setCamera(store, 0);
        EXPECT_FLOAT_EQ(store.cameraParameters(0).circleDiameter, c.diameter) << c.what;
        EXPECT_FLOAT_EQ(store.cameraParameters(0).circleScaleX, c.diameter / 2048.0f) << c.what;
    }
}

TEST(Datastorage, CameraListGrowsToTheHighestCameraSet)
{
    StitcherParameters parameters;
    Datastorage store(&parameters);
    setCamera(store, 5);
    // Setting index 5 makes six entries. Those below it are default records, recognised by an
    // image width of 0, and their keys stay unset.
    ASSERT_EQ(store.cameraCount(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(store.cameraParameters(i).imageWidth, 0.0f) << i;
    }
    EXPECT_EQ(store.cameraParameters(5).imageWidth, 2048.0f);
    // Camera -1 is the panorama's, default until it is computed; others outside the list raise.
    EXPECT_EQ(store.cameraParameters(-1).imageWidth, 0.0f);
    EXPECT_EQ(raiseCode([&] { store.cameraParameters(6); }), 1);
    EXPECT_EQ(raiseCode([&] { store.cameraParameters(-2); }), 1);
    // The panorama's record can be read through -1 but not set through it.
    EXPECT_EQ(raiseCode([&] { setCamera(store, -1); }), 1);
}

TEST(Datastorage, NonSquareSourcesFailAfterTheKeysAreStored)
{
    StitcherParameters parameters;
    // The width keeps its default of 2048, so the source is no longer square.
    parameters.inputHeight = 1080;
    Datastorage store(&parameters);
    MessageCapture capture;
    EXPECT_EQ(raiseCode([&] { setCamera(store, 0); }), 1);
    // The exception comes after the keys are written and they are not rolled back. A caller that
    // catches it finds the new values in the table.
    EXPECT_TRUE(store.value("k1").isValid());
    EXPECT_TRUE(store.value("c1").isValid());
}

TEST(Datastorage, DefaultFocalLengthsEverywhereResetEveryCameraToTheDefaultLens)
{
    StitcherParameters parameters;
    struct Case
    {
        const char* what;
        int odd; // camera with another focal length, or -1
        bool reset;
    };
    // One odd camera is enough to prevent the reset of the whole rig. Trying it at index 7 and at
    // index 0 shows that both ends of the list are looked at.
    const Case cases[] = {{"all default", -1, true}, {"camera 7 differs", 7, false}, {"camera 0 differs", 0, false}};
    for (const Case& c : cases) {
        Datastorage store(&parameters);
        for (int i = 0; i < 8; ++i) {
            store.setCameraParameters(i, 10.0 * i, 1, 2, 1000, 1010, 30, 0, 0, 180, i == c.odd ? 600 : 590.909119f,
                                      i == c.odd ? 600 : 590.909119f, 0.5, 0.5, 0.5, 0.5);
        }
        MessageCapture capture;
        // Setting the cameras does not reset anything by itself; the check is a separate call made
        // once the whole rig is in place.
        store.checkIntrinsics();
        for (int i = 0; i < 8; ++i) {
            const CameraParameters p = store.cameraParameters(i);
            // The reset reaches the key table as well as the record: the field of view is read by
            // key here and the distortion from the record.
            EXPECT_EQ(store.value("fov" + QString::number(i + 1)).toFloat(), c.reset ? 195.0f : 180.0f) << c.what;
            EXPECT_EQ(p.distortion, c.reset ? store.defaultDistortion : QVector4D(0.5f, 0.5f, 0.5f, 0.5f)) << c.what;
            // Angles and centre describe how the camera is mounted rather than its lens, so they
            // survive the reset.
            EXPECT_EQ(p.angles, QVector3D(10.0f * i, 1, 2)) << c.what;
            EXPECT_EQ(p.centre, QPointF(1000, 1010)) << c.what;
        }
        const QStringList lines = capture.lines();
        if (c.reset) {
            // An assertion rather than an expectation, since the lines below index the list.
            ASSERT_EQ(lines.size(), 4);
            EXPECT_EQ(lines[0], "Detected bad intrinsics, resetting to defaults!");
            EXPECT_EQ(lines[1], "\tFOV: 195");
            EXPECT_EQ(lines[2], "\tIntrinsic focal: 590.909");
            EXPECT_EQ(lines[3], "\tIntrinsic distortion K: 0.0235966, -0.0103246, 0.00191164, -0.0001308");
        } else {
            EXPECT_TRUE(lines.isEmpty()) << c.what;
        }
    }
}

TEST(Datastorage, ValueListsCoverTheRangeWithInvalidGaps)
{
    StitcherParameters parameters;
    Datastorage store(&parameters);
    for (int i = 0; i < 4; ++i) {
        setCamera(store, i);
    }
    // The range includes both ends, so 1 to 8 gives eight entries. A missing key keeps its place
    // as an invalid value, so entry i still belongs to camera i.
    const QList<QVariant> list = store.valueList("c", 1, 8);
    ASSERT_EQ(list.size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(list[i].isValid(), i < 4) << i;
        if (i < 4) {
            EXPECT_EQ(list[i].toPointF(), QPointF(1000 + i, 1010 + i));
        }
    }
    // A range that ends before it starts gives an empty list, not an error.
    EXPECT_TRUE(store.valueList("c", 3, 2).isEmpty());
}

TEST(Datastorage, CamerasWithinTwoMillimetresAreAtTheOrigin)
{
    struct Case
    {
        QVector3D position;
        bool origin;
    };
    // The limit applies to each axis alone and includes 2 itself: (2, -2, 0) is about 2.83 from
    // the origin and still counts. The other cases go over the limit on one axis each, in both
    // directions.
    const Case cases[] = {{{2.0f, -2.0f, 0}, true},
                          {{2.01f, 0, 0}, false},
                          {{0, -2.01f, 0}, false},
                          {{0, 0, 2.5f}, false},
                          {{0, 0, 0}, true}};
    StitcherParameters parameters;
    // A store without cameras counts as being at the origin.
    EXPECT_TRUE(Datastorage(&parameters).allCamerasAtOrigin());
    for (const Case& c : cases) {
        Datastorage store(&parameters);
        store.setCameraParameters(0, 0, 0, 0, 1024, 1024, 0, 0, 0, 195, 800, 800, 0, 0, 0, 0);
        store.setCameraParameters(1, 0, 0, 0, 1024, 1024, c.position.x(), c.position.y(), c.position.z(), 195, 800, 800,
                                  0, 0, 0, 0);
        EXPECT_EQ(store.allCamerasAtOrigin(), c.origin) << c.position.x() << " " << c.position.y();
    }
}

TEST(Datastorage, ExportOfTwoRecordsIsLaidOutFieldByField)
{
    const CaptureLensRecord records[2] = {
        {3, 10, 1, 2, 1020, 1030, 60, 7, -8, 195, 590, 591, 0.1f, 0.2f, 0.3f, 0.4f},
        {6, -20, -1, -2, 1000, 1001, -60, 0, 3, 190, 600, 601, 0.5f, 0.6f, 0.7f, 0.8f},
    };
    const QByteArray bytes = Datastorage::captureMetadataBytes(records, 2);
    // The size is fixed rather than fitted to the cameras: two camera blocks end at byte 1308 and
    // the rest is zero, as the end of this test checks.
    ASSERT_EQ(bytes.size(), 4624);
    // The literal has 29 characters, so a length of 30 takes in its closing zero byte, which is
    // part of the header.
    EXPECT_EQ(QByteArray(bytes.constData(), 30), QByteArray("SorvantaCaptureMetadataExport", 30));
    EXPECT_EQ(bytes[29], '\0');
    EXPECT_EQ(bytes[30], '\0'); // version
    EXPECT_EQ(bytes[31], '\2'); // cameras
    EXPECT_EQ(wordAt(bytes, 32), 30u);
    EXPECT_EQ(wordAt(bytes, 36), 1u);
    EXPECT_EQ(wordAt(bytes, 40), 1u);
    // The record: count, 64 directory words, the magic, then the blocks.
    const int record = 44;
    // Three blocks: one for the device and one for each camera.
    EXPECT_EQ(wordAt(bytes, record), 3u);
    EXPECT_EQ(wordAt(bytes, record + 4), 1u);
    // Directory entries count 32-bit words from the magic. The device block is at word 1 and takes
    // 8 words, so the first camera is at 9. A camera block is 484 / 4 = 121 words, giving 130 for
    // the second and 251 for the position after it.
    EXPECT_EQ(wordAt(bytes, record + 8), 9u);
    EXPECT_EQ(wordAt(bytes, record + 12), 130u);
    EXPECT_EQ(wordAt(bytes, record + 16), 251u);
    const int area = record + 4 + 64 * 4;
    EXPECT_EQ(QByteArray(bytes.constData() + area, 4), QByteArray("MD01"));
    const int device = area + 4;
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The first byte, 7, matches the seven payload words after this header.
    EXPECT_EQ(QByteArray(bytes.constData() + device, 4), QByteArray("\x07\x01\x00\x00", 4));
    const uint32_t payload[7] = {0, 0xCABBA6E3u, 42, 123456789, 0, 100, 0};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(wordAt(bytes, device + 4 + 4 * i), payload[i]) << "device word " << i;
    }
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        const int block = device + 32 + r * 484;
        const CaptureLensRecord& c = records[r];
        // 0x78 is 120, the number of words after the header: 120 * 4 + 4 = 484 bytes, the step
        // from one block to the next.
        EXPECT_EQ(QByteArray(bytes.constData() + block, 4), QByteArray("\x78\x02\x01\x00", 4));
        EXPECT_EQ(wordAt(bytes, block + 8), uint32_t(c.camera));
        const std::pair<int, float> fields[] = {
            {32, c.yaw},       {36, c.pitch},   {40, c.roll},    {44, c.positionX}, {48, c.positionY},
            {52, c.positionZ}, {56, c.centreX}, {60, c.centreY}, {64, c.focalX},    {68, c.focalY},
            {72, c.k0},        {76, c.k1},      {80, c.k2},      {84, c.k3},        {456, c.fov}};
        // Counts the non-zero bytes of the block after its header, to be matched with the number
        // that the known fields account for. Equal counts, with each field already checked, mean
        // that nothing was written between the fields.
        int nonZero = 0;
        for (int b = 4; b < 484; ++b) {
            nonZero += bytes[block + b] != 0;
        }
        // Both camera numbers, 3 and 6, fit in one byte, so the number adds a single non-zero
        // byte.
        int expectedNonZero = c.camera != 0 ? 1 : 0;
        for (const auto& f : fields) {
            EXPECT_EQ(floatAt(bytes, block + f.first), f.second) << "offset " << f.first;
            uint32_t w = 0;
            std::memcpy(&w, &f.second, 4);
            for (int b = 0; b < 4; ++b) {
                // Works on the float's bit pattern: 10.0f is 0x41200000 and adds two bytes, while
                // a position of 0 adds none.
                expectedNonZero += ((w >> (8 * b)) & 0xFF) != 0;
            }
        }
        EXPECT_EQ(nonZero, expectedNonZero) << "bytes outside the fields are zero";
    }
    for (int b = device + 32 + 2 * 484; b < bytes.size(); ++b) {
        // Stops at the first stray byte, as there are over 3000 bytes left to look at.
        ASSERT_EQ(bytes[b], '\0') << b;
    }
}

TEST(Datastorage, ExportedLensValuesComeBackWithYawAndRollNegated)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("rig.metadata");
    const CaptureLensRecord records[2] = {
        {0, 10, 1, 2, 1020, 1030, 60, 7, -8, 195, 590, 591, 0.1f, 0.2f, 0.3f, 0.4f},
        {3, -20, -1, -2, 1000, 1001, -60, 0, 3, 190, 600, 601, 0.5f, 0.6f, 0.7f, 0.8f},
    };
    StitcherParameters parameters;
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        // Longer than an export, so the size check below fails if the old content is not cut off.
        stale.write(QByteArray(10000, 'x'));
    }
    Datastorage(&parameters).exportCaptureMetadata(path, records, 2);
    EXPECT_EQ(QFileInfo(path).size(), 4624);

    Datastorage store(&parameters);
    store.load("file://" + path);
    // Cameras 0 and 3 are in the file, so the list has four entries, with gaps at 1 and 2.
    ASSERT_EQ(store.cameraCount(), 4);
    for (const CaptureLensRecord& r : records) {
        SCOPED_TRACE(r.camera);
        const CameraParameters c = store.cameraParameters(r.camera);
        // Yaw and roll change sign between the file and the store while pitch does not: (10, 1, 2)
        // comes back as (-10, 1, -2).
        EXPECT_EQ(c.angles, QVector3D(-r.yaw, r.pitch, -r.roll));
        EXPECT_EQ(c.centre, QPointF(r.centreX, r.centreY));
        EXPECT_EQ(c.position, QVector3D(r.positionX, r.positionY, r.positionZ));
        EXPECT_EQ(c.focal, QPointF(r.focalX, r.focalY));
        EXPECT_EQ(c.distortion, QVector4D(r.k0, r.k1, r.k2, r.k3));
        EXPECT_EQ(store.value("fov" + QString::number(r.camera + 1)).toFloat(), r.fov);
    }
    EXPECT_FALSE(store.value("c2").isValid());
    const CameraParameters panorama = store.cameraParameters(-1);
    // Loading also computes the panorama's record. Its focal length puts the angle maxLensFov at a
    // radius of 1024 pixels, the edge of a circle of diameter 2048.
    EXPECT_FLOAT_EQ(panorama.focal.x(), 1024.0f / store.maxLensFov);
    EXPECT_EQ(panorama.centre, QPointF(1024, 1024));
    EXPECT_EQ(panorama.circleDiameter, 2048.0f);
    EXPECT_EQ(panorama.halfFov, store.maxLensFov);
}

TEST(Datastorage, RefusedExportsAndUnreadableFilesRaiseTheirCodes)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept.metadata");
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    // One record more than an export takes. All fields are zero, so the export of eight below also
    // shows that repeated camera numbers are accepted.
    const CaptureLensRecord nine[9] = {};
    StitcherParameters parameters;
    Datastorage store(&parameters);
    EXPECT_EQ(raiseCode([&] { store.exportCaptureMetadata(kept, nine, 9); }), 1);
    EXPECT_EQ(raiseCode([&] { store.exportCaptureMetadata(kept, nullptr, 1); }), 1);
    // Must come before the next export, which succeeds and overwrites this file.
    EXPECT_EQ(QFileInfo(kept).size(), 4) << "a refused export leaves the file";
    EXPECT_EQ(raiseCode([&] { store.exportCaptureMetadata(kept, nine, 8); }), 0);
    EXPECT_EQ(raiseCode([&] { store.exportCaptureMetadata(dir.filePath("no/such/dir/x"), nine, 1); }), 2);
    EXPECT_EQ(raiseCode([&] { store.importCaptureMetadata(dir.filePath("missing")); }), 3);
    const QString headerOnly = dir.filePath("header");
    {
        QFile file(headerOnly);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The first 44 bytes are the file header alone; the record would start right after them.
        file.write(Datastorage::captureMetadataBytes(nine, 1).left(44));
    }
    MessageCapture capture;
    EXPECT_EQ(raiseCode([&] { store.importCaptureMetadata(headerOnly); }), 3);
    // The failed import must not have added cameras.
    EXPECT_EQ(store.cameraCount(), 0);
}

// A record edited by hand: each case changes one field of a two-camera export.
TEST(Datastorage, HostileBlocksAreIgnoredOnImport)
{
    // The cameras are numbered 1 and 2, so the list has three entries when both are imported and
    // two when the second block is ignored.
    const CaptureLensRecord records[2] = {
        {1, 10, 1, 2, 1020, 1030, 60, 7, -8, 195, 590, 591, 0.1f, 0.2f, 0.3f, 0.4f},
        {2, -20, -1, -2, 1000, 1001, -60, 0, 3, 190, 600, 601, 0.5f, 0.6f, 0.7f, 0.8f},
    };
    const int record = 44;
    const int area = record + 4 + 64 * 4;
    // 304 + 4 + 32 + 484 = 824: past the magic, the device block and the first camera's block.
    const int secondCamera = area + 4 + 32 + 484;
    struct Case
    {
        const char* what;
        std::function<void(QByteArray&)> edit;
        int cameras; // count of the list after the import
        bool second; // camera 2 imported
    };
    // Writes the low byte first, whatever the host's order, to match the file.
    auto putWord = [](QByteArray& b, int offset, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            b[offset + i] = char((value >> (8 * i)) & 0xFF);
        }
    };
    // The word at record + 12 is the directory entry of the second camera. From the magic to the
    // end of the file there are 1080 words, so a block of 121 words at 1070 does not fit.
    // 0xFFFFFFF0 + 121 would wrap to 105 in 32 bits and seem to fit. The huge count goes far past
    // the 64 directory words and must change nothing. The cut at byte 100 of the block keeps the
    // lens fields up to k3 and loses only the field of view at 456, and the camera is still
    // imported.
    const Case cases[] = {
        {"as written", [](QByteArray&) {}, 3, true},
        {"camera -1", [&](QByteArray& b) { putWord(b, secondCamera + 8, uint32_t(-1)); }, 2, false},
        {"camera 8", [&](QByteArray& b) { putWord(b, secondCamera + 8, 8); }, 2, false},
        {"camera 2^31 - 1", [&](QByteArray& b) { putWord(b, secondCamera + 8, 0x7FFFFFFF); }, 2, false},
        {"block beyond the record", [&](QByteArray& b) { putWord(b, record + 12, 1070); }, 2, false},
        {"directory far outside", [&](QByteArray& b) { putWord(b, record + 12, 0xFFFFFFF0u); }, 2, false},
        {"count of 4 billion", [&](QByteArray& b) { putWord(b, record, 0xFFFFFFFFu); }, 3, true},
        {"short camera block", [&](QByteArray& b) { b[secondCamera] = 20; }, 2, false},
        {"file cut inside the second block", [&](QByteArray& b) { b.truncate(secondCamera + 100); }, 3, true},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        QByteArray bytes = Datastorage::captureMetadataBytes(records, 2);
        c.edit(bytes);
        const QString path = dir.filePath("hostile.metadata");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closing writes out what the file object still buffers, before the import opens the same
        // path.
        file.close();
        StitcherParameters parameters;
        Datastorage store(&parameters);
        MessageCapture quiet;
        // An unusable block is skipped without an exception, and the first camera is imported in
        // each case.
        EXPECT_EQ(raiseCode([&] { store.importCaptureMetadata(path); }), 0) << c.what;
        EXPECT_EQ(store.cameraCount(), c.cameras) << c.what;
        // With fewer than two entries, reading camera 1 would itself throw.
        ASSERT_GE(store.cameraCount(), 2) << c.what;
        EXPECT_EQ(store.cameraParameters(1).angles, QVector3D(-10, 1, -2)) << c.what;
        EXPECT_EQ(store.value("c3").isValid(), c.second) << c.what;
    }
}

TEST(Datastorage, ValueTableSurvivesSaveAndLoadAndACutFileChangesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("values.bin");
    StitcherParameters parameters;
    Datastorage store(&parameters);
    setCamera(store, 0);
    store.setValue("d1", 1980.0f);
    store.save("file://" + path);
    ASSERT_TRUE(QFile::exists(path));

    Datastorage loaded(&parameters);
    loaded.setValue("other", 1);
    loaded.load(path);
    // Loading replaces the table rather than merging into it, so a key missing from the file
    // disappears.
    EXPECT_FALSE(loaded.value("other").isValid());
    for (const char* key : {"c1", "angle1", "off1", "fov1", "focal1", "k1", "d1"}) {
        EXPECT_EQ(loaded.value(key), store.value(key)) << key;
    }

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    const QString cut = dir.filePath("cut.bin");
    QFile cutFile(cut);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(bytes.left(bytes.size() / 2));
    cutFile.close();
    Datastorage kept(&parameters);
    kept.setValue("other", 1);
    MessageCapture capture;
    // These three calls report failure by message, without throwing, so the value set before them
    // must still be there.
    kept.load(cut);
    kept.load(dir.filePath("missing.bin"));
    kept.save(dir.filePath("no/such/dir/values.bin"));
    EXPECT_EQ(kept.value("other"), QVariant(1));
    EXPECT_TRUE(capture.contains("Could not load data from file: " + cut));
    EXPECT_TRUE(capture.contains("Could not load data from file: " + dir.filePath("missing.bin")));
    EXPECT_TRUE(capture.contains("Could not save data to file: "));
}

// Value tables of one key "d1", written as Qt streams them, with values of the kinds the table holds
// and of others: the others leave the table as it was.
TEST(Datastorage, ValueTablesWithValuesOfOtherKindsChangeNothing)
{
    // A value in Qt's stream form: its type number, the null flag, then what the type writes.
    const auto table = [](const std::function<void(QDataStream&)>& value) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // A table is its number of entries, then each key followed by its value.
        stream << quint32(1) << QStringLiteral("d1");
        value(stream);
        return bytes;
    };
    // Captures the value by copy, as the returned function runs after the argument is gone.
    const auto variant = [](const QVariant& v) { return [v](QDataStream& s) { s << v; }; };
    // Writes the nesting directly, with a loop: each level is a type number, a null flag and a
    // length of 1, 9 bytes in all. At 400000 levels that is 3.6 MB, and a reader that recursed
    // once per level could run out of stack.
    const auto listsDeep = [](int depth) {
        return [depth](QDataStream& s) {
            for (int i = 0; i < depth; ++i) {
                s << quint32(QMetaType::QVariantList) << qint8(0) << quint32(1);
            }
            s << QVariant(7);
        };
    };
    struct Case
    {
        const char* what;
        QByteArray bytes;
        bool loaded;
    };
    // The first four kinds are accepted. The others are refused even when well formed, like the
    // one-element list and the short string list. The last case claims 2^31 - 1 strings and
    // supplies none.
    const Case cases[] = {
        {"a float", table(variant(1500.0f)), true},
        {"text", table(variant(QStringLiteral("1200"))), true},
        {"a point", table(variant(QPointF(1, 2))), true},
        {"a vector", table(variant(QVector3D(1, 2, 3))), true},
        {"a list", table(listsDeep(1)), false},
        {"lists 400000 deep", table(listsDeep(400000)), false},
        {"a map", table(variant(QVariantMap{{QStringLiteral("a"), 1}})), false},
        {"a variant in a variant",
         table([](QDataStream& s) { s << quint32(QMetaType::QVariant) << qint8(0) << QVariant(2.0); }), false},
        {"a vector's type with a stray high bit", table([](QDataStream& s) {
             s << quint32(0x40000000u | QMetaType::QVector3D) << qint8(0) << 1.0 << 2.0 << 3.0;
         }),
         false},
        {"a type by name", table([](QDataStream& s) { s << quint32(127) << qint8(0) << QByteArray("QPixmap"); }),
         false},
        {"a string list", table(variant(QStringList{QStringLiteral("1200")})), false},
        {"a string list of 2^31 - 1 strings",
         table([](QDataStream& s) { s << quint32(QMetaType::QStringList) << qint8(0) << quint32(0x7FFFFFFF); }), false},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("values.bin");
    for (const Case& c : cases) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << c.what;
        file.write(c.bytes);
        file.close();
        StitcherParameters parameters;
        Datastorage store(&parameters);
        store.setValue("other", 1);
        MessageCapture capture;
        store.load(path);
        // The key set beforehand shows which way it went: a successful load replaces the table and
        // removes it, a refused one keeps it.
        EXPECT_EQ(store.value("other").isValid(), !c.loaded) << c.what;
        EXPECT_EQ(store.value("d1").isValid(), c.loaded) << c.what;
        EXPECT_EQ(capture.contains("Could not load data from file: " + path), !c.loaded) << c.what;
    }
}

// Flow jobs read the store from worker threads while the stage thread reads it too; the reads
// must leave shared state alone (run under ThreadSanitizer with IXA_SANITIZE=thread).
TEST(Datastorage, ConstReadsFromSeveralThreadsSeeTheSameValues)
{
    StitcherParameters parameters;
    Datastorage store(&parameters);
    for (int i = 0; i < 8; ++i) {
        setCamera(store, i);
    }
    // Done before the threads start, because they index the slices with the camera numbers 0 to 7.
    store.updateSliceLayout(true, 90, -90, 6);
    // Going through a const reference picks the const overloads. On a non-const Qt container,
    // operator[] may detach, which is a write.
    const Datastorage& shared = store;
    std::atomic<int> mismatches{0};
    // Must equal the number of readers, three threads and this one; with a higher number they
    // would wait forever.
    std::atomic<int> waiting{4};
    auto reader = [&](int seed) {
        --waiting;
        while (waiting.load() > 0) {
            std::this_thread::yield(); // start together, so that the reads overlap
        }
        for (int round = 0; round < 200; ++round) {
            const int camera = (seed + round) % 8;
            const CameraParameters c = shared.cameraParameters(camera);
            mismatches += c.centre != QPointF(1000 + camera, 1010 + camera);
            mismatches += shared.value("c" + QString::number(camera + 1)).toPointF() != c.centre;
            mismatches += shared.valueList("k", 1, 8).size() != 8;
            // Cameras 1 to 7 are away from the origin, so the right answer is false and adds
            // nothing.
            mismatches += shared.allCamerasAtOrigin();
            mismatches +=
                shared.sliceLayout().extraSlices.at(camera).cameraA != shared.sliceLayout().extraSlices[camera].cameraA;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back(reader, t);
    }
    // This thread is the fourth reader and completes the count that the others wait for.
    reader(3);
    for (std::thread& t : threads) {
        // The readers hold references to this function's locals, so they must end before it
        // returns and before the total is read.
        t.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}
