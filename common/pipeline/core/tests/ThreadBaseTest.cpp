/*
 * Checks how ThreadBase orders its hooks and its loop across threads, using a stage whose loop
 * blocks on a condition variable until onStop ends its input. The thread tests call start, wait
 * until the loop is blocked, call stop and then read the recorded steps. One mutex guards the step
 * log and both flags. The last two tests cover the process-wide calibration database pointer,
 * which a stage picks up when constructed; both unpublish what they published, so the pointer is
 * null again for whatever runs next.
 */
#include "ThreadBase.h"
#include "ProcessCalibrationDatabase.h"

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bounds each single wait, so a wake-up that never comes turns into a failed check instead of a
// hanging test run.
constexpr unsigned long kPatienceMs = 10000;

// A stage whose loop waits for an input that only its onStop ends, the way a stage waits on a
// pool until the pool is aborted. Records which thread ran each step.
class WaitingStage : public ThreadBase
{
public:
    explicit WaitingStage(const std::string& name)
        : ThreadBase(name)
    {
    }

    struct Step
    {
        std::string what;
        std::thread::id thread;
    };

    std::vector<Step> steps()
    {
        // The copy is made under the lock because the loop thread may still be appending to the
        // original.
        QMutexLocker locker(&mutex);
        return recorded;
    }

    // Waits, bounded, until the loop is blocked on its input.
    bool waitUntilLooping()
    {
        QMutexLocker locker(&mutex);
        // The flag is tested before waiting, since a wakeAll sent while nobody waits is lost; a
        // loop that began earlier is still noticed.
        while (!looping) {
            if (!changed.wait(&mutex, kPatienceMs)) {
                return false;
            }
        }
        return true;
    }

    void onStart() override { record("onStart"); }

    void onStop() override
    {
        // Must come before the locker below: record takes the same non-recursive mutex and would
        // deadlock if it were already held.
        record("onStop");
        QMutexLocker locker(&mutex);
        inputEnded = true;
        changed.wakeAll();
    }

protected:
    void run() override
    {
        record("run");
        QMutexLocker locker(&mutex);
        // The mutex stays held from here until the wait below releases it, so waitUntilLooping
        // cannot return before the loop is really blocked.
        looping = true;
        changed.wakeAll();
        while (!inputEnded) {
            if (!changed.wait(&mutex, kPatienceMs)) {
                // Appends directly because the mutex is already held, which rules out record. The
                // different text makes a test that expects "loop left" fail on a timeout.
                recorded.push_back({"timed out", std::this_thread::get_id()});
                return;
            }
        }
        recorded.push_back({"loop left", std::this_thread::get_id()});
    }

private:
    void record(const std::string& what)
    {
        QMutexLocker locker(&mutex);
        recorded.push_back({what, std::this_thread::get_id()});
    }

    QMutex mutex;
    QWaitCondition changed;
    bool looping = false;
    bool inputEnded = false;
    std::vector<Step> recorded;
};

// A stage that checks its configuration before its thread starts.
class UnconfiguredStage : public WaitingStage
{
public:
    UnconfiguredStage()
        : WaitingStage("Unconfigured")
    {
    }
    // Replaces the base start without calling it, so neither the hook nor the thread runs. A
    // non-empty string is the error; an empty one means success.
    QString start() override { return QStringLiteral("no output pool"); }
};

CalibrationDatabase* fakeDatabase(int& storage)
{
    // Only the pointer's identity matters here; it is never followed.
    return reinterpret_cast<CalibrationDatabase*>(&storage);
}

} // namespace

TEST(ThreadBase, EmptyNameBecomesUnkownThreadAlsoAsObjectName)
{
    WaitingStage unnamed("");
    EXPECT_EQ(unnamed.name, "unkownThread");
    EXPECT_EQ(unnamed.objectName(), QStringLiteral("unkownThread"));
    WaitingStage named("ClipSelector \xc3\xa9");
    EXPECT_EQ(named.objectName(), QString::fromUtf8("ClipSelector \xc3\xa9"));
    EXPECT_EQ(named.verbosity, 1);
}

TEST(ThreadBase, StartRunsTheHookOnTheOwnerThenTheLoopOnItsOwnThread)
{
    WaitingStage stage("Renderer");
    EXPECT_TRUE(stage.start().isEmpty());
    // Without this wait, onStop could be recorded before run, and the fixed order checked below
    // would not hold.
    ASSERT_TRUE(stage.waitUntilLooping()) << "the loop never began";
    EXPECT_TRUE(stage.stop().isEmpty());

    const auto steps = stage.steps();
    ASSERT_EQ(steps.size(), 4u);
    const std::thread::id owner = std::this_thread::get_id();
    EXPECT_EQ(steps[0].what, "onStart");
    EXPECT_EQ(steps[0].thread, owner);
    EXPECT_EQ(steps[1].what, "run");
    EXPECT_NE(steps[1].thread, owner);
    EXPECT_EQ(steps[2].what, "onStop");
    EXPECT_EQ(steps[2].thread, owner);
    EXPECT_EQ(steps[3].what, "loop left");
    EXPECT_EQ(steps[3].thread, steps[1].thread);
}

TEST(ThreadBase, StopEndsTheWaitThroughItsHookAndReturnsOnlyAfterTheLoop)
{
    WaitingStage stage("Writer");
    ASSERT_TRUE(stage.start().isEmpty());
    ASSERT_TRUE(stage.waitUntilLooping());
    ASSERT_TRUE(stage.stop().isEmpty());
    // Whatever the loop did last happened before stop returned.
    EXPECT_TRUE(stage.isFinished());
    EXPECT_EQ(stage.steps().back().what, "loop left");
}

TEST(ThreadBase, StartErrorOfAStageReachesTheOwnerAndNoThreadRuns)
{
    UnconfiguredStage unconfigured;
    ThreadBase& stage = unconfigured;
    EXPECT_EQ(stage.start(), QStringLiteral("no output pool"));
    EXPECT_FALSE(stage.isRunning());
    EXPECT_TRUE(unconfigured.steps().empty());
}

TEST(ThreadBase, CalibrationDatabaseIsTakenOnceAtConstruction)
{
    int storage = 0;
    CalibrationDatabase* database = fakeDatabase(storage);
    WaitingStage before("before");
    ProcessCalibrationDatabase::publish(database);
    WaitingStage during("during");
    ProcessCalibrationDatabase::unpublish(database);
    WaitingStage after("after");

    EXPECT_EQ(before.calibrationDatabase, nullptr);
    EXPECT_EQ(during.calibrationDatabase, database);
    EXPECT_EQ(after.calibrationDatabase, nullptr);
}

TEST(ProcessCalibrationDatabase, AnOlderRuntimeDoesNotUnpublishANewerOne)
{
    int first = 0;
    int second = 0;
    ProcessCalibrationDatabase::publish(fakeDatabase(first));
    ProcessCalibrationDatabase::publish(fakeDatabase(second));
    // The first pointer is no longer the published one, so this call must leave the second in
    // place.
    ProcessCalibrationDatabase::unpublish(fakeDatabase(first));
    EXPECT_EQ(ProcessCalibrationDatabase::get(), fakeDatabase(second));
    ProcessCalibrationDatabase::unpublish(fakeDatabase(second));
    EXPECT_EQ(ProcessCalibrationDatabase::get(), nullptr);
}
