/*
 * Tests the process-wide SpectralCalibration holder: that racing first requests create one
 * instance, and that later requests switch its custom lamp without registering a lamp twice. The
 * lamp files are written once for the suite, and each configuration names one of them or none. Log
 * messages are counted to tell a new registration from a reselection, and illuminant index -1
 * stands for the current custom lamp.
 */
#include "SpectralCalibration.h"
#include "SpectralTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// The holder lives once per process: these cases share it and run in the order written. The first one
// must be the process's first request for the racing creation to be tried.
class SpectralCalibrationHolder : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        lamps = new QTemporaryDir;
        for (const char* name : {"lampA.csv", "lampB.csv"}) {
            // The fifth character tells the files apart. The header spans 300 to 1100 in steps of
            // 400, so there are three samples: 40, 100, 40 for lamp A and 160, 100, 160 for lamp
            // B.
            const QByteArray level = name[4] == 'A' ? "40" : "160";
            ASSERT_TRUE(writeTextFile(path(name), "lamp\n300\n1100\n400\n<--END_OF_HEADER-->\n" + level + "\n100\n" +
                                                      level + "\n"));
        }
    }
    static void TearDownTestSuite()
    {
        delete lamps;
        lamps = nullptr;
    }

    static QString path(const char* name) { return QDir(lamps->path()).filePath(name); }

    // A null lamp gives an empty path, which means no custom illuminant.
    static SpectralConfig config(const char* lamp)
    {
        SpectralConfig c;
        c.deviceId = "PC00000001";
        c.customIlluminantPath = lamp ? path(lamp).toStdString() : std::string();
        return c;
    }

    static QTemporaryDir* lamps;
};

QTemporaryDir* SpectralCalibrationHolder::lamps = nullptr;

TEST_F(SpectralCalibrationHolder, RacingFirstRequestsBuildOneHolderAndRegisterTheLampOnce)
{
    constexpr int threadCount = 8;
    MessageCatcher messages;
    std::mutex mutex;
    std::condition_variable ready;
    int waiting = 0;
    bool go = false;
    std::vector<SpectralCalibration*> seen(threadCount, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++waiting;
                ready.notify_all();
                // Waiting releases the mutex, so all the threads can gather here before any of
                // them goes on; this makes their first requests overlap as far as possible.
                ready.wait(lock, [&] { return go; });
            }
            // Each thread writes its own element of a vector that is never resized, so no lock is
            // needed, and the results are read after the joins.
            seen[static_cast<size_t>(t)] = SpectralCalibration::instance(config("lampA.csv"), nullptr);
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(ready.wait_for(lock, std::chrono::seconds(30), [&] { return waiting == threadCount; }));
        go = true;
        ready.notify_all();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_NE(seen[0], nullptr);
    for (SpectralCalibration* calibration : seen) {
        EXPECT_EQ(calibration, seen[0]);
    }
    EXPECT_EQ(messages.count("Adding illuminant from file "), 1);
    EXPECT_EQ(messages.count("Illuminant already exist. Skipping..."), 0);
    SpectrumDatabase* database = seen[0]->solver()->database();
    EXPECT_EQ(database->count(Illuminant), 10);
    EXPECT_EQ(database->count(Reflectance), 24);
    EXPECT_EQ(database->measurementCount(), 76);
    // Index 9 is the last of the ten illuminants, the lamp registered by this request.
    EXPECT_EQ(database->illuminantIndexFor(-1), 9);
}

TEST_F(SpectralCalibrationHolder, RegistersANewLampAndReselectsAnEarlierOne)
{
    SpectralCalibration* calibration = SpectralCalibration::instance(config("lampA.csv"), nullptr);
    SpectrumDatabase* database = calibration->solver()->database();
    const int lampA = database->findIlluminant(path("lampA.csv").toStdString());
    ASSERT_GT(lampA, 8);
    // Later counts are compared with this one, because the holder keeps what earlier cases
    // registered.
    const int before = database->count(Illuminant);

    MessageCatcher messages;
    EXPECT_EQ(SpectralCalibration::instance(config("lampA.csv"), nullptr), calibration);
    EXPECT_EQ(messages.count("Adding illuminant from file "), 0) << "an unchanged path registers nothing";

    SpectralCalibration::instance(config("lampB.csv"), nullptr);
    EXPECT_EQ(database->count(Illuminant), before + 1);
    const int lampB = database->illuminantIndexFor(-1);
    EXPECT_EQ(lampB, database->findIlluminant(path("lampB.csv").toStdString()));
    EXPECT_NE(lampB, lampA);
    std::array<float, 9> underB{};
    std::array<float, 9> gainsB{};
    // The gains for lamp B must be read now, since -1 follows the current lamp and the next
    // request changes it.
    ASSERT_TRUE(calibration->solver()->colorCorrectionMatrix(0, underB, gainsB, -1));

    SpectralCalibration::instance(config("lampA.csv"), nullptr);
    EXPECT_EQ(database->count(Illuminant), before + 1);
    // Going back to lamp A finds its entry by path: the count stays the same, one skip message
    // appears, and -1 points to the old index again.
    EXPECT_EQ(messages.count("Illuminant already exist. Skipping..."), 1);
    EXPECT_EQ(database->illuminantIndexFor(-1), lampA);
    std::array<float, 9> underA{};
    std::array<float, 9> gainsA{};
    ASSERT_TRUE(calibration->solver()->colorCorrectionMatrix(0, underA, gainsA, -1));
    EXPECT_NE(gainsA, gainsB) << "a reddish and a bluish lamp need different gains";

    // No custom path: the last one stays registered and current.
    SpectralCalibration::instance(config(nullptr), nullptr);
    EXPECT_EQ(database->illuminantIndexFor(-1), lampA);
}
