/*
 * Checks the scripted preview server byte for byte: order and piece delivery, the gate, refusals
 * and the cut, back-pressure, and the signature helper. Each streaming test fills a Script, starts
 * the stream and compares what a plain socket receives with the script's own frames. Most run the
 * server on its own thread, so the values they share with it are atomics or guarded by a mutex.
 */
#include "LoopbackPreviewStream.h"
#include "SdiMetadataCodec.h"
#include "SdiTestFrame.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

constexpr int WaitMs = 10000;

QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i) {
        // Seed 1 gives 1, 32, 63 and so on. As 31 is odd, the values repeat only after 256 bytes,
        // so small losses or shifts show, and frames with different seeds differ at each position.
        bytes[i] = char((i * 31 + seed) & 0xff);
    }
    return bytes;
}

// Reads until the server closes the connection (bounded).
QByteArray readToEnd(QTcpSocket& socket)
{
    QByteArray all;
    const bool closed = QTest::qWaitFor(
        [&] {
            all.append(socket.readAll());
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        WaitMs);
    // Picks up bytes that arrived together with the close.
    all.append(socket.readAll());
    EXPECT_TRUE(closed);
    return all;
}

TEST(LoopbackPreviewStream, WritesPrefixAndRepeatedFramesInPiecesFromItsOwnThread)
{
    LoopbackPreviewStream::Script script;
    script.frames = {pattern(1000, 1), pattern(700, 2)};
    script.repeats = 2;
    script.prefix = "xyz";
    // The prefix goes out byte by byte, then 5 and 300 bytes from inside the first frame. Of 3 + 2
    // * 1700 = 3403 bytes, 3095 are left for the last piece.
    script.pieceLengths = {1, 1, 1, 5, 300};
    script.closeAtEnd = true;
    LoopbackPreviewStream stream(script);
    ASSERT_TRUE(stream.start(true));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, stream.port(), QIODevice::ReadOnly);
    const QByteArray received = readToEnd(client);
    EXPECT_EQ(received, script.prefix + script.frames[0] + script.frames[1] + script.frames[0] + script.frames[1]);
    EXPECT_EQ(stream.connections(), 1);
    // The server closes only after the script is written, so by now its count must match the
    // client's.
    EXPECT_EQ(stream.bytesTaken(), received.size());
    EXPECT_TRUE(stream.allWritten());
}

TEST(LoopbackPreviewStream, GateHoldsEachPieceUntilItOpens)
{
    LoopbackPreviewStream::Script script;
    script.frames = {pattern(90, 3)};
    script.pieceLengths = {10, 20, 30};
    script.gapMs = 1;
    script.closeAtEnd = true;
    // Opened by the reader, one piece at a time; the rest (30 bytes) goes as a fourth piece.
    std::atomic<int> open{1};
    std::vector<int> asked;
    std::mutex askedMutex;
    // Runs on the stream's thread while the test's thread waits, hence the lock here and the
    // atomic limit.
    script.mayWritePiece = [&](int piece) {
        std::lock_guard<std::mutex> lock(askedMutex);
        // A shut gate is asked again after each gap; recording only changes keeps the list
        // independent of timing.
        if (asked.empty() || asked.back() != piece) {
            asked.push_back(piece);
        }
        return piece < open.load();
    };
    // Declared after everything the gate captures, so it is destroyed first and no call can reach
    // a dead variable.
    LoopbackPreviewStream stream(script);
    ASSERT_TRUE(stream.start(true));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, stream.port(), QIODevice::ReadOnly);
    QByteArray received;
    // Running totals: 10, 10 + 20, 10 + 20 + 30. Each round then opens the gate for one more
    // piece, the last round for the final 30 bytes.
    for (const int expected : {10, 30, 60}) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                received.append(client.readAll());
                return received.size() >= expected;
            },
            WaitMs));
        // The gate stays shut: nothing more comes while it does.
        QTest::qWait(30);
        received.append(client.readAll());
        EXPECT_EQ(received.size(), expected);
        EXPECT_FALSE(stream.allWritten());
        ++open;
    }
    received.append(readToEnd(client));
    EXPECT_EQ(received, script.frames[0]);
    std::lock_guard<std::mutex> lock(askedMutex);
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3}));
}

TEST(LoopbackPreviewStream, RefusesTheFirstConnectionsAndCutsMidStream)
{
    LoopbackPreviewStream::Script script;
    script.frames = {pattern(4096, 3)};
    script.refusals = 2;
    script.cutAfter = 1500;
    script.closeAtEnd = true;
    LoopbackPreviewStream stream(script);
    // On the test's own thread, so the server works only while a wait runs the event loop.
    ASSERT_TRUE(stream.start(false));

    for (int attempt = 0; attempt < 2; ++attempt) {
        QTcpSocket refused;
        refused.connectToHost(QHostAddress::LocalHost, stream.port(), QIODevice::ReadOnly);
        EXPECT_TRUE(readToEnd(refused).isEmpty()) << attempt;
    }
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, stream.port(), QIODevice::ReadOnly);
    EXPECT_EQ(readToEnd(client), script.frames[0].left(1500));
    // The next connection is served the whole script again.
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, stream.port(), QIODevice::ReadOnly);
    // The cut spares this connection, and closeAtEnd is what lets readToEnd finish.
    EXPECT_EQ(readToEnd(again), script.frames[0]);
    EXPECT_EQ(stream.refused(), 2);
    // Two refused, one cut and one served in full.
    EXPECT_EQ(stream.connections(), 4);
}

TEST(LoopbackPreviewStream, HoldsBackWhatAClientDoesNotRead)
{
    LoopbackPreviewStream::Script script;
    script.frames = {pattern(5529600, 4), pattern(5529600, 5)};
    LoopbackPreviewStream stream(script);
    ASSERT_TRUE(stream.start(true));

    QTcpSocket client;
    // Set before connecting: Qt holds at most 64 KiB, and the rest of the 11059200 bytes has to
    // wait in the kernel and on the server's side.
    client.setReadBufferSize(65536);
    client.connectToHost(QHostAddress::LocalHost, stream.port(), QIODevice::ReadOnly);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.bytesTaken() > 0; }, WaitMs));
    // The kernel's buffers fill and stay full while the client reads nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Two equal readings 50 ms apart are taken as the sign that the buffers are full.
            const qint64 before = stream.bytesTaken();
            QTest::qWait(50);
            return stream.bytesTaken() == before;
        },
        WaitMs));
    EXPECT_GT(stream.bytesHeldBack(), 0);
    EXPECT_LT(stream.bytesTaken(), 2 * 5529600);
}

TEST(LoopbackPreviewStream, FlippedSignatureBitsCrossTheCodecsLimitAtThirtyOne)
{
    const QByteArray frame = SdiTestFrame(1, 4711).bytes();
    ASSERT_EQ(frame.size(), 5529600);
    ASSERT_FALSE(SdiMetadataCodec::signatureMismatch(frame.constData(), std::size_t(frame.size())));
    QByteArray thirty = frame;
    // The pair 30 and 31 pins the limit from both sides: one bit fewer must still pass, one more
    // must not.
    LoopbackPreviewStream::flipSignatureBits(thirty, 30);
    EXPECT_FALSE(SdiMetadataCodec::signatureMismatch(thirty.constData(), std::size_t(thirty.size())));
    QByteArray thirtyOne = frame;
    LoopbackPreviewStream::flipSignatureBits(thirtyOne, 31);
    EXPECT_TRUE(SdiMetadataCodec::signatureMismatch(thirtyOne.constData(), std::size_t(thirtyOne.size())));
    // Only the trailing 12 bytes may change, so the mismatch can come from the signature alone.
    EXPECT_EQ(thirtyOne.left(frame.size() - 12), frame.left(frame.size() - 12));
}

} // namespace
