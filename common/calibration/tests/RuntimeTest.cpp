/*
 * Follows the calibration store through the life of a RuntimeGL: there is none before, the same
 * one is visible through Runtime, ProcessCalibrationDatabase and a new ThreadBase while it lives,
 * and none is published afterwards. A shared pointer taken in between keeps the store itself
 * alive.
 */
#include "Runtime.h"
#include "CalibrationDatabase.h"
#include "ProcessCalibrationDatabase.h"
#include "ThreadBase.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

TEST(Runtime, PublishesItsStoreForTheStagesWhileItLives)
{
    // Moves the standard paths to Qt's test locations; it has to come before the runtime is
    // created, so that the user's own data directories stay out of the test.
    QStandardPaths::setTestModeEnabled(true);
    ASSERT_EQ(Runtime::calibrationDatabase(), nullptr);
    std::shared_ptr<CalibrationDatabase> shared;
    {
        const RuntimeGL runtime;
        CalibrationDatabase* database = Runtime::calibrationDatabase();
        ASSERT_NE(database, nullptr);
        EXPECT_EQ(ProcessCalibrationDatabase::get(), database);
        const ThreadBase stage("stage");
        EXPECT_EQ(stage.calibrationDatabase, database);
        shared = ProcessCalibrationDatabase::share();
        EXPECT_EQ(shared.get(), database);

        const QString directory = Runtime::calibrationDirectory();
        EXPECT_TRUE(directory.endsWith(QDir::separator()));
        EXPECT_EQ(QString::fromLocal8Bit(database->directory().c_str()),
                  QDir::cleanPath(QDir::fromNativeSeparators(directory)));
        EXPECT_TRUE(QDir::isAbsolutePath(QString::fromLocal8Bit(database->directory().c_str())));
    }
    EXPECT_EQ(Runtime::calibrationDatabase(), nullptr);
    EXPECT_EQ(ProcessCalibrationDatabase::share(), nullptr);
    ASSERT_NE(shared, nullptr);
    EXPECT_FALSE(shared->directory().empty()) << "a share keeps the store usable after the runtime";
    const ThreadBase late("late");
    EXPECT_EQ(late.calibrationDatabase, nullptr);
}

} // namespace
