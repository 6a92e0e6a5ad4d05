// What the stage reads of each set's metadata: the camera's motion, and every camera's lens and
// pose from the frame metadata with the calibration database over it.
#include "StitcherStageSupport.h"

#include "CalibrationDatabase.h"
#include "CalibrationPackage.h"
#include "Datastorage.h"
#include "MessageCapture.h"

#include <QTemporaryDir>
#include <QVector3D>
#include <QVector4D>
#include <gtest/gtest.h>

namespace {

using namespace stitcherstage;

// One stage set up for the whole suite (a set-up builds the stitcher's program), and host frames
// that carry the tickets handed to it.
class StageCameraData : public testing::Test
{
protected:
    // Builds the shared stage once. When sharedRecord() returns null the stage stays null, which
    // SetUp turns into a skip of each test.
    static void SetUpTestSuite()
    {
        if (sharedRecord() == nullptr) {
            return;
        }
        stage = new FramePoolStitcher();
        stage->outputWidth = 64;
        stage->outputHeight = 32;
        stage->init();
    }
    static void TearDownTestSuite()
    {
        delete stage;
        stage = nullptr;
    }

    // A skip here keeps the test body from running, so the tests can use stage without a null
    // check. A set-up that failed shows as stage->failed and stops each test at the assertion.
    void SetUp() override
    {
        if (stage == nullptr) {
            GTEST_SKIP() << "no OpenCL device on this machine";
        }
        ASSERT_FALSE(stage->failed);
        pool = stagetest::hostPool("frames", 4);
    }

    // A frame handed out for reading, carrying the ticket.
    std::shared_ptr<ReadableFrame> frameWith(const Ticket& ticket)
    {
        // The frame goes through the pool as a producer's would: filled with its ticket, marked
        // written, then fetched for reading. The ticket has to be in place before writeDone,
        // because the reading side gets the frame from there on.
        auto writable = pool->getFreeFrame(-1);
        writable->ticket() = ticket;
        writable->writeDone(true);
        auto frame = pool->getReadyFrame();
        // Kept so that TearDown can end the reading; until then the frame stays taken from the
        // pool's four.
        held.push_back(frame);
        return frame;
    }

    // Ends the reading of the held frames but leaves them in the list, so a test that calls this
    // itself must clear held afterwards, or the fixture's own call would end the same readings
    // again.
    void TearDown() override
    {
        for (auto& frame : held) {
            frame->readDone();
        }
    }

    // Shared by all tests of the suite, so what a test changes in it, such as the frame number or
    // the calibration database, has to be put back before the test ends.
    static FramePoolStitcher* stage;
    std::shared_ptr<FramePool> pool;
    std::vector<std::shared_ptr<ReadableFrame>> held;
};

FramePoolStitcher* StageCameraData::stage = nullptr;

// Two successive motion records and whether the step between them counts as movement. In each
// record, index 0 is the heading, 2 the roll, 3 accelerationX and 5 accelerationZ.
struct MotionCase
{
    MotionValues previous;
    MotionValues current;
    bool moving;
};

TEST_F(StageCameraData, MovementIsTheMotionDeltaBeyondItsLimits)
{
    FlowFilterBackground& background = *stage->flowFilter->background;
    // The rows pin both limits from either side: an acceleration value may change by 20 but not
    // 21, an orientation value by 8 but not 9. So 10 to 2 stands still and 10 to 1 moves. Each row
    // that moves by its difference exceeds the limit in a single value, so a check that left out
    // one axis would fail here.
    const MotionCase cases[] = {
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 20, -20, 20}, false},
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 21, 0, 0}, true},
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, -21, 0}, true},
        {{0, 0, 0, 100, 100, 100}, {0, 0, 0, 100, 100, 79}, true},
        {{10, 10, 10, 0, 0, 0}, {2, 18, 2, 0, 0, 0}, false},
        {{10, 10, 10, 0, 0, 0}, {1, 10, 10, 0, 0, 0}, true},
        {{10, 10, 10, 0, 0, 0}, {10, 19, 10, 0, 0, 0}, true},
        {{10, 10, 10, 0, 0, 0}, {10, 10, 1, 0, 0, 0}, true},
        // 16-bit arithmetic: from 32767 to -32768 is a step of one.
        {{32767, 0, 0, 0, 0, 0}, {-32768, 0, 0, 0, 0, 0}, false},
        // A sensor without orientation repeats this record: no telling that the rig stands still.
        {{0, 0, -32768, 5, 5, 5}, {0, 0, -32768, 5, 5, 5}, true},
        {{0, 0, -32767, 5, 5, 5}, {0, 0, -32767, 5, 5, 5}, false},
        {{1, 0, -32768, 5, 5, 5}, {1, 0, -32768, 5, 5, 5}, false},
    };
    for (const MotionCase& c : cases) {
        // Without the reset, the previous row's last record would be compared with this row's
        // first one.
        stage->previousMotion.reset();
        background.enableBackgroundFrame();
        Ticket first;
        first.addSection(motionSection(c.previous));
        stage->checkMotionMetadata(frameWith(first));
        // The first record is never movement, and is kept whole.
        ASSERT_TRUE(background.backgroundFrameEnabled);
        ASSERT_TRUE(stage->previousMotion);
        EXPECT_EQ(stage->previousMotion->heading(), c.previous[0]);
        EXPECT_EQ(stage->previousMotion->accelerationZ(), c.previous[5]);
        Ticket next;
        next.addSection(motionSection(c.current));
        stage->checkMotionMetadata(frameWith(next));
        // Movement switches the background frame off. It was enabled before the first record and
        // still on after it, so a change seen here comes from the second record.
        EXPECT_EQ(background.backgroundFrameEnabled, !c.moving)
            << c.previous[0] << " " << c.previous[2] << " to " << c.current[0] << " " << c.current[3];
        // Moving or not, the current record is the next one's previous.
        EXPECT_EQ(stage->previousMotion->roll(), c.current[2]);
        EXPECT_EQ(stage->previousMotion->accelerationX(), c.current[3]);
        // Each row takes two frames and the pool has four, so without handing them back the third
        // row would find none free.
        TearDown();
        held.clear();
    }
}

TEST_F(StageCameraData, MissingMotionKeepsTheBackgroundOnlyOnTheFirstTwoFrames)
{
    FlowFilterBackground& background = *stage->flowFilter->background;
    const int kept = stage->frameNumber;
    // 2 and 3 lie on either side of the limit. The four passes take the pool's four frames without
    // giving any back, so a further number here would need a release in between.
    for (int frameNumber : {1, 2, 3, 7}) {
        background.enableBackgroundFrame();
        stage->frameNumber = frameNumber;
        // Made anew for each frame number, so a message from an earlier pass cannot satisfy the
        // checks of this one.
        MessageCapture messages;
        stage->checkMotionMetadata(frameWith(Ticket()));
        EXPECT_TRUE(messages.contains(QStringLiteral("No motion metadata found!")));
        EXPECT_EQ(messages.contains(QStringLiteral("FIXME")), frameNumber < 3) << frameNumber;
        EXPECT_EQ(background.backgroundFrameEnabled, frameNumber < 3) << frameNumber;
    }
    stage->frameNumber = kept;
}

// A lens and pose record with a distinct value in every field.
CaptureLensRecord metadataRecord(int camera)
{
    // In order: camera, yaw, pitch, roll, the image centre, the position, the field of view, the
    // two focal lengths and four distortion terms. As the values differ, two fields swapped on the
    // way to the store show up in expectStored.
    return CaptureLensRecord{camera, 10.5f,  -4.25f, 2.5f,   1000.0f, 1010.0f, 30.0f,  -20.0f,
                             5.0f,   195.0f, 590.0f, 591.0f, 0.02f,   -0.01f,  0.002f, -0.0001f};
}

// The device id is the one the calibration package below is named for.
Ticket cameraTicket(int camera, const CaptureLensRecord& record)
{
    Ticket ticket;
    ticket.deviceId = "PC00000123";
    ticket.sourceId = camera;
    auto section = std::make_shared<SdiMetadataTicketSection>();
    addCameraBlock(*section, record);
    ticket.addSection(section);
    return ticket;
}

// The store's keys count cameras from one: camera 0 is read back from "angle1", "c1", "off1" and
// so on.
void expectStored(const Datastorage& store, int camera, QVector3D angles, QPointF centre, QVector3D position, float fov,
                  QPointF focal, QVector4D distortion)
{
    const QString n = QString::number(camera + 1);
    EXPECT_EQ(store.value("angle" + n).value<QVector3D>(), angles) << camera;
    EXPECT_EQ(store.value("c" + n).toPointF(), centre) << camera;
    EXPECT_EQ(store.value("off" + n).value<QVector3D>(), position) << camera;
    EXPECT_FLOAT_EQ(store.value("fov" + n).toFloat(), fov) << camera;
    EXPECT_EQ(store.value("focal" + n).toPointF(), focal) << camera;
    EXPECT_EQ(store.value("k" + n).value<QVector4D>(), distortion) << camera;
}

TEST_F(StageCameraData, MetadataStandsWithoutACalibrationDatabase)
{
    // With no database set, the stored values can come from the frame alone. The pointer is put
    // back at the end for the other tests.
    CalibrationDatabase* kept = stage->calibrationDatabase;
    stage->calibrationDatabase = nullptr;
    const CaptureLensRecord r = metadataRecord(1);
    stage->updateCameraParameters(frameWith(cameraTicket(1, r)), 1);
    // The store turns yaw and roll the other way round.
    expectStored(*stage->dataStorage, 1, QVector3D(-10.5f, -4.25f, -2.5f), QPointF(1000.0, 1010.0),
                 QVector3D(30.0f, -20.0f, 5.0f), 195.0f, QPointF(590.0, 591.0),
                 QVector4D(0.02f, -0.01f, 0.002f, -0.0001f));
    // A frame without metadata gives zeros.
    stage->updateCameraParameters(frameWith(Ticket()), 2);
    expectStored(*stage->dataStorage, 2, QVector3D(), QPointF(), QVector3D(), 0.0f, QPointF(), QVector4D());
    stage->calibrationDatabase = kept;
}

TEST_F(StageCameraData, CalibrationDatabaseOverridesTheMetadata)
{
    QTemporaryDir directory;
    CalibrationPackage package;
    const uint32_t sensor0 = 0x0000A0A0;
    const uint32_t sensor1 = 0x0000B1B1;
    package.addSensorIds({{0, sensor0}, {1, sensor1}});
    package.addSensorMember(sensor0, "meta.dat",
                            "other = { cx = 1024.5, yaw = -12.5, roll = 3.5, extrinsic_z = 7.5, fieldofview = 190, "
                            "fy = 600, K3 = 0.125 }");
    package.addSensorMember(sensor1, "meta.dat", "other = { pitch = 1.5 }");
    // The package has to be on disk before the database is constructed from the directory.
    ASSERT_FALSE(
        package.writeInto(directory.path(), CalibrationPackage::fileName(7, QStringLiteral("PC00000123"), "00000001"))
            .isEmpty());
    CalibrationDatabase database(directory.path().toLocal8Bit().toStdString());
    CalibrationDatabase* kept = stage->calibrationDatabase;
    stage->calibrationDatabase = &database;
    // Both cameras get this same record, so any difference between their stored values comes from
    // the database.
    const CaptureLensRecord r = metadataRecord(0);
    stage->updateCameraParameters(frameWith(cameraTicket(0, r)), 0);
    stage->updateCameraParameters(frameWith(cameraTicket(1, r)), 1);
    // The database is local to this test, so the shared stage must not keep pointing at it.
    stage->calibrationDatabase = kept;
    // The database's values replace the frame's; yaw and roll are turned round after that.
    expectStored(*stage->dataStorage, 0, QVector3D(12.5f, -4.25f, -3.5f), QPointF(1024.5, 1010.0),
                 QVector3D(30.0f, -20.0f, 7.5f), 190.0f, QPointF(590.0, 600.0),
                 QVector4D(0.02f, -0.01f, 0.125f, -0.0001f));
    // This sensor's entry names the pitch alone: 1.5 replaces -4.25, and every other value is
    // still the frame's, with yaw 10.5 stored as -10.5. An override therefore works field by
    // field, not by whole record.
    expectStored(*stage->dataStorage, 1, QVector3D(-10.5f, 1.5f, -2.5f), QPointF(1000.0, 1010.0),
                 QVector3D(30.0f, -20.0f, 5.0f), 195.0f, QPointF(590.0, 591.0),
                 QVector4D(0.02f, -0.01f, 0.002f, -0.0001f));
}

} // namespace
