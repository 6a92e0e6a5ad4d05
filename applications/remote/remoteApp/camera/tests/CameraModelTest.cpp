// Camera features, the capture-device model and the sorted list models.
#include "CameraFeaturesLoader.h"
#include "CaptureDevice.h"
#include "SorvantaListModel.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Checks the feature document derived from a camera's type and protocol version, the state and
// change signals of one capture device, and the row signals of a sorted model of such devices. The
// model tests build devices through a shared owner, hand raw pointers to the model, and read Qt's
// row signals with spies to see how the order was reached, not just the final list. Deprecation
// warnings are off because the devices are built with QNetworkConfiguration, which Qt has
// deprecated.
QT_WARNING_DISABLE_DEPRECATED

TEST(CameraFeatures, AbilitiesFollowTypeAndProtocolVersion)
{
    struct Case
    {
        int type, version;
        bool mk0, rate, autoExposure, timelapse;
    };
    // The versions sit on both sides of two thresholds: 17 and 18 for automatic exposure, 27 and
    // 28 for time-lapse. The type 1 row has version -1 and gets none of the version-dependent
    // abilities.
    const Case cases[] = {{1, -1, true, false, false, false},
                          {2, 17, false, true, false, false},
                          {0, 18, false, true, true, false},
                          // The bracketing messages are sent from 22, but the controls offer it with time-lapse.
                          {2, 22, false, true, true, false},
                          {2, 27, false, true, true, false},
                          {2, 28, false, true, true, true}};
    for (const Case& c : cases) {
        const QJsonObject doc = CameraFeaturesLoader::loadFeatures(c.type, c.version);
        const QJsonObject f = doc.value("features").toObject();
        EXPECT_EQ(doc.value("mk0").toBool(), c.mk0);
        EXPECT_EQ(f.value("battery").toBool(), !c.mk0);
        EXPECT_EQ(f.value("mediaModule").toBool(), !c.mk0);
        EXPECT_EQ(f.value("rateControl").toBool(), c.rate);
        EXPECT_EQ(f.value("autoExposure").toBool(), c.autoExposure);
        EXPECT_EQ(f.value("timelapse").toBool(), c.timelapse);
        // Compared with the time-lapse column on purpose: version 22 must still give false here,
        // and 28 gives true.
        EXPECT_EQ(f.value("bracketing").toBool(), c.timelapse);
        EXPECT_EQ(f.value("supportedExposureTimes").toArray().size(), 31);
        // 5003 is also the illuminance a new CaptureDevice starts with, so the default is a value
        // the controls offer.
        EXPECT_EQ(f.value("supportedIlluminance").toObject().value("values").toArray().at(5).toInt(), 5003);
    }
}

// An exposure halfway between two entries goes to the longer one: 35 lies 5 from both 30 and 40
// and becomes 40. Otherwise the nearer entry wins, even a shorter one, so 121 becomes 120. Values
// outside the table are clamped to its ends, 30 and 32500.
TEST(CameraFeatures, ExposureSnapsToTheNearestLaterEntry)
{
    const std::pair<int, int> cases[] = {{1, 30}, {100000, 32500}, {110, 120}, {121, 120}, {35, 40}, {45, 50}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(CameraFeaturesLoader::nearestSupportedExposure(1, value), expected) << value;
    // The two extremes of the second argument: zero must end at the longest exposure without
    // failing, and the largest 32-bit value at the shortest.
    EXPECT_EQ(CameraFeaturesLoader::exposureFromSensorTiming(0, 0, 1), 32500);
    EXPECT_EQ(CameraFeaturesLoader::exposureFromSensorTiming(0, 0xFFFFFFFFu, 1), 30);
}

// Type 2 gets the prefix PC01, types 0, 1 and 3 get PC00, and the number is padded to six digits.
// Padding never cuts: 1234567 keeps its seven digits and makes the serial one character longer.
// Number 0 with type 0 means no serial and gives a null string.
TEST(CameraFeatures, SerialsArePrefixedAndPadded)
{
    EXPECT_EQ(CameraFeaturesLoader::formatSerial(0, 0), QString());
    EXPECT_EQ(CameraFeaturesLoader::formatSerial(0, 7), QStringLiteral("PC00000007"));
    EXPECT_EQ(CameraFeaturesLoader::formatSerial(3, 7), QStringLiteral("PC00000007"));
    EXPECT_EQ(CameraFeaturesLoader::formatSerial(2, 42), QStringLiteral("PC01000042"));
    EXPECT_EQ(CameraFeaturesLoader::formatSerial(1, 1234567), QStringLiteral("PC001234567"));
}

TEST(CaptureDevice, NamesAndSerialComeFromTheNetworkName)
{
    CaptureDevice d(QStringLiteral("IXA_PC01000042"), QStringLiteral("id"), QNetworkConfiguration());
    EXPECT_EQ(d.displayName(), QStringLiteral("IXA PC01000042"));
    EXPECT_EQ(d.cameraSerial(), QStringLiteral("PC01000042"));
    // A serial set explicitly replaces the one taken from the network name.
    d.setCameraSerial(QStringLiteral("PC01000099"));
    EXPECT_EQ(d.cameraSerial(), QStringLiteral("PC01000099"));
    // Here the name contains IXA but has no serial after it, so the serial stays empty while the
    // underscore still becomes a space.
    CaptureDevice lab(QStringLiteral("Lab IXA_2"), QString(), QNetworkConfiguration());
    EXPECT_EQ(lab.displayName(), QStringLiteral("Lab IXA 2"));
    EXPECT_EQ(lab.cameraSerial(), QString());
}

TEST(CaptureDevice, OffersQmlOnlyAutoConnectAndTheLiveCaptureTime)
{
    // Everything else the camera manager sets through plain setters; QML writes the three
    // writable properties through their WRITE accessors.
    const QMetaObject& meta = CaptureDevice::staticMetaObject;
    QStringList callable;
    // Starting at methodOffset() leaves out what QObject itself declares. Signals are skipped
    // below, so slots and invokable methods remain, and adding either to the class changes this
    // list.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() != QMetaMethod::Signal)
            callable.append(QString::fromLatin1(method.methodSignature()));
    }
    EXPECT_EQ(callable, (QStringList{QStringLiteral("setAutoConnect(bool)"), QStringLiteral("getCapturingTime()")}));
    for (const char* name : {"autoConnect", "skipVersion", "calibUpdateNotificationDismissed"})
        EXPECT_TRUE(meta.property(meta.indexOfProperty(name)).isWritable()) << name;
    CaptureDevice d;
    QSignalSpy skip(&d, &CaptureDevice::skipVersionChanged);
    // setProperty() returns true only for a property declared in the class; an unknown name would
    // become a dynamic property and return false.
    EXPECT_TRUE(d.setProperty("skipVersion", QStringLiteral("2.1")));
    EXPECT_EQ(skip.size(), 1);
}

TEST(CaptureDevice, StartsWithItsDefaults)
{
    CaptureDevice d;
    EXPECT_EQ(d.connectedClients(), -1);
    EXPECT_EQ(d.batteryCapacity(), -1);
    EXPECT_EQ(d.batteryTimeToEmpty(), -1);
    // The sentinel lies below absolute zero, so it can't be mistaken for a measured temperature in
    // Celsius.
    EXPECT_EQ(d.temperatureProcessor(), -9999.0);
    EXPECT_EQ(d.temperatureSurface(), -9999.0);
    EXPECT_EQ(d.illuminance(), 5003);
    EXPECT_EQ(d.gain(), 32);
    EXPECT_EQ(d.exposure(), CaptureDevice::makeExposureMap(120, -1, -1, 0, 0, -1, -1));
    // The count isn't stored as given: 3 reads back as 2. The -1 before a report stays distinct
    // from zero clients.
    d.setConnectedClients(3);
    EXPECT_EQ(d.connectedClients(), 2);
}

// Repeating a call with the same value shows which setters compare first. Time-lapse interval,
// time to empty and free capacity signal once for two equal calls; battery capacity and the media
// capacity pair signal both times, so their receivers must cope with repeats.
TEST(CaptureDevice, SettersEmitOnChangeExceptTheAlwaysEmittingOnes)
{
    CaptureDevice d;
    QSignalSpy interval(&d, &CaptureDevice::timelapseIntervalChanged);
    d.setTimelapseInterval(45);
    d.setTimelapseInterval(45);
    ASSERT_EQ(interval.size(), 1);
    // The setter takes frames and the signal carries seconds: 45 frames at 30 per second are 1.5.
    EXPECT_DOUBLE_EQ(interval.at(0).at(0).toDouble(), 1.5);
    QSignalSpy capacity(&d, &CaptureDevice::batteryCapacityChanged);
    QSignalSpy toEmpty(&d, &CaptureDevice::batteryTimeToEmptyChanged);
    d.setBatteryCapacity(50);
    d.setBatteryCapacity(50);
    d.setBatteryTimeToEmpty(9);
    d.setBatteryTimeToEmpty(9);
    EXPECT_EQ(capacity.size(), 2);
    EXPECT_EQ(toEmpty.size(), 1);
    QSignalSpy freeBytes(&d, &CaptureDevice::mediaFreeCapacityChanged);
    QSignalSpy pair(&d, &CaptureDevice::mediaCapacityChanged);
    d.setMediaCapacity(5, 10);
    d.setMediaCapacity(5, 10);
    EXPECT_EQ(freeBytes.size(), 1);
    ASSERT_EQ(pair.size(), 2);
    EXPECT_EQ(pair.at(1).at(0).toULongLong(), 5u);
    QSignalSpy temperature(&d, &CaptureDevice::temperatureSurfaceChanged);
    // NaN compares unequal even to itself, so a repeated NaN counts as a change and is signalled
    // again.
    d.setTemperatureSurface(qQNaN());
    d.setTemperatureSurface(qQNaN());
    EXPECT_EQ(temperature.size(), 2);
}

// The reset depends on the state being left, not on the one entered. Connected to Available clears
// media and time-lapse but keeps the battery at 70, while Available to NotInReach leaves the media
// flag alone.
TEST(CaptureDevice, LeavingConnectedClearsMediaAndTimelapseOnly)
{
    CaptureDevice d;
    d.setStatus(CaptureDevice::Connected);
    d.setMediaPresent(true);
    d.setMediaCapacity(5, 10);
    d.setTimelapseInterval(60);
    d.setBatteryCapacity(70);
    QSignalSpy pair(&d, &CaptureDevice::mediaCapacityChanged);
    d.setStatus(CaptureDevice::Available);
    EXPECT_FALSE(d.mediaPresent());
    EXPECT_EQ(d.mediaFreeCapacity(), 0u);
    EXPECT_EQ(d.timelapseInterval(), 0.0);
    EXPECT_EQ(d.batteryCapacity(), 70);
    // The reset announces the cleared capacity once; the spy was created after the first
    // setMediaCapacity(), so that call isn't counted.
    ASSERT_EQ(pair.size(), 1);
    d.setMediaPresent(true);
    d.setStatus(CaptureDevice::NotInReach);
    EXPECT_TRUE(d.mediaPresent());
    d.setStatus(CaptureDevice::Available);
    // Available reached from NotInReach counts as coming into reach. Reached from Connecting it
    // doesn't, because the camera was already there.
    EXPECT_TRUE(d.cameIntoReach());
    d.setStatus(CaptureDevice::Connecting);
    d.setStatus(CaptureDevice::Available);
    EXPECT_FALSE(d.cameIntoReach());
}

TEST(CaptureDevice, CaptureClockRunsBetweenReports)
{
    CaptureDevice d;
    // A reported time is kept as the base even while not capturing, but reads as 0 until capturing
    // starts; then the clock counts up from 300.
    d.setCapturingTime(300);
    EXPECT_EQ(d.getCapturingTime(), 0u);
    d.setCapturing(true);
    QTest::qWait(100);
    const uint running = d.getCapturingTime();
    // Only a lower bound is checked, since a wait may last longer than asked on a busy machine.
    EXPECT_GE(running, 303u); // at least 100 ms = 3 frames on top of the base
    d.setCapturing(false);
    EXPECT_GE(d.getCapturingTime(), 303u);
    // Stopping freezes the clock at its last value instead of resetting it to 0, so two readings
    // 50 ms apart must match.
    const uint stopped = d.getCapturingTime();
    QTest::qWait(50);
    EXPECT_EQ(d.getCapturingTime(), stopped);
}

namespace {

using DeviceModel = SorvantaListModel<CaptureDevice>;

// The comparators dereference the pointers, so devices are ordered by content and not by address.
// Two are needed because descending order isn't the exact reverse of ascending.
std::unique_ptr<DeviceModel> makeModel()
{
    return std::make_unique<DeviceModel>([](CaptureDevice* a, CaptureDevice* b) { return *a < *b; },
                                         [](CaptureDevice* a, CaptureDevice* b) { return *a > *b; });
}

// Owns the devices whose raw pointers the model holds. Growing the vector moves the unique_ptrs
// but not the devices, so earlier pointers stay valid. Declare it before the model, as the tests
// do, so that the devices are destroyed after it.
struct Devices
{
    std::vector<std::unique_ptr<CaptureDevice>> owned;
    CaptureDevice* add(const char* name, CaptureDevice::ConnectionState state)
    {
        owned.push_back(std::make_unique<CaptureDevice>(QString::fromLatin1(name), QString(), QNetworkConfiguration()));
        owned.back()->setStatus(state);
        return owned.back().get();
    }
};

} // namespace

TEST(SorvantaListModel, InsertsAtTheLowerBoundAndCounts)
{
    Devices devices;
    auto model = makeModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy counts(model.get(), &AbstractSorvantaListModel::rowCountChanged);
    CaptureDevice* b = devices.add("b", CaptureDevice::Available);
    model->insertSorted(b);
    ASSERT_EQ(inserted.size(), 1);
    // Argument 1 of rowsInserted is the first new row; argument 0 is the parent index.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(counts.at(0).at(0).toInt(), 1);
    CaptureDevice* twin = devices.add("b", CaptureDevice::Available);
    model->insertSorted(twin);
    EXPECT_EQ(model->getItem(0).value<CaptureDevice*>(), twin); // equal items go before
    EXPECT_EQ(model->count(), 2);
    EXPECT_FALSE(model->getItem(-1).isValid());
    EXPECT_FALSE(model->getItem(2).isValid());
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::DisplayRole).isValid());
    // 257 is Qt::UserRole + 1, the role under which QML delegates reach the item as "data".
    EXPECT_EQ(model->roleNames().value(257), QByteArray("data"));
}

TEST(SorvantaListModel, SortMovesSingleRows)
{
    Devices devices;
    auto model = makeModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    CaptureDevice* a = devices.add("a", CaptureDevice::Available);
    CaptureDevice* b = devices.add("b", CaptureDevice::Available);
    CaptureDevice* c = devices.add("c", CaptureDevice::Available);
    for (CaptureDevice* d : {a, b, c})
        model->insertSorted(d);
    // Reorder behind the model's back: C, A, B by state.
    c->setStatus(CaptureDevice::NewDevice);
    // NewDevice sorts before Available, so this leaves C, A, B. The spies are created afterwards
    // and see only the second sort.
    model->sort(0, Qt::AscendingOrder);
    c->setStatus(CaptureDevice::Available);
    QSignalSpy moved(model.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy counts(model.get(), &AbstractSorvantaListModel::rowCountChanged);
    model->sort(0, Qt::AscendingOrder);
    // From C, A, B, moving A from row 1 to 0 gives A, C, B; moving B from row 2 to 1 gives A, B,
    // C. Rows are moved and not reset, so views can keep their selection and scroll position.
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved.at(0).at(1).toInt(), 1); // A from row 1
    EXPECT_EQ(moved.at(0).at(4).toInt(), 0); // to row 0
    EXPECT_EQ(moved.at(1).at(1).toInt(), 2);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(counts.size(), 0);
    EXPECT_EQ(model->itemList(), (QList<CaptureDevice*>{a, b, c}));
    moved.clear();
    model->sort(0, Qt::AscendingOrder);
    EXPECT_EQ(moved.size(), 0);
}

TEST(SorvantaListModel, DeviceOrderingsPutStatesThenNames)
{
    Devices devices;
    CaptureDevice* a = devices.add("b", CaptureDevice::Connected);
    CaptureDevice* b = devices.add("a", CaptureDevice::Available);
    CaptureDevice* c = devices.add("a", CaptureDevice::Connected);
    auto model = makeModel();
    for (CaptureDevice* d : {a, b, c})
        model->insertSorted(d);
    // Available comes before Connected, and within Connected the name "a" comes before "b".
    EXPECT_EQ(model->itemList(), (QList<CaptureDevice*>{b, c, a}));
    QSignalSpy moved(model.get(), &QAbstractItemModel::rowsMoved);
    model->setSortOrder(Qt::DescendingOrder);
    // Descending turns round the states only: Connected now comes first, but names within it still
    // run from "a" to "b".
    EXPECT_EQ(model->itemList(), (QList<CaptureDevice*>{c, a, b}));
    EXPECT_GT(moved.size(), 0);
    moved.clear();
    model->setSortOrder(Qt::DescendingOrder);
    EXPECT_EQ(moved.size(), 0);
}

TEST(SorvantaListModel, ClearAndRemoveAnnounceOnlyWhatTheyChange)
{
    Devices devices;
    auto model = makeModel();
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy counts(model.get(), &AbstractSorvantaListModel::rowCountChanged);
    model->clear();
    EXPECT_EQ(removed.size(), 0);
    // Clearing an empty model removes no rows, yet still reports a count of 0.
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts.at(0).at(0).toInt(), 0);
    CaptureDevice* stranger = devices.add("x", CaptureDevice::Busy);
    for (const char* name : {"a", "b", "c"})
        model->insertSorted(devices.add(name, CaptureDevice::Available));
    removed.clear();
    // This device was never inserted, so removing it must be silent.
    model->removeItem(stranger);
    EXPECT_EQ(removed.size(), 0);
    model->removeItem(model->itemList().at(1));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 1);
    model->clear();
    // The spy still holds the single removal, so this is the second signal: the two remaining
    // rows, 0 to 1, go in one step.
    ASSERT_EQ(removed.size(), 2);
    EXPECT_EQ(removed.at(1).at(1).toInt(), 0);
    EXPECT_EQ(removed.at(1).at(2).toInt(), 1);
    EXPECT_EQ(model->count(), 0);
}
