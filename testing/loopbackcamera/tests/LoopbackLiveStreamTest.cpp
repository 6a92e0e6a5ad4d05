/*
 * Checks the live stream over a real loopback connection: frame stamps, the single client, stop
 * and restart, and a client that stops reading. The fixture starts the stream with a frame maker
 * that also logs each call, and Client cuts the received bytes back into frames whose stamps are
 * read through the codec. Stream and clients are driven from the test's thread, so the QTest waits
 * are what lets sockets make progress.
 */
#include "LoopbackLiveStream.h"

#include "LiveFrameTestSupport.h"
#include "SdiMetadataCodec.h"

#include <QDateTime>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int WaitMs = 10000;
constexpr double Rate = 20.0;
constexpr int FrameBytes = int(SdiMetadataCodec::frameBytes);

struct Stamp
{
    uint32_t serial = 0;
    int64_t timeUs = 0;
    uint32_t counter = 0;
};

// The device block of a frame as the camera wrote it.
Stamp stampOf(QByteArray frame)
{
    SdiMetadataCodec codec;
    // The codec wants a mutable pointer; frame is passed by value, so data() detaches and the
    // caller's bytes stay as received.
    EXPECT_EQ(codec.openMetadataOnly(reinterpret_cast<uint32_t*>(frame.data()), std::size_t(frame.size()),
                                     SdiMetadataCodec::frameWidth, SdiMetadataCodec::frameHeight),
              0);
    for (int i = 0; i < int(codec.metadata().blockCount); ++i) {
        const SdiMetadataBlock* block = codec.metadata().block(i);
        if (block && block->type() == SdiMetadataBlock::TypeDevice) {
            const auto* device = static_cast<const SdiDeviceBlock*>(block);
            return {device->serialNumber(), device->timestamp(), device->frameCounter()};
        }
    }
    ADD_FAILURE() << "no device block";
    return {};
}

qint64 nowUs()
{
    // Millisecond resolution scaled to microseconds, so the result is a multiple of 1000.
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

// A client of the stream on the test's thread that keeps whole frames.
struct Client
{
    explicit Client(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port, QIODevice::ReadOnly); }
    // The count is a total since the client was made, not a number of further frames. More may be
    // kept if they arrive together.
    bool readFrames(size_t count)
    {
        return QTest::qWaitFor(
            [&] {
                pending.append(socket.readAll());
                while (pending.size() >= FrameBytes) {
                    frames.push_back(pending.left(FrameBytes));
                    // A partial frame stays in pending until its remaining bytes arrive.
                    pending.remove(0, FrameBytes);
                }
                return frames.size() >= count;
            },
            WaitMs);
    }
    bool closed()
    {
        return QTest::qWaitFor(
            [&] {
                // Throws away what still arrives, so it must come after the last readFrames. A
                // refused connection ends in the same state as one closed by the server.
                socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            WaitMs);
    }
    QTcpSocket socket;
    QByteArray pending;
    std::vector<QByteArray> frames;
};

// The stream with frames of a camera without parts, stamped by the maker; the maker's calls are kept.
class LoopbackLiveStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before start, so that every frame of the test comes from this maker.
        stream.setFrameMaker([this](qint64 timeUs, quint32 counter) {
            LiveTest::FrameSpec spec;
            spec.serial = 42;
            spec.timeUs = timeUs;
            spec.counter = counter;
            spec.cameras = {0};
            asked.push_back({42, timeUs, counter});
            return LiveTest::frameBytes(spec);
        });
        ASSERT_TRUE(stream.start());
        ASSERT_NE(stream.port(), 0);
    }

    LoopbackLiveStream stream{Rate};
    std::vector<Stamp> asked;
};

TEST_F(LoopbackLiveStreamTest, StreamsFramesStampedWithTheClockSerialAndARunningCounter)
{
    const qint64 before = nowUs();
    Client client(stream.port());
    ASSERT_TRUE(client.readFrames(4)) << client.frames.size();
    const qint64 after = nowUs();
    for (size_t i = 0; i < client.frames.size(); ++i) {
        const Stamp stamp = stampOf(client.frames[i]);
        EXPECT_EQ(stamp.serial, 42u);
        // Numbering starts at 0 for the first client and has no gaps.
        EXPECT_EQ(stamp.counter, uint32_t(i));
        EXPECT_GE(stamp.timeUs, before);
        EXPECT_LE(stamp.timeUs, after);
    }
    // Made when due, on the pace's schedule: a late tick shortens the next interval, never the run.
    const qint64 run = stampOf(client.frames.back()).timeUs - stampOf(client.frames.front()).timeUs;
    // Four frames span three intervals of 50 ms; one is given away to a late first tick, so the
    // run must reach 2 * 1e6 / 20 = 100000 us.
    EXPECT_GE(run, qint64((client.frames.size() - 2) * 1e6 / Rate));
    // One call to the maker for each frame sent: none is made and then discarded.
    EXPECT_EQ(stream.framesSent(), int(asked.size()));
}

TEST_F(LoopbackLiveStreamTest, ServesOneClientAtATime)
{
    Client first(stream.port());
    ASSERT_TRUE(first.readFrames(1));
    Client second(stream.port());
    EXPECT_TRUE(second.closed()) << "a second client is turned away";
    // Two frames beyond the one already read, which shows that the second client's arrival did not
    // disturb the stream.
    EXPECT_TRUE(first.readFrames(3)) << "the first one keeps its stream";
}

TEST_F(LoopbackLiveStreamTest, StoppedItClosesAndRefusesAndStartedAgainItServesOnTheSamePort)
{
    const quint16 port = stream.port();
    Client client(port);
    ASSERT_TRUE(client.readFrames(1));
    stream.stop();
    EXPECT_FALSE(stream.serving());
    EXPECT_TRUE(client.closed());
    Client refused(port);
    EXPECT_TRUE(refused.closed());
    // closed() alone would also hold for a connection accepted and then dropped; the error shows
    // that nobody is listening.
    EXPECT_EQ(refused.socket.error(), QAbstractSocket::ConnectionRefusedError);

    ASSERT_TRUE(stream.start());
    EXPECT_EQ(stream.port(), port);
    // Read while no client is connected, so it is the number the next frame must carry.
    const uint32_t next = uint32_t(stream.framesSent());
    Client again(port);
    ASSERT_TRUE(again.readFrames(2));
    EXPECT_EQ(stampOf(again.frames[0]).counter, next) << "the counter runs on";
}

TEST_F(LoopbackLiveStreamTest, AClientThatDoesNotReadMissesFramesRatherThanQueueingThem)
{
    Client client(stream.port());
    ASSERT_TRUE(client.readFrames(1));
    // The client stops reading: its socket takes what the kernel holds, then the stream waits.
    client.socket.setReadBufferSize(1);
    const int sentBefore = stream.framesSent();
    // 40 * 1000 / 20 = 2000 ms, the time in which forty frames fall due.
    QTest::qWait(int(40 * 1000 / Rate));
    // Loopback buffers hold a few frames at most; forty were due.
    EXPECT_LT(stream.framesSent() - sentBefore, 10);
}

} // namespace
