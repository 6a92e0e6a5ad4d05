/*
 * Writes calibration packages through the fixture and checks what the store answers for a ticket,
 * a key and a selector. Most tests share one Lua chunk that mixes good entries with malformed
 * ones, so found and missing values come from the same package. The store remembers what it found
 * for a device, a missing package or value included, so a test that changes the package or the
 * ticket's metadata calls removeDevice before it expects a new answer. The last test runs queries
 * and removals against each other from several threads.
 */
#include "StoreFixture.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Some entries are malformed on purpose and must read as missing: the 4000K matrix has a string in
// its second row, the 3000K gain is a number where an array belongs, and the 6000K brightness is
// text. The scale 1e39 is a valid Lua number but exceeds the largest float, about 3.4e38, so it is
// expected as infinity and not as missing.
const QByteArray colourTables = "other = {\n"
                                "  CCM = { ['5000K'] = " +
                                CalibrationPackage::luaMatrix({1.5, -0.25, -0.25, -0.125, 1.25, -0.125, 0, -0.5, 1.5}) +
                                ",\n"
                                "          ['6500K'] = " +
                                CalibrationPackage::luaMatrix({2, 0, 0, 0, 2, 0, 0, 0, 2}) +
                                " },\n"
                                "  deviceCCM = { ['5000K'] = " +
                                CalibrationPackage::luaMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9}) +
                                ",\n"
                                "                ['4000K'] = {[0]={[0]=1,2,3}, {[0]=4,5,'x'}, {[0]=7,8,9}} },\n"
                                "  wpgain = { ['5000K'] = " +
                                CalibrationPackage::luaArray({1.75, 1, 1, 2.25}) +
                                ", ['3000K'] = 4 },\n"
                                "  brightness = { ['5000K'] = 0.75, ['6000K'] = 'bright' },\n"
                                "  scale = { ['5000K'] = 1e39 },\n"
                                "  cx = 1010.5, fieldofview = 190, blacklevel = 64,\n"
                                "  pixdefect = " +
                                CalibrationPackage::luaArray({4100, 2050, 0}) +
                                ",\n"
                                "}\n";

class CalibrationStore : public StoreFixture
{
};

struct ColourCase
{
    CalibrationKey key;
    int32_t kelvin;
    std::vector<float> expected; // empty: missing
};

// The temperature selects the entry by its whole key: 500 finds nothing although 5000 begins with
// the same digits.
TEST_F(CalibrationStore, ColourTablesAreReadAtTheAskedTemperature)
{
    write(package(colourTables));
    const ColourCase cases[] = {
        {CalibrationKey::CCM, 5000, {1.5f, -0.25f, -0.25f, -0.125f, 1.25f, -0.125f, 0, -0.5f, 1.5f}},
        {CalibrationKey::CCM, 6500, {2, 0, 0, 0, 2, 0, 0, 0, 2}},
        {CalibrationKey::CCM, 500, {}},
        {CalibrationKey::deviceCCM, 5000, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {CalibrationKey::deviceCCM, 4000, {}},
        {CalibrationKey::wpgain, 5000, {1.75f, 1, 1, 2.25f}},
        {CalibrationKey::wpgain, 3000, {}},
        {CalibrationKey::brightness, 5000, {0.75f}},
        {CalibrationKey::brightness, 6000, {}},
        {CalibrationKey::scale, 5000, {std::numeric_limits<float>::infinity()}},
    };
    for (const ColourCase& c : cases) {
        const auto value = store().getData(ticket(), c.key, c.kelvin);
        // A missing value compares as an empty vector, so this one check serves the found and the
        // missing cases alike.
        EXPECT_EQ(floats(value), c.expected) << int(c.key) << " at " << c.kelvin;
        if (value) {
            EXPECT_EQ(value->dimensions().sampleType, Dimensions::Float);
            EXPECT_EQ(int(value->dimensions().width * value->dimensions().height), int(c.expected.size()));
            // Later queries get the same frame.
            EXPECT_EQ(store().getData(ticket(), c.key, c.kelvin), value);
        }
    }
    Matrix3 m;
    ASSERT_TRUE(store().getMatrix3(ticket(), CalibrationKey::CCM, 5000, m));
    // Row 2, column 1 is element 2 * 3 + 1 = 7 of the nine values written, which is -0.5. Swapped
    // arguments would give element 5, -0.125, so this also pins the order of the indices.
    EXPECT_EQ(m.at(2, 1), -0.5f);
    float gains[4] = {};
    ASSERT_TRUE(store().getVector4(ticket(), CalibrationKey::wpgain, 5000, gains));
    EXPECT_EQ(gains[3], 2.25f);
    // An arbitrary start value shows that a failed getScalar leaves the caller's variable
    // untouched.
    float brightness = 42.0f;
    EXPECT_FALSE(store().getScalar(ticket(), CalibrationKey::brightness, 7000, brightness));
    EXPECT_EQ(brightness, 42.0f);
    EXPECT_TRUE(store().getScalar(ticket(), CalibrationKey::brightness, 5000, brightness));
    EXPECT_EQ(brightness, 0.75f);
    // Sensor 1 was given no metadata, and sensor 0's tables must not stand in for it.
    EXPECT_TRUE(floats(store().getData(ticket(1), CalibrationKey::CCM, 5000)).empty());
}

// A selector of 0 or -1 takes the temperature from the frame's metadata, but the answer is
// remembered under the selector and not under that temperature. Whichever frame asks first
// therefore decides what later frames get, until the device is removed.
TEST_F(CalibrationStore, FrameTemperatureIsKeptUnderTheArgumentAsGiven)
{
    write(package(colourTables));
    EXPECT_FALSE(store().getData(ticket(), CalibrationKey::CCM, 0));
    // Remembered as missing for a1 = 0, even for a frame that carries a temperature.
    EXPECT_FALSE(store().getData(ticketWithMetadata(6500), CalibrationKey::CCM, 0));
    // Without this the missing answer remembered above would be returned again.
    store().removeDevice(device);
    EXPECT_EQ(floats(store().getData(ticketWithMetadata(6500), CalibrationKey::CCM, 0)),
              (std::vector<float>{2, 0, 0, 0, 2, 0, 0, 0, 2}));
    // The first frame's temperature stays for a1 = 0; a1 = -1 is an entry of its own.
    EXPECT_EQ(floats(store().getData(ticketWithMetadata(5000), CalibrationKey::CCM, 0))[0], 2.0f);
    EXPECT_EQ(floats(store().getData(ticketWithMetadata(5000), CalibrationKey::CCM, -1))[0], 1.5f);
}

// Each key is asked twice, so a first query that left something behind would show in the second.
TEST_F(CalibrationStore, KeysWithoutValuesGiveNothingAndRememberNothing)
{
    write(package(colourTables));
    for (int key : {7, 8, 10, 13, 27, 28, 99, -1}) {
        EXPECT_FALSE(store().getData(ticket(), CalibrationKey(key), 0)) << key;
        EXPECT_FALSE(store().getData(ticket(), CalibrationKey(key), 0)) << key;
    }
    // Key 7 through getData left nothing behind for its own getter.
    EXPECT_EQ(store().getSensorIntParameter(ticket(), CalibrationKey::IntegerBlackLevel, -1), 64);
    EXPECT_EQ(store().getSensorParameter(ticket(), CalibrationKey::cx, -1), 1010.5f);
}

// The second pass repeats every query, so a remembered answer or default must equal the first one.
// Sensor 1 holds a string and a number far beyond an int, and both fall back to the caller's
// default. So do yaw, which the table lacks, CCM, which is no single number, and cx when asked for
// as an integer.
TEST_F(CalibrationStore, SensorParametersAndTheirDefaults)
{
    write(package(colourTables, "other = { fieldofview = 'wide', blacklevel = 1.5e300 }"));
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(store().getSensorParameter(ticket(), CalibrationKey::fieldofview, 180), 190.0f);
        EXPECT_EQ(store().getSensorParameter(ticket(), CalibrationKey::yaw, 180), 180.0f);
        EXPECT_EQ(store().getSensorParameter(ticket(1), CalibrationKey::fieldofview, 180), 180.0f);
        EXPECT_EQ(store().getSensorParameter(ticket(), CalibrationKey::CCM, 3), 3.0f);
        EXPECT_EQ(store().getSensorIntParameter(ticket(), CalibrationKey::IntegerBlackLevel, 0), 64);
        EXPECT_EQ(store().getSensorIntParameter(ticket(1), CalibrationKey::IntegerBlackLevel, -7), -7);
        EXPECT_EQ(store().getSensorIntParameter(ticket(), CalibrationKey::cx, -7), -7);
    }
}

// The black level is a by-product of loading the spatial image: until that has been asked for, the
// caller's default comes back, and this early default is not remembered. Afterwards it is 10, the
// mean of the sixteen equal samples.
TEST_F(CalibrationStore, BlackLevelComesWithTheSpatialBlackLevel)
{
    CalibrationPackage p = package("other = { ['spatial-black'] = 'black.pfm' }");
    p.addSensorMember(sensor0, "black.pfm", CalibrationPackage::pfm(4, 4, std::vector<float>(16, 10.0f)));
    write(p);
    EXPECT_EQ(store().getSensorParameter(ticket(), CalibrationKey::BlackLevel, -1), -1.0f);
    const auto black = store().getData(ticket(), CalibrationKey::SpatialBlackLevel, 64);
    ASSERT_TRUE(black);
    // The 4 x 4 image is resampled to 60 x 60 values in each of 4 channels, 14400 in all.
    EXPECT_EQ(floats(black), std::vector<float>(14400, 10.0f));
    EXPECT_EQ(store().getSensorParameter(ticket(), CalibrationKey::BlackLevel, -1), 10.0f);
    EXPECT_FALSE(store().getData(ticket(), CalibrationKey::BlackLevel, 0));
    // Sensor 1 has no image: the fallback, and the black level 2.
    EXPECT_EQ(floats(store().getData(ticket(1), CalibrationKey::SpatialBlackLevel, 64)),
              std::vector<float>(14400, 64.0f));
    EXPECT_EQ(store().getSensorParameter(ticket(1), CalibrationKey::BlackLevel, -1), 2.0f);
}

// Defects are stored as flat indices into rows of 2048 pixels and come out as column and row, with
// rows 0 and 1, 2 and 3 and so on exchanged. 4100 = 2 * 2048 + 4 is column 4 of row 2, which gives
// (4, 3); 2050 is column 2 of row 1, which gives (2, 0); 0 gives (0, 1).
TEST_F(CalibrationStore, DeadPixelsSwapRowPairs)
{
    write(package(colourTables, "other = { pixdefect = 3 }\nother_pixdefect = {[0]=4095, 2048}"));
    EXPECT_FALSE(store().getData(ticket(), CalibrationKey::DeadPixelList)) << "needs the camera's metadata";
    // The refusal above is remembered for the device, so it has to be forgotten before a ticket
    // with metadata can succeed.
    store().removeDevice(device);
    const auto list = store().getData(ticketWithMetadata(5000), CalibrationKey::DeadPixelList);
    ASSERT_TRUE(list);
    EXPECT_EQ(std::string(list->name()).rfind("DeadPixelList for PC00000123:0", 0), 0u);
    EXPECT_EQ(list->dimensions().layout, Dimensions::Packed);
    EXPECT_EQ(list->dimensions().channels, 2);
    EXPECT_EQ(list->dimensions().width, 3);
    std::vector<uint16_t> pixels(6);
    ASSERT_EQ(list->byteSize(), 12u);
    std::memcpy(pixels.data(), list->hostData(), 12);
    EXPECT_EQ(pixels, (std::vector<uint16_t>{4, 3, 2, 0, 0, 1}));
    // Sensor 1's pixdefect is a number and no list, so the global other_pixdefect is used: 4095 is
    // column 2047 of row 1 and 2048 is column 0 of row 1, and both move to row 0.
    const auto fallback = store().getData(ticketWithMetadata(5000, 1), CalibrationKey::DeadPixelList);
    ASSERT_TRUE(fallback);
    std::memcpy(pixels.data(), fallback->hostData(), 8);
    EXPECT_EQ(std::vector<uint16_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint16_t>{2047, 0, 0, 0}));
}

// A list must run from index 0 without a gap and hold only integers in range. The first chunk
// starts at 1, as plain Lua arrays do. In the last one the keys double after a gap at 3, where
// Lua's length operator may report a border far beyond the gap, so the length alone proves
// nothing.
TEST_F(CalibrationStore, DeadPixelListsWithGapsOrOtherValuesAreMissing)
{
    const char* const chunks[] = {
        "other = { pixdefect = {1, 2, 3} }",
        "other = { pixdefect = {[0]=1, 2, 'x'} }",
        "other = { pixdefect = {[0]=1, 2.5e300} }",
        "other = { pixdefect = {[0]=1, [1]=2, [2]=3, [4]=5, [8]=9, [16]=1, [32]=1, [64]=1, [128]=1, [256]=1} }",
    };
    for (const char* chunk : chunks) {
        write(package(chunk));
        store().removeDevice(device);
        EXPECT_FALSE(store().getData(ticketWithMetadata(5000), CalibrationKey::DeadPixelList)) << chunk;
    }
}

// The pool name carries the device but not the sensor, so equal names must not make the store hand
// one sensor's frame to the other.
TEST_F(CalibrationStore, TwoSensorsGetTwoFramesOfOnePoolName)
{
    write(package(colourTables, colourTables));
    const auto first = store().getData(ticket(0), CalibrationKey::CCM, 5000);
    const auto second = store().getData(ticket(1), CalibrationKey::CCM, 5000);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(std::string(first->name()), std::string(second->name()));
    // rfind with position 0 can only match at the start, which makes this a prefix check.
    EXPECT_EQ(std::string(first->name()).rfind("CCM for PC00000123", 0), 0u);
}

// That no package was found is remembered too, for the values and for the file name. Removing
// another device does not clear it.
TEST_F(CalibrationStore, PackageAddedLaterIsUnseenUntilTheDeviceIsRemoved)
{
    EXPECT_FALSE(store().getData(ticket(), CalibrationKey::CCM, 5000));
    EXPECT_TRUE(store().calibrationFileName(ticket()).isEmpty());
    write(package(colourTables));
    EXPECT_FALSE(store().getData(ticket(), CalibrationKey::CCM, 5000));
    EXPECT_TRUE(store().calibrationFileName(ticket()).isEmpty());
    store().removeDevice("PC99999999");
    EXPECT_FALSE(store().getData(ticket(), CalibrationKey::CCM, 5000));
    store().removeDevice(device);
    EXPECT_TRUE(store().getData(ticket(), CalibrationKey::CCM, 5000));
    EXPECT_EQ(store().calibrationFileName(ticket()), CalibrationPackage::fileName(7, device, "00000001"));
    // A ticket without a device id has no package, hence no name.
    Ticket anonymous;
    EXPECT_TRUE(store().calibrationFileName(anonymous).isEmpty());
}

TEST_F(CalibrationStore, HeldFramesOutliveRemoval)
{
    write(package(colourTables));
    const auto held = store().getData(ticket(), CalibrationKey::CCM, 5000);
    store().removeDevice(device);
    const auto rebuilt = store().getData(ticket(), CalibrationKey::CCM, 5000);
    ASSERT_TRUE(held);
    ASSERT_TRUE(rebuilt);
    // The first frame is still held here, so its address cannot have been reused: different
    // pointers mean that a new frame was built.
    EXPECT_NE(held, rebuilt);
    EXPECT_EQ(floats(held), floats(rebuilt));
    // The frame has to own its samples, as it is read after the database is gone.
    database.reset();
    EXPECT_EQ(floats(held)[0], 1.5f);
}

// Chunks that never end, exhaust memory, arrive as bytecode or call print must yield missing
// values, without hanging the test. The bytecode is compiled from the good tables, so a matrix
// coming back would show that it had been loaded.
TEST_F(CalibrationStore, HostileMetadataMakesEveryValueMissing)
{
    const QByteArray chunks[] = {CalibrationPackage::endlessLoop(), CalibrationPackage::memoryBomb(),
                                 CalibrationPackage::luaBytecode(colourTables), CalibrationPackage::printCall()};
    for (const QByteArray& chunk : chunks) {
        write(package(chunk));
        store().removeDevice(device);
        EXPECT_FALSE(store().getData(ticket(), CalibrationKey::CCM, 5000));
        EXPECT_EQ(store().getSensorParameter(ticket(), CalibrationKey::cx, -1), -1.0f);
    }
}

TEST_F(CalibrationStore, CsvTablesOfTheSensorOrThePackage)
{
    CalibrationPackage p = package(colourTables);
    p.addSensorMember(sensor0, "lsc.csv", "1,2\n3,4\n").add("tables/gamma.csv", "0.5\n0.25\n").add("empty.csv", "");
    write(p);
    FloatColumns floats;
    ASSERT_TRUE(store().readCsvTable(device, 0, "lsc.csv", floats));
    EXPECT_EQ(floats, (FloatColumns{{1, 3}, {2, 4}}));
    DoubleColumns doubles;
    ASSERT_TRUE(store().readCsvTable(device, -1, "gamma\\.csv$", doubles));
    EXPECT_EQ(doubles, (DoubleColumns{{0.5, 0.25}}));
    DoubleColumns none;
    EXPECT_FALSE(store().readCsvTable(device, -1, "empty.csv", none));
    EXPECT_FALSE(store().readCsvTable(device, 1, "lsc.csv", none));
    EXPECT_FALSE(store().readCsvTable("PC99999999", 0, "lsc.csv", none));
    EXPECT_TRUE(none.empty());
}

// Eight threads ask for values while another keeps making the store forget the camera: every
// answer is complete and right, and nothing deadlocks.
TEST_F(CalibrationStore, QueriesRaceWithRemoval)
{
    write(package(colourTables, colourTables));
    constexpr int queryThreads = 8;
    constexpr int rounds = 500;
    std::atomic<int> wrong{0};
    std::atomic<int> running{queryThreads};
    std::atomic<bool> stop{false};
    std::mutex doneMutex;
    std::condition_variable doneCondition;
    // Called once before the threads start, so that they do not race over whatever the first call
    // sets up.
    store();
    std::vector<std::thread> threads;
    for (int t = 0; t < queryThreads; ++t) {
        // The index is captured by value because the loop changes it while the thread runs.
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                Matrix3 m;
                if (!store().getMatrix3(ticket(t % 2), CalibrationKey::CCM, 5000, m) || m.m[0] != 1.5f) {
                    ++wrong;
                }
                if (store().getSensorParameter(ticket(t % 2), CalibrationKey::cx, -1) != 1010.5f) {
                    ++wrong;
                }
            }
            // The count changes under the mutex the waiter holds while testing it; otherwise the
            // last notification could fall between its test and its sleep and be lost.
            std::lock_guard<std::mutex> lock(doneMutex);
            --running;
            doneCondition.notify_all();
        });
    }
    std::thread remover([&] {
        while (!stop) {
            store().removeDevice(device);
        }
    });
    {
        std::unique_lock<std::mutex> lock(doneMutex);
        const bool finished = doneCondition.wait_for(lock, std::chrono::seconds(120), [&] { return running == 0; });
        if (!finished) {
            ADD_FAILURE() << "queries did not finish";
            // Deadlocked threads could never be joined, so the process ends here instead of
            // hanging in join.
            std::abort();
        }
    }
    // Removal goes on until the last query is done, so every round of the queries can meet it.
    stop = true;
    remover.join();
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
