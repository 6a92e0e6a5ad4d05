/*
 * Checks a reader that gives tickets fixed camera metadata, chosen by the ticket's sourceId. The
 * fixture sends one ticket at a time through a pool, returns the read's error with the ticket, and
 * hands the frame back before the next read. The tests compare the geometry of eight cameras, show
 * that tickets point into one shared record, and try a camera past the last one.
 */
#include "DummyReader.h"
#include "FramePool.h"
#include "ReadableFrame.h"
#include "ReaderTestSupport.h"
#include "SdiMetadataTicketSection.h"
#include "WritableFrame.h"

namespace {

struct Dummy : ::testing::Test
{
    // The delivered ticket of one read for camera, with the read's error.
    std::pair<QString, Ticket> read(int camera)
    {
        Ticket t;
        t.frameNumber = 3;
        t.sourceId = camera;
        t.inputKind = InputKind::SolidColor;
        auto frame = pool->getFreeFrame(-1);
        const ReadResult result = reader.read(t, frame);
        if (!result.error.isEmpty()) {
            // After an error the frame is still open, so it is closed here; the fetch of a ready
            // frame below depends on that.
            frame->writeDone(true);
        }
        EXPECT_TRUE(result.proceed || !result.error.isEmpty());
        auto ready = pool->getReadyFrame();
        // Copied before readDone, after which the frame belongs to the pool again.
        const Ticket delivered = ready->ticket();
        ready->readDone();
        return {result.error, result.error.isEmpty() ? delivered : t};
    }
    std::shared_ptr<FramePool> pool = j2kenginetest::planePool("Dummy", j2kenginetest::planes(4, 4, 1), 1);
    DummyReader reader;
};

TEST_F(Dummy, GivesEachCameraTheRigsNominalGeometry)
{
    const struct
    {
        // The row number is the sourceId: cameras 0 to 3 have pitch 0, 4 and 5 a negative pitch, 6
        // and 7 a positive one.
        float yaw, pitch, roll;
    } rig[8] = {{90, 0, 180},       {30, 0, 0},          {-30, 0, 180},    {-90, 0, 0},
                {60, -54.34f, -90}, {-60, -55.04f, -90}, {60, 55.44f, 90}, {-60, 54.44f, 90}};
    for (int camera = 0; camera < 8; ++camera) {
        const auto got = read(camera);
        ASSERT_EQ(got.first, QString()) << camera;
        const auto section = got.second.get<SdiMetadataTicketSection>();
        ASSERT_TRUE(section && section->cameraBlock) << camera;
        // Refers into the record that the section keeps alive, so it must not be used after got is
        // gone.
        const SdiCameraBlock& block = *section->cameraBlock;
        EXPECT_EQ(block.sensorIndex(), uint32_t(camera));
        EXPECT_EQ(block.yaw(), rig[camera].yaw) << camera;
        EXPECT_EQ(block.pitch(), rig[camera].pitch) << camera;
        EXPECT_EQ(block.roll(), rig[camera].roll) << camera;
        EXPECT_EQ(block.fieldOfView(), 195.0f);
        EXPECT_EQ(block.focalLengthX(), 590.9091f);
        EXPECT_EQ(block.focalLengthY(), 590.9091f);
        EXPECT_EQ(block.opticalCenterX(), 1024.0f);
        EXPECT_EQ(block.distortion(0), 0.001f);
        EXPECT_EQ(block.version(), 2);
        EXPECT_EQ(block.length(), 120);
        EXPECT_EQ(block.u16(12), 256);
        EXPECT_EQ(block.u16(14), 2);
        EXPECT_EQ(block.i32(460), -1);
        EXPECT_EQ(block.u16(464), 0xFFFF);
        ASSERT_TRUE(section->deviceBlock);
        EXPECT_EQ(section->deviceBlock->modelCode(), 0u);
        EXPECT_TRUE(got.second.deviceId.empty()) << "serial 0 names no device";
        ASSERT_TRUE(section->motionBlock);
        EXPECT_EQ(section->motionBlock->length(), 13);
        EXPECT_EQ(got.second.frameNumber, 3);
    }
}

TEST_F(Dummy, SharesOneRecordAmongAllTickets)
{
    const auto first = read(2).second.get<SdiMetadataTicketSection>();
    const auto second = read(2).second.get<SdiMetadataTicketSection>();
    ASSERT_TRUE(first && second);
    // Compares pointers, not contents: both tickets must see the same block in memory.
    EXPECT_EQ(first->cameraBlock, second->cameraBlock);
    const auto* record = reinterpret_cast<const char*>(DummyReader::dummyMetadata().data());
    const auto* block = reinterpret_cast<const char*>(first->cameraBlock);
    EXPECT_TRUE(block >= record && block < record + sizeof(SdiMetadata)) << "the block lies in the shared record";
    EXPECT_EQ(DummyReader::dummyMetadata()->blockCount, 10u);
    EXPECT_EQ(first->ownedRecord, DummyReader::dummyMetadata()) << "the section keeps the record it was parsed from";
}

TEST_F(Dummy, RefusesACameraOutsideTheRig)
{
    // Cameras count from 0, so 8 is the first number past the rig's eight.
    EXPECT_EQ(read(8).first, QStringLiteral("Frame contains invalid metadata"));
}

} // namespace
