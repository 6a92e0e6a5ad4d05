// The control client against the loopback camera on 127.0.0.1.
#include "CapturedLog.h"
#include "DivraCameraClient.h"
#include "LoopbackCamera.h"
#include "SilentPeer.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace CameraProtocol;

namespace {

// An upper bound for waiting, not a delay: a wait ends as soon as its signal arrives, so the full
// three seconds are spent only when something expected does not come.
constexpr int kWaitMs = 3000;

// Qt's message handler is a plain function without a context argument, so the lines it catches go
// into a global. A test clears the list before it installs the handler and puts the previous
// handler back afterwards.
QStringList gLogLines;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& text)
{
    gLogLines.append(text);
}

// The base of the tests here. start builds the pair without connecting, connectAndHandshake brings
// the connection up, and then flushRequests or sendThenSentinel marks a point in the stream, so
// that a test can claim that something was not sent or not emitted without sleeping. Spies for
// handshake signals go between start and connectAndHandshake; spies for later messages go after
// it, so that the handshake does not count.
class CameraClientTest : public ::testing::Test
{
protected:
    void start(int version, bool answerHeartbeats = true)
    {
        // The camera listens before its address and port are handed to the client. Nothing
        // connects yet, so a test can still change options on either side.
        camera = std::make_unique<LoopbackCamera>(version);
        ASSERT_TRUE(camera->listen());
        camera->setAnswerHeartbeats(answerHeartbeats);
        client = std::make_unique<DivraCameraClient>();
        client->setServerAddress(camera->address());
        client->setServerPort(camera->port());
        // Twenty milliseconds instead of a working interval, so that the tests that count
        // heartbeats need only a fraction of a second for several ticks.
        client->setHeartbeatInterval(20);
        client->setHeartbeatStartDelay(20);
    }

    // Waits until the camera has received `count` requests of `id`.
    bool waitForRequest(quint32 id, int count = 1)
    {
        // The spy wakes for a request of whatever identifier, so the loop counts again after each
        // one and waits only for the time that is left.
        QSignalSpy spy(camera.get(), &LoopbackCamera::requestReceived);
        QElapsedTimer timer;
        timer.start();
        while (camera->countOf(id) < count) {
            // The elapsed time is compared first, so wait is not called once the limit has passed.
            // The last count decides, in case the request arrived together with the timeout.
            if (timer.elapsed() > kWaitMs || !spy.wait(int(kWaitMs - timer.elapsed())))
                return camera->countOf(id) >= count;
        }
        return true;
    }

    // Connects and waits for the last request of the handshake at this version.
    void connectAndHandshake()
    {
        ASSERT_TRUE(client->connect());
        // The handshake ends differently by version: from 8 its last request asks for the
        // activation information, below 8 it sets the time. Waiting for the wrong one would either
        // run into the timeout or return too early.
        const quint32 last =
            camera->protocolVersion() >= 8 ? MESSAGE_ID_ACTIVATION_INFO_REQUEST : MESSAGE_ID_SET_TIME_REQUEST;
        ASSERT_TRUE(waitForRequest(last));
    }

    // Sends a request that is never gated and waits for it, so every earlier request has arrived.
    void flushRequests()
    {
        // Counted first, because a test may flush more than once and an older state request must
        // not satisfy the wait. TCP keeps the order of the bytes, so once the new one has arrived,
        // requests written before it have arrived too.
        const int before = camera->countOf(MESSAGE_ID_STATE_REQUEST);
        client->updateState();
        ASSERT_TRUE(waitForRequest(MESSAGE_ID_STATE_REQUEST, before + 1));
    }

    // Sends a 2001 after the bytes and waits for it, so everything before it was read.
    void sendThenSentinel(const QByteArray& bytes)
    {
        // Made here and not earlier, so that the server version received during the handshake does
        // not end the wait. If the client had lost its place in the stream, the sentinel would not
        // be read as a message and the wait would fail.
        QSignalSpy spy(client.get(), &DivraCameraClient::serverVersionChanged);
        camera->send(bytes + camera->serverVersionMessage(1, 2, QStringLiteral("sentinel")));
        ASSERT_TRUE(spy.wait(kWaitMs));
        ASSERT_EQ(client->serverVersion(), QStringLiteral("sentinel"));
    }

    // Writes the message, then in a write of its own a battery notice carrying `capacity`, and
    // waits until the notice has been handled: the client must decide on the message and go on.
    ::testing::AssertionResult sendThenBatteryNotice(const QByteArray& message, QSignalSpy& battery, int capacity)
    {
        // The notice is recognised by the count growing by one, so the spy may already hold
        // notices from earlier calls.
        const int before = battery.size();
        const QByteArray notice =
            LoopbackCamera::fixedMessage(2020, CameraWireWriter().i32(1).i32(1).i32(capacity).i32(900).bytes());
        // The cut lies exactly between the two messages. A client that still wanted bytes for the
        // first message would swallow the start of the notice.
        camera->sendInPieces(message + notice, {message.size()});
        QElapsedTimer timer;
        timer.start();
        // A wait can end without the notice, so the count is looked at again until the limit has
        // passed.
        while (battery.size() == before && timer.elapsed() < kWaitMs)
            battery.wait(int(kWaitMs - timer.elapsed()));
        if (battery.size() != before + 1)
            return ::testing::AssertionFailure() << "the notice behind the message was not handled";
        // The capacity is the third field. A value other than the one sent means that the notice
        // was read from a wrong offset, or that it is an older notice.
        if (battery.last().at(2).toInt() != capacity)
            return ::testing::AssertionFailure()
                   << "the notice was read with capacity " << battery.last().at(2).toInt();
        return ::testing::AssertionSuccess();
    }

    // Members are destroyed in reverse order, so the client goes first and still has its camera
    // while it closes.
    std::unique_ptr<LoopbackCamera> camera;
    std::unique_ptr<DivraCameraClient> client;
};

QByteArray fullFrameMessage(quint8 pattern)
{
    // Every 10-bit sample of every word set to 1023 when pattern is 0xFF.
    QByteArray data(kFrameDataLength, char(pattern));
    // Three samples of 10 bits take 30 bits of a 32-bit word. Byte 3 is the highest, and the mask
    // keeps its top two bits clear: with 0xFF a word is FF FF FF 3F, which is 0x3FFFFFFF, or three
    // times 1023.
    for (int i = 3; i < data.size(); i += 4)
        data[i] = char(pattern & 0x3F);
    // The three fields in front of the pixel data. The 4 and the 45 come back as the first and the
    // sixth argument of frameReceived.
    QByteArray fields = CameraWireWriter().i32(4).i32(0).i32(45).bytes();
    return LoopbackCamera::fixedMessage(MESSAGE_ID_FRAME_RESPONSE, fields + data);
}

} // namespace

TEST_F(CameraClientTest, ConnectWithoutPortFailsWithAddressError)
{
    DivraCameraClient c;
    QSignalSpy errors(&c, &DivraCameraClient::error);
    c.setServerAddress(QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(c.connect());
    // There is no wait before this: the error is emitted while connect runs, and connect also
    // returns false.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.at(0).at(1).value<QAbstractSocket::SocketError>(),
              QAbstractSocket::SocketAddressNotAvailableError);
    QSignalSpy portChanges(&c, &DivraCameraClient::serverPortChanged);
    c.setServerPort(6464);
    c.setServerPort(6464);
    // Two signals for the same value: the setter reports each call and does not compare with the
    // port it already has.
    EXPECT_EQ(portChanges.size(), 2);
}

// The identifiers that must and must not be among the requests at one protocol version. The lists
// are not complete, and identifiers in neither list are not checked.
struct HandshakeCase
{
    int version;
    QList<quint32> present;
    QList<quint32> absent;
};

class HandshakeTest : public CameraClientTest, public ::testing::WithParamInterface<HandshakeCase>
{
};

TEST_P(HandshakeTest, SendsTheRequestsOfItsProtocolVersion)
{
    const HandshakeCase& c = GetParam();
    start(c.version);
    connectAndHandshake();
    // Without the flush an absent identifier would prove nothing, as the request could still be on
    // its way.
    flushRequests();
    const QList<quint32> ids = camera->requestIds();
    // An ASSERT, because the checks below index up to element 9: two fixed requests and eight for
    // the serial numbers.
    ASSERT_GE(ids.size(), 10);
    EXPECT_EQ(ids.mid(0, 2), (QList<quint32>{MESSAGE_ID_SERVER_VERSION_REQUEST, MESSAGE_ID_DEVICE_INFO_REQUEST}));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ids.at(2 + i), quint32(MESSAGE_ID_CAMERA_SERIAL_NUMBER_READ_REQUEST));
        // The serial numbers are asked for in order, one request for each index from 0 to 7,
        // directly behind the first two requests.
        EXPECT_EQ(camera->requests().at(2 + i).int32At(0), i);
    }
    for (quint32 id : c.present)
        EXPECT_TRUE(ids.contains(id)) << "missing " << id << " at version " << c.version;
    for (quint32 id : c.absent)
        EXPECT_FALSE(ids.contains(id)) << "unexpected " << id << " at version " << c.version;
    EXPECT_EQ(client->protocolId(), c.version);
    EXPECT_EQ(client->fpgaVersion(), QStringLiteral("00000012 00abcdef"));
    EXPECT_EQ(client->cameraSerialNumbers().at(3), QStringLiteral("SENSOR-3"));
    EXPECT_EQ(client->deviceSerialNumber(), QStringLiteral("PC01000042"));
    // Versions that do not send the client options skip this check; those that do send the same
    // 29, whatever their own version is.
    if (ids.contains(MESSAGE_ID_CLIENT_OPTIONS_REQUEST)) {
        EXPECT_EQ(camera->lastOf(MESSAGE_ID_CLIENT_OPTIONS_REQUEST).int32At(0), 29);
    }
}

// The identifiers absent from one row appear as present in a later one, which brackets the version
// where each comes in: 1019 is missing at 4 and sent at 5, 1025 is missing at 5 and sent at 7,
// 1049 and 1052 are missing at 24 and sent at 28.
INSTANTIATE_TEST_SUITE_P(Versions, HandshakeTest,
                         ::testing::Values(HandshakeCase{4, {1012}, {1019, 1025, 1031, 1029}},
                                           HandshakeCase{5, {1019, 1012}, {1025, 1031, 1029, 1032}},
                                           HandshakeCase{7, {1019, 1025, 1012}, {1031, 1029}},
                                           HandshakeCase{11, {1031, 1012, 1029, 1025}, {1032, 1047, 1038}},
                                           HandshakeCase{24, {1047, 1032, 1035, 1038, 1040, 1045}, {1049, 1052}},
                                           HandshakeCase{28, {1047, 1049, 1052, 1040}, {}}));

TEST_F(CameraClientTest, VersionFiveSynchronisesTimeAtOnceWithLegacyImage)
{
    start(5);
    // The spy has to exist before the connection, since the change comes during the handshake. One
    // signal means that the flag was set once and not toggled.
    QSignalSpy legacy(client.get(), &DivraCameraClient::legacyImageChanged);
    connectAndHandshake();
    EXPECT_TRUE(client->legacyImage());
    EXPECT_EQ(legacy.size(), 1);
    EXPECT_EQ(client->calibrationMaxSupportedVersion(), 4u);
}

TEST_F(CameraClientTest, VersionTwentyFourTakesCalibrationRangeFromTheCamera)
{
    start(24);
    QSignalSpy maxChanged(client.get(), &DivraCameraClient::calibrationMaxSupportedVersionChanged);
    connectAndHandshake();
    ASSERT_TRUE(waitForRequest(MESSAGE_ID_CALIBRATION_SUPPORTED_VERSION_REQUEST));
    // The event loop also runs while waitForRequest waits, so the answer may have been handled
    // already. Waiting then would wait for a second signal that does not come.
    if (maxChanged.isEmpty()) {
        ASSERT_TRUE(maxChanged.wait(kWaitMs));
    }
    EXPECT_EQ(client->calibrationMaxSupportedVersion(), 6u);
    EXPECT_EQ(client->calibrationMinSupportedVersion(), 3);
    EXPECT_EQ(maxChanged.size(), 1);
}

TEST_F(CameraClientTest, DisabledTimesyncSendsTheUnixEpoch)
{
    start(5);
    // Set before connecting, because at version 5 the time is sent as part of the handshake. The
    // check reads the request's 32-byte text field.
    client->setDisableTimesync(true);
    connectAndHandshake();
    EXPECT_EQ(camera->lastOf(MESSAGE_ID_SET_TIME_REQUEST).textAt(0, 32), QStringLiteral("1970-01-01T00:00:00Z"));
}

TEST_F(CameraClientTest, ExtendedInfoWithPaddedSizeKeepsTheReaderInStep)
{
    start(11);
    // Set before connecting, since the client asks for the extended information during the
    // handshake. The sentinel at the end shows that the padding was consumed: bytes left over
    // would be taken for the next identifier.
    camera->setExtendedInfoSize(264);
    connectAndHandshake();
    EXPECT_EQ(client->bootloaderVersion(), QStringLiteral("boot-3"));
    EXPECT_TRUE(client->encrypted());
    EXPECT_EQ(client->aesId(), 7);
    sendThenSentinel({});
}

TEST_F(CameraClientTest, MergedMessagesAreAllHandledInOneArrival)
{
    start(8);
    connectAndHandshake();
    QSignalSpy clients(client.get(), &DivraCameraClient::clientsConnnectedNotification);
    QSignalSpy bracketing(client.get(), &DivraCameraClient::bracketingModeChanged);
    // Both messages and the sentinel go out in one write, so one arrival may hold all three. A
    // reader that handled one message per arrival would leave the others lying in the socket.
    const QByteArray two =
        camera->sizedMessage(MESSAGE_ID_CLIENTS_CONNECTED_NOTIFICATION, CameraWireWriter().i32(2).bytes()) +
        camera->sizedMessage(MESSAGE_ID_BRACKETING_MODE_RESPONSE, CameraWireWriter().i32(1).bytes());
    sendThenSentinel(two);
    ASSERT_EQ(clients.size(), 1);
    EXPECT_EQ(clients.at(0).at(0).toInt(), 2);
    ASSERT_EQ(bracketing.size(), 1);
    EXPECT_EQ(bracketing.at(0).at(0).toInt(), 1);
}

TEST_F(CameraClientTest, IdentifierSplitInTwoIsReadWhenComplete)
{
    start(8);
    connectAndHandshake();
    QSignalSpy delivered(camera.get(), &LoopbackCamera::piecesDelivered);
    QSignalSpy versions(client.get(), &DivraCameraClient::serverVersionChanged);
    // The first two cuts split the 4-byte identifier into halves, and the next ones fall 5 and 7
    // bytes further on. The remaining bytes come last.
    camera->sendInPieces(camera->serverVersionMessage(1, 2, QStringLiteral("split")), {2, 2, 5, 7});
    // The signal says that the camera has written its pieces, not that the client has read them,
    // hence the second wait below.
    ASSERT_TRUE(delivered.wait(kWaitMs));
    if (versions.isEmpty()) {
        ASSERT_TRUE(versions.wait(kWaitMs));
    }
    EXPECT_EQ(versions.size(), 1);
    EXPECT_EQ(client->serverVersion(), QStringLiteral("split"));
    // Half an identifier must make the reader wait. Taken for a whole one it would be unknown, and
    // an unknown identifier closes the connection.
    EXPECT_EQ(client->connectionStatus(), QAbstractSocket::ConnectedState);
}

TEST_F(CameraClientTest, FrameInManyPiecesIsHandledOnceWithItsStatistics)
{
    start(8);
    connectAndHandshake();
    QSignalSpy frames(client.get(), &DivraCameraClient::frameReceived);
    const QByteArray message = fullFrameMessage(0xFF);
    // The first cut falls inside the identifier, the next one 1000 bytes later and the others a
    // mebibyte apart, so the reader has to keep its progress over several arrivals.
    camera->sendInPieces(message, {3, 1000, 1 << 20, 1 << 20, 1 << 20}, 5);
    ASSERT_TRUE(frames.wait(kWaitMs));
    // The client asks for the histogram after a frame. Checking the count after that request has
    // arrived gives a second emission for the same frame time to show itself.
    ASSERT_TRUE(waitForRequest(MESSAGE_ID_HISTOGRAM_REQUEST));
    ASSERT_EQ(frames.size(), 1);
    const QList<QVariant> args = frames.at(0);
    EXPECT_EQ(args.at(0).toInt(), 4);
    EXPECT_EQ(args.at(1).toInt(), 1023);
    EXPECT_EQ(args.at(2).toInt(), 1023);
    EXPECT_EQ(args.at(3).toInt(), 1023);
    EXPECT_FALSE(args.at(4).toBool());
    EXPECT_EQ(args.at(5).toInt(), 45);
    // The last pixel of the 2048 by 2048 image, so the unpacking reached the end. The 10-bit
    // sample is stored in the upper bits of 16: 1023 shifted left by 6 is 65472.
    EXPECT_EQ(client->frameImage()[2048 * 2047 + 2047], quint16(1023 << 6));
}

// A size field below the message's fixed length says the missing fields are not coming: the
// message is dropped with the bytes its size gives, and the next message is read after them.
TEST_F(CameraClientTest, SizedMessagesShorterThanTheirFieldsAreDroppedAndTheNextMessageIsRead)
{
    start(20);
    connectAndHandshake();
    QSignalSpy clients(client.get(), &DivraCameraClient::clientsConnnectedNotification);
    QSignalSpy capturing(client.get(), &DivraCameraClient::capturingTimeChanged);
    QSignalSpy battery(client.get(), &DivraCameraClient::batteryNotification);
    QSignalSpy states(client.get(), &DivraCameraClient::connectionStatusChanged);
    // The last argument replaces the size field, which counts the 8 bytes of identifier and size
    // as well. So 8 announces no fields, 12 leaves room for one of the capture status's two
    // fields, and 3 and 0 are smaller than the header itself.
    const struct
    {
        const char* name;
        QByteArray message;
    } cases[] = {
        {"NoFields", camera->sizedMessage(MESSAGE_ID_CLIENTS_CONNECTED_NOTIFICATION, {}, 8)},
        {"SizeBelowTheHeader", camera->sizedMessage(MESSAGE_ID_CLIENTS_CONNECTED_NOTIFICATION, {}, 3)},
        {"ZeroSize", camera->sizedMessage(MESSAGE_ID_CLIENTS_CONNECTED_NOTIFICATION, {}, 0)},
        {"HalfTheFields",
         camera->sizedMessage(MESSAGE_ID_CAPTURE_STATUS_RESPONSE, CameraWireWriter().u32(1).bytes(), 12)},
        {"HeartbeatAnswerWithoutCounter", camera->sizedMessage(MESSAGE_ID_HEARTBEAT_RESPONSE, {}, 8)},
    };
    // Raised for each notice, so that a notice left over from the previous case cannot pass for
    // the current one.
    int capacity = 0;
    for (const auto& c : cases) {
        // Adds the case's name to failures reported from inside the helper, whose own line is the
        // same for all cases.
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(sendThenBatteryNotice(c.message, battery, ++capacity));
        ASSERT_EQ(client->connectionStatus(), QAbstractSocket::ConnectedState);
    }
    EXPECT_TRUE(clients.isEmpty());
    EXPECT_TRUE(capturing.isEmpty());
    // Still in step: the same message with its fields is taken.
    ASSERT_TRUE(sendThenBatteryNotice(
        camera->sizedMessage(MESSAGE_ID_CLIENTS_CONNECTED_NOTIFICATION, CameraWireWriter().i32(3).bytes()), battery,
        ++capacity));
    ASSERT_EQ(clients.size(), 1);
    EXPECT_EQ(clients.at(0).at(0).toInt(), 3);
    // The spy was made after the handshake, so an empty list means that the connection was not
    // even dropped and made again in between.
    EXPECT_TRUE(states.isEmpty());
}

TEST_F(CameraClientTest, ExcessBytesOfALargerSizeAreSkippedAndLogged)
{
    start(8);
    connectAndHandshake();
    QSignalSpy clients(client.get(), &DivraCameraClient::clientsConnnectedNotification);
    gLogLines.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    // The size field says 20: 8 bytes of header, 4 for the one field this message has, and 8 more.
    // The field is used, and the 8 extra bytes are what the log line names.
    sendThenSentinel(camera->sizedMessage(MESSAGE_ID_CLIENTS_CONNECTED_NOTIFICATION,
                                          CameraWireWriter().i32(3).u32(0xDEADBEEF).u32(0x01020304).bytes(), 20));
    // Put back before the first ASSERT of the test body. A failing ASSERT returns at once and
    // would leave the handler in place for the tests that follow.
    qInstallMessageHandler(previous);
    ASSERT_EQ(clients.size(), 1);
    EXPECT_EQ(clients.at(0).at(0).toInt(), 3);
    EXPECT_TRUE(gLogLines.contains(QStringLiteral("Reading extra 8 bytes of message")));
    EXPECT_TRUE(gLogLines.filter(QStringLiteral("Read extra bytes from the message: ")).size() == 1);
}

class ShortBodyTest : public CameraClientTest, public ::testing::WithParamInterface<int>
{
};

// The parameter is the protocol version. 7 is the last one before messages carry a size field and
// 8 the first with it, so the client learns the length in two different ways and must wait in
// both.
TEST_P(ShortBodyTest, SizedMessageWaitsForItsLastByte)
{
    start(GetParam());
    connectAndHandshake();
    QSignalSpy times(client.get(), &DivraCameraClient::capturingTimeChanged);
    const QByteArray message =
        camera->sizedMessage(MESSAGE_ID_CAPTURE_STATUS_RESPONSE, CameraWireWriter().u32(0).u32(77).bytes());
    camera->send(message.left(message.size() - 1));
    // A tenth of a second without a signal while a single byte is missing. Only the state and the
    // last three bytes of the time would be there to read.
    EXPECT_FALSE(times.wait(100));
    camera->send(message.right(1));
    ASSERT_TRUE(times.wait(kWaitMs));
    ASSERT_EQ(times.size(), 1);
    EXPECT_EQ(times.at(0).at(0).toUInt(), 77u);
    // The late byte was taken as the end of this message and not as the start of the next,
    // otherwise the sentinel would not be recognised.
    sendThenSentinel({});
}

INSTANTIATE_TEST_SUITE_P(BelowAndFromSizedFraming, ShortBodyTest, ::testing::Values(7, 8));

TEST_F(CameraClientTest, UnknownIdentifierClosesTheConnection)
{
    start(10);
    connectAndHandshake();
    // Waits until the heartbeat runs, so the closing is tested on a connection in normal use and
    // not in the middle of the handshake.
    ASSERT_TRUE(waitForRequest(MESSAGE_ID_HEARTBEAT_REQUEST));
    QSignalSpy gone(camera.get(), &LoopbackCamera::clientDisconnected);
    // The client has no length for an identifier it does not know, so it cannot tell where the
    // next message begins. It closes the connection rather than read on from a guessed position.
    camera->send(LoopbackCamera::fixedMessage(2026, QByteArray(8, '\0')));
    ASSERT_TRUE(gone.wait(kWaitMs));
    EXPECT_EQ(client->connectionStatus(), QAbstractSocket::UnconnectedState);
}

TEST_F(CameraClientTest, MessageCutByADisconnectionDoesNotSwallowTheNextConnection)
{
    start(8);
    connectAndHandshake();
    QSignalSpy gone(camera.get(), &LoopbackCamera::clientDisconnected);
    // The start of a frame: its identifier and 100 bytes of the several megabytes that belong to
    // it. The client is left waiting for the rest when the connection goes.
    camera->send(CameraWireWriter().u32(MESSAGE_ID_FRAME_RESPONSE).zeros(100).bytes());
    camera->dropConnection();
    if (gone.isEmpty()) {
        ASSERT_TRUE(gone.wait(kWaitMs));
    }
    QSignalSpy unconnected(client.get(), &DivraCameraClient::connectionStatusChanged);
    // A closing socket passes through more than one state, so a single status signal need not be
    // the last one. The loop waits until the client is really unconnected and may connect again.
    while (client->connectionStatus() != QAbstractSocket::UnconnectedState) {
        ASSERT_TRUE(unconnected.wait(kWaitMs));
    }
    // connectAndHandshake waits for a first occurrence of the last request. Without clearing, the
    // one from the first connection would satisfy it before the second handshake had begun.
    camera->clearRequests();
    camera->serverVersion = QStringLiteral("second");
    QSignalSpy versions(client.get(), &DivraCameraClient::serverVersionChanged);
    connectAndHandshake();
    if (versions.isEmpty()) {
        ASSERT_TRUE(versions.wait(kWaitMs));
    }
    // If the unfinished frame survived the disconnection, the first answers of the new connection
    // would be taken for its missing bytes, and the second version text would not be read.
    EXPECT_EQ(client->serverVersion(), QStringLiteral("second"));
}

// A disconnection while the connection is still being made gives the attempt up at once, rather than
// letting it come up, send its handshake to a closed socket and close then.
TEST_F(CameraClientTest, DisconnectWhileConnectingGivesTheAttemptUp)
{
    start(8);
    gLogLines.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    ASSERT_TRUE(client->connect());
    // connect returns before the connection is made, because the event loop has not run since.
    // This is the state the test needs, so it is checked first.
    ASSERT_NE(client->connectionStatus(), QAbstractSocket::ConnectedState);
    client->disconnect();
    EXPECT_EQ(client->connectionStatus(), QAbstractSocket::UnconnectedState);
    QTest::qWait(100); // long past the time a connection on this computer takes
    qInstallMessageHandler(previous);
    EXPECT_EQ(client->connectionStatus(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(gLogLines.filter(QStringLiteral("Client connected!")).isEmpty());
    // Qt starts its own warnings about writing to a closed or unopened device with this text, so a
    // line that contains it betrays a write to a dead socket.
    EXPECT_TRUE(gLogLines.filter(QStringLiteral("QIODevice::write")).isEmpty()) << gLogLines.join('\n').toStdString();
    // The camera did not see even the first request of the handshake.
    EXPECT_EQ(camera->countOf(MESSAGE_ID_SERVER_VERSION_REQUEST), 0);
}

// A control port that takes the connection and closes it before the handshake goes out (a camera
// serving another computer, one rebooting): the write that meets the close ends the connection, and
// the requests after it are not written to the closed socket.
TEST_F(CameraClientTest, AConnectionClosedBeforeTheHandshakeTakesNoFurtherWrites)
{
    SilentPeer port(SilentPeer::AcceptsAndCloses);
    port.setResets(true);
    ASSERT_TRUE(port.listenLocal());
    DivraCameraClient c;
    c.setServerAddress(QStringLiteral("127.0.0.1"));
    c.setServerPort(port.port());
    QSignalSpy errors(&c, &DivraCameraClient::error);
    CapturedLog log;
    ASSERT_TRUE(c.connect());
    // Taken and reset while waiting here, before the client's event loop learns that its connection was
    // made.
    ASSERT_TRUE(port.waitForNewConnection(kWaitMs));
    ASSERT_EQ(port.connectionCount(), 1);
    // Both conditions are needed. Unconnected alone would also hold if the connection had never
    // come up, and the log line shows that the client did start on its connected path.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return log.contains(QStringLiteral("Client connected!")) &&
                   c.connectionStatus() == QAbstractSocket::UnconnectedState;
        },
        kWaitMs));
    EXPECT_FALSE(errors.isEmpty());
    EXPECT_TRUE(log.lines().filter(QStringLiteral("QIODevice::write")).isEmpty())
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

// A control port that takes the connection and then fails to complete the device information: it says
// nothing, stops halfway through the device information, or, from protocol 11, sends the device
// information and stops halfway through its extension. The connection is given up once the deadline has
// passed, and reported as a connection attempt that timed out.
struct SilentCameraCase
{
    const char* name;
    SilentPeer::Behaviour behaviour;
    int protocolVersion; // of the answer it stops halfway through
    bool withExtension;  // the device information whole, then the extension
};

class SilentCameraTest : public CameraClientTest, public ::testing::WithParamInterface<SilentCameraCase>
{
};

TEST_P(SilentCameraTest, TheConnectionEndsAtTheDeadlineAsATimedOutAttempt)
{
    constexpr int kDeadlineMs = 150;
    const SilentCameraCase c = GetParam();
    // Used only to encode answers and never made to listen; the peer the client talks to is the
    // SilentPeer below.
    const LoopbackCamera answers(c.protocolVersion);
    const QByteArray info = answers.deviceInfoMessage();
    const QByteArray answer = c.withExtension ? info + answers.extendedDeviceInfoMessage() : info;
    if (c.withExtension) {
        // Half of both messages together must reach beyond the first one. Otherwise the camera
        // would stall inside the device information, and the row would repeat the one before it.
        ASSERT_GT(SilentPeer::firstHalf(answer).size(), info.size()) << "the half sent takes in the device information";
    }
    SilentPeer port(c.behaviour);
    port.setAnswer(answer);
    ASSERT_TRUE(port.listenLocal());
    DivraCameraClient client;
    client.setServerAddress(QStringLiteral("127.0.0.1"));
    client.setServerPort(port.port());
    client.setHandshakeDeadline(kDeadlineMs);
    EXPECT_EQ(client.handshakeDeadline(), kDeadlineMs);
    QSignalSpy errors(&client, &DivraCameraClient::error);
    QSignalSpy protocol(&client, &DivraCameraClient::protocolIdChanged);
    QSignalSpy closed(&port, &SilentPeer::connectionClosed);
    QElapsedTimer sinceConnected;
    // The clock starts when the socket reports that it is connected, so the time spent making the
    // connection does not count towards the deadline measured below.
    QObject::connect(&client, &DivraCameraClient::connectionStatusChanged, &client, [&] {
        if (client.connectionStatus() == QAbstractSocket::ConnectedState)
            sinceConnected.start();
    });
    ASSERT_TRUE(client.connect());
    // The error has to come by itself within three seconds, 20 times the deadline of 150 ms. A
    // client without a deadline would still be waiting at the end.
    ASSERT_TRUE(errors.wait(kWaitMs)) << "the connection is still waiting";
    ASSERT_TRUE(sinceConnected.isValid()) << "the connection was never made";
    // A timer may fire a little early.
    EXPECT_GE(sinceConnected.elapsed(), kDeadlineMs * 9 / 10);
    ASSERT_EQ(errors.size(), 1);
    // The same signal and a socket error code as for an attempt that timed out in the network, so
    // a caller needs no separate case for a camera that accepts and then stays silent.
    EXPECT_EQ(errors.at(0).at(1).value<QAbstractSocket::SocketError>(), QAbstractSocket::SocketTimeoutError);
    EXPECT_EQ(client.connectionStatus(), QAbstractSocket::UnconnectedState);
    // The peer may have noticed the closing while the test waited for the error; a further wait is
    // needed only if it has not.
    ASSERT_TRUE(closed.count() == 1 || closed.wait(kWaitMs)) << "still open at the camera's end";
    EXPECT_EQ(port.openConnections(), 0);
    EXPECT_EQ(port.connectionCount(), 1);
    // This holds for the stalled extension too. The client already knows the protocol number
    // there, as the next check shows, but does not announce it for a connection that fails.
    EXPECT_TRUE(protocol.isEmpty());
    if (c.withExtension) {
        // The device information itself was taken: its requests went out.
        EXPECT_EQ(client.protocolId(), c.protocolVersion);
        EXPECT_TRUE(port.received().contains(CameraWireWriter().u32(MESSAGE_ID_EXTENDED_DEVICE_INFO_REQUEST).bytes()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, SilentCameraTest,
    ::testing::Values(
        SilentCameraCase{"NeverAnswers", SilentPeer::AcceptsAndNeverAnswers, 10, false},
        SilentCameraCase{"StallsHalfwayThroughTheDeviceInformation", SilentPeer::AnswersHalfThenStalls, 10, false},
        SilentCameraCase{"StallsHalfwayThroughTheExtension", SilentPeer::AnswersHalfThenStalls, 11, true}),
    [](const ::testing::TestParamInfo<SilentCameraCase>& info) { return std::string(info.param.name); });

// The deadline is the device information's: a camera that completes it keeps its connection long after,
// below protocol 11 and from it.
class AnsweringCameraTest : public CameraClientTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(AnsweringCameraTest, KeepsItsConnectionPastTheDeadline)
{
    start(GetParam());
    client->setHandshakeDeadline(100);
    QSignalSpy errors(client.get(), &DivraCameraClient::error);
    connectAndHandshake();
    // Three times the deadline of 100 ms. A timer that was not stopped by the completed device
    // information would fire within this wait.
    QTest::qWait(300);
    // A connected status could be out of date, so a request has to make it to the camera as well.
    flushRequests();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(client->connectionStatus(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(camera->hasClient());
}

// At 10 the device information alone completes the handshake's first part; at 11 the extension has
// to follow it, so the deadline must be lifted at two different places.
INSTANTIATE_TEST_SUITE_P(DeviceInformation, AnsweringCameraTest, ::testing::Values(10, 11));

TEST_F(CameraClientTest, UnansweredHeartbeatsDisconnectOnTheSeventhTick)
{
    // The camera receives the heartbeats but does not answer them. The spy stands before the
    // handshake, because with 20 ms between ticks the disconnection follows soon after it.
    start(10, false);
    QSignalSpy gone(camera.get(), &LoopbackCamera::clientDisconnected);
    connectAndHandshake();
    ASSERT_TRUE(gone.wait(kWaitMs));
    // Six heartbeats go out unanswered, and the seventh tick disconnects instead of sending
    // another one.
    ASSERT_EQ(camera->countOf(MESSAGE_ID_HEARTBEAT_REQUEST), 6);
    int expected = 1;
    for (const LoopbackCamera::Request& r : camera->requests()) {
        if (r.id != MESSAGE_ID_HEARTBEAT_REQUEST)
            continue;
        // 12 bytes: 8 for identifier and size and 4 for the counter, which starts at 1 and rises
        // by one with each heartbeat, also when no answer comes.
        EXPECT_EQ(r.size, 12u);
        EXPECT_EQ(r.int32At(0), expected++);
    }
}

TEST_F(CameraClientTest, AnsweredHeartbeatsKeepTheConnection)
{
    start(10);
    connectAndHandshake();
    // Twice the six heartbeats that a silent camera gets, so the connection can only have lasted
    // this long because the answers were counted.
    ASSERT_TRUE(waitForRequest(MESSAGE_ID_HEARTBEAT_REQUEST, 12));
    EXPECT_TRUE(camera->hasClient());
    EXPECT_EQ(client->connectionStatus(), QAbstractSocket::ConnectedState);
}

TEST_F(CameraClientTest, NoHeartbeatBelowVersionTen)
{
    // 9 is the last version without a heartbeat; the two tests above see it at 10.
    start(9);
    connectAndHandshake();
    QTest::qWait(150); // seven heartbeat intervals
    flushRequests();
    EXPECT_EQ(camera->countOf(MESSAGE_ID_HEARTBEAT_REQUEST), 0);
}

TEST_F(CameraClientTest, DisconnectionEndsARunningCapture)
{
    start(8);
    connectAndHandshake();
    QSignalSpy capturing(client.get(), &DivraCameraClient::capturingChanged);
    // State 3 is the time-lapse capture, and the 9 is the captured time. The camera sends no
    // further status after this one.
    camera->send(camera->sizedMessage(MESSAGE_ID_CAPTURE_STATUS_RESPONSE, CameraWireWriter().u32(3).u32(9).bytes()));
    ASSERT_TRUE(capturing.wait(kWaitMs));
    EXPECT_EQ(client->capturing(), DivraCameraClient::TimelapseCapturing);
    camera->dropConnection();
    // The camera is gone and cannot report an end, so the client itself goes back to not
    // capturing. Without that the interface would show a running capture for good.
    ASSERT_TRUE(capturing.wait(kWaitMs));
    ASSERT_EQ(capturing.size(), 2);
    EXPECT_EQ(capturing.at(1).at(0).value<DivraCameraClient::CaptureState>(), DivraCameraClient::NotCapturing);
}

// --- version gates and request encodings ---

struct GateCase
{
    const char* name;
    int version;
    std::function<bool(DivraCameraClient&)> call; // returns the slot's result (true for void slots)
    bool expectedResult;
    quint32 id;
    bool sent;
    std::function<void(const LoopbackCamera::Request&)> check;
};

class GateTest : public CameraClientTest, public ::testing::WithParamInterface<GateCase>
{
};

// The result and the wire are checked separately. A slot that returns false must also have written
// nothing, and a void slot, which is wrapped to return true, is judged by the wire alone.
TEST_P(GateTest, SendsOnlyFromItsVersion)
{
    const GateCase& c = GetParam();
    start(c.version);
    connectAndHandshake();
    const int before = camera->countOf(c.id);
    EXPECT_EQ(c.call(*client), c.expectedResult);
    // Needed above all for the rows where nothing may be sent: when the later state request has
    // arrived and this one has not, it was not written.
    flushRequests();
    EXPECT_EQ(camera->countOf(c.id) - before, c.sent ? 1 : 0);
    if (c.sent && c.check) {
        c.check(camera->lastOf(c.id));
    }
}

// Several requests have a row on either side of the version that brings them in: 1043 is refused
// at 20 and sent at 21, 1026 is held back at 7 and sent at 8, 1039 is refused at 17 and sent at
// 18. Other rows stay at one version and vary the arguments, so that a refusal there comes from
// the values.
const GateCase kGateCases[] = {
    {"ClientsAt20", 20, [](DivraCameraClient& d) { return d.getClientsConnected(); }, false, 1043, false, {}},
    {"ClientsAt21", 21, [](DivraCameraClient& d) { return d.getClientsConnected(); }, true, 1043, true, {}},
    {"StartCaptureAt7",
     7,
     [](DivraCameraClient& d) {
         d.startCapture();
         return true;
     },
     true,
     1026,
     false,
     {}},
    {"StartCaptureAt8", 8,
     [](DivraCameraClient& d) {
         d.startCapture();
         return true;
     },
     true, 1026, true, [](const LoopbackCamera::Request& r) { EXPECT_EQ(r.size, 8u); }},
    {"TimelapseFits", 28, [](DivraCameraClient& d) { return d.startTimeLapseCapture(10, 8, 0); }, true, 1051, true,
     [](const LoopbackCamera::Request& r) {
         // 8 bytes of header and three fields. An interval of 10 with 8 frames goes out as 8 and
         // the difference 2. With 9 the difference is 1, which is refused. For interval 1 and
         // 0xFFFFFFFF the difference wraps in 32 bits to 2, so a client that looked at the
         // difference alone would accept that row.
         EXPECT_EQ(r.size, 20u);
         EXPECT_EQ(r.uint32At(0), 8u);
         EXPECT_EQ(r.uint32At(4), 2u);
         EXPECT_EQ(r.uint32At(8), 0u);
     }},
    {"TimelapseNoGap",
     28,
     [](DivraCameraClient& d) { return d.startTimeLapseCapture(10, 9, 0); },
     false,
     1051,
     false,
     {}},
    {"TimelapseMoreFrames",
     28,
     [](DivraCameraClient& d) { return d.startTimeLapseCapture(5, 10, 0); },
     false,
     1051,
     false,
     {}},
    {"TimelapseWrappingFrames",
     28,
     [](DivraCameraClient& d) { return d.startTimeLapseCapture(1, 0xFFFFFFFFu, 0); },
     false,
     1051,
     false,
     {}},
    {"TimelapseShortCapture",
     28,
     [](DivraCameraClient& d) { return d.startTimeLapseCapture(10, 2, 5); },
     false,
     1051,
     false,
     {}},
    {"TimelapseCaptureEqualsInterval",
     28,
     [](DivraCameraClient& d) { return d.startTimeLapseCapture(10, 2, 10); },
     true,
     1051,
     true,
     {}},
    {"TimelapseAt27",
     27,
     [](DivraCameraClient& d) { return d.startTimeLapseCapture(10, 8, 0); },
     false,
     1051,
     false,
     {}},
    {"PassphraseEmptyNew", 19,
     [](DivraCameraClient& d) { return d.setWlanPassphrase(QString(""), QStringLiteral("0123456789"), true); }, true,
     1041, true,
     [](const LoopbackCamera::Request& r) {
         // The payload is decoded back into typed values, so this checks the types and the order
         // as well: the new passphrase, the old one, then the flag.
         EXPECT_EQ(r.payload(), (QVariantList{QString(""), QStringLiteral("0123456789"), true}));
     }},
    {"PassphraseShortOld",
     19,
     [](DivraCameraClient& d) { return d.setWlanPassphrase(QString(""), QStringLiteral("0123456"), true); },
     false,
     1041,
     false,
     {}},
    {"PassphraseAt18",
     18,
     [](DivraCameraClient& d) { return d.setWlanPassphrase(QString(""), QStringLiteral("0123456789"), true); },
     false,
     1041,
     false,
     {}},
    {"ExposureAt18", 18, [](DivraCameraClient& d) { return d.setExposureSettings(120, -1, 1, 2, 3); }, true, 1039, true,
     [](const LoopbackCamera::Request& r) {
         EXPECT_EQ(r.payload(), (QVariantList{120, -1, 1, 2, 3}));
     }},
    {"ExposureAt17",
     17,
     [](DivraCameraClient& d) { return d.setExposureSettings(120, -1, 1, 2, 3); },
     false,
     1039,
     false,
     {}},
    {"RateControlLowBits", 17, [](DivraCameraClient& d) { return d.setRateControl(0x1FF, 1, 2, 3, 4); }, true, 1037,
     true,
     [](const LoopbackCamera::Request& r) {
         // 8 bytes of header, five values of one byte each and three bytes of padding. 0x1FF does
         // not fit into a byte and keeps its low eight bits, 0xFF; offset 4 is the last value and
         // offset 5 the first padding byte, which must be zero.
         EXPECT_EQ(r.size, 16u);
         EXPECT_EQ(r.uint8At(0), 0xFF);
         EXPECT_EQ(r.uint8At(4), 4);
         EXPECT_EQ(r.uint8At(5), 0);
     }},
    {"FormatPlain", 6,
     [](DivraCameraClient& d) {
         // Called without an argument to pin the default, which goes out as 0. The next row passes
         // true and gets 1.
         d.formatSsd();
         return true;
     },
     true, 1024, true, [](const LoopbackCamera::Request& r) { EXPECT_EQ(r.int32At(0), 0); }},
    {"FormatSafe", 6,
     [](DivraCameraClient& d) {
         d.formatSsd(true);
         return true;
     },
     true, 1024, true, [](const LoopbackCamera::Request& r) { EXPECT_EQ(r.int32At(0), 1); }},
    {"SpiWrite", 5,
     [](DivraCameraClient& d) {
         d.writeSPIValue(2, 200, 17);
         return true;
     },
     true, 1005, true,
     [](const LoopbackCamera::Request& r) {
         // Three fields of 4 bytes at offsets 0, 4 and 8, in the order of the arguments.
         EXPECT_EQ(r.int32At(0), 2);
         EXPECT_EQ(r.int32At(4), 200);
         EXPECT_EQ(r.uint32At(8), 17u);
     }},
    {"CompressionAt25", 25, [](DivraCameraClient& d) { return d.setCompressionCurve(200); }, true, 1048, true,
     [](const LoopbackCamera::Request& r) { EXPECT_EQ(r.uint32At(0), 200u); }},
    {"BracketingAt21",
     21,
     [](DivraCameraClient& d) { return d.setBracketingMode(DivraCameraClient::SlowBracketing); },
     false,
     1044,
     false,
     {}},
    {"StatisticsAt27", 27, [](DivraCameraClient& d) { return d.requestStatistics(); }, true, 1053, true,
     [](const LoopbackCamera::Request& r) { EXPECT_TRUE(r.payload().isEmpty()); }},
};

// The test's name is taken from the row. gtest wants such names to be unique and made of letters,
// digits and underscores, which applies to new rows as well.
INSTANTIATE_TEST_SUITE_P(Requests, GateTest, ::testing::ValuesIn(kGateCases),
                         [](const ::testing::TestParamInfo<GateCase>& info) { return std::string(info.param.name); });

TEST_F(CameraClientTest, DeviceLogsAreNotRequestedWhileConnecting)
{
    start(8);
    // A connecting socket buffers what is written and sends it once connected, so only the
    // state check keeps this request off the wire.
    ASSERT_TRUE(client->connect());
    ASSERT_NE(client->connectionStatus(), QAbstractSocket::ConnectedState);
    ASSERT_NE(client->connectionStatus(), QAbstractSocket::UnconnectedState);
    client->requestDeviceLogs();
    // The last request of the handshake at version 8. By then the socket has sent what was written
    // while it was still connecting, which would include the log request if the client had not
    // held it back.
    ASSERT_TRUE(waitForRequest(MESSAGE_ID_ACTIVATION_INFO_REQUEST));
    flushRequests();
    EXPECT_EQ(camera->countOf(MESSAGE_ID_DEVICE_LOGS_REQUEST), 0);
    // The counterpart: the same call on the finished connection does send. So the zero above comes
    // from the connection's state and not from the protocol version.
    client->requestDeviceLogs();
    flushRequests();
    ASSERT_EQ(camera->countOf(MESSAGE_ID_DEVICE_LOGS_REQUEST), 1);
    EXPECT_EQ(camera->lastOf(MESSAGE_ID_DEVICE_LOGS_REQUEST).raw.toHex(), QByteArray("0000041600000008"));
}

// --- every request's bytes, written out by hand ---

struct WireCase
{
    const char* name;
    int version;
    std::function<bool(DivraCameraClient&)> call; // the slot's result (true for void slots)
    bool expectedResult;
    quint32 id;
    const char* hex; // the whole message; nullptr when nothing may be sent
};

class RequestBytesTest : public CameraClientTest, public ::testing::WithParamInterface<WireCase>
{
};

TEST_P(RequestBytesTest, WritesTheMessageOfItsForm)
{
    const WireCase& c = GetParam();
    start(c.version);
    connectAndHandshake();
    // Counted before the call, because the handshake sends some of these requests itself, such as
    // those for the serial numbers.
    const int before = camera->countOf(c.id);
    EXPECT_EQ(c.call(*client), c.expectedResult);
    flushRequests();
    // Nothing may have been sent, so the last request of this identifier, if there is one, belongs
    // to the handshake and is not looked at.
    if (!c.hex) {
        EXPECT_EQ(camera->countOf(c.id), before);
        return;
    }
    ASSERT_EQ(camera->countOf(c.id), before + 1);
    EXPECT_EQ(camera->lastOf(c.id).raw.toHex(), QByteArray(c.hex));
}

// Gives a slot without a result the form of WireCase::call. The constant true means that
// expectedResult tells nothing for such rows; where their hex is null, the unchanged count alone
// shows that the gate held.
template <typename F>
std::function<bool(DivraCameraClient&)> voidCall(F f)
{
    return [f](DivraCameraClient& d) {
        f(d);
        return true;
    };
}

// The bytes are big-endian. A row starts with the identifier, so 000003ec is 1004. The rows from
// 1027 to 1053 follow it with the size of the whole message, header included: 0000000c is 8 bytes
// of header and one field of 4. The rows with lower identifiers, and 8888 and 9999, have no size
// field.
const WireCase kWireCases[] = {
    {"Frame", 0, voidCall([](DivraCameraClient& d) { d.requestFrame(3, 500); }), true, 1004,
     "000003ec00000003000001f4"},
    {"CameraSettings", 0, voidCall([](DivraCameraClient& d) { d.cameraSettings(1, 2, 3, 4, 5, 6, 7); }), true, 1002,
     "000003ea00000001000000020000000300000004000000050000000600000007"},
    {"CameraSettingsReadAt2", 2, voidCall([](DivraCameraClient& d) { d.getCameraSettings(2); }), true, 1017, nullptr},
    {"CameraSettingsReadAt3", 3, voidCall([](DivraCameraClient& d) { d.getCameraSettings(2); }), true, 1017,
     "000003f900000002"},
    {"SpiRead", 0, voidCall([](DivraCameraClient& d) { d.getSPIValue(1, 200); }), true, 1006,
     "000003ee00000001000000c8"},
    {"SpiWrite", 0, voidCall([](DivraCameraClient& d) { d.writeSPIValue(1, 255, 128); }), true, 1005,
     "000003ed00000001000000ff00000080"},
    {"CameraSerial", 0, voidCall([](DivraCameraClient& d) { d.getCameraSerialNumber(5); }), true, 1007,
     "000003ef00000005"},
    {"SyntheticOn", 0, voidCall([](DivraCameraClient& d) { d.setSyntheticMode(true); }), true, 9999,
     "0000270f00000001"},
    {"ColourTemperatureWrite", 0, voidCall([](DivraCameraClient& d) { d.setColorTemperature(5003); }), true, 1015,
     "000003f70000138b"},
    {"ColourTemperatureReadAt2", 2, voidCall([](DivraCameraClient& d) { d.getColorTemperature(); }), true, 1016,
     nullptr},
    {"ColourTemperatureReadAt3", 3, voidCall([](DivraCameraClient& d) { d.getColorTemperature(); }), true, 1016,
     "000003f8"},
    {"CameraTemperatureAt3", 3, voidCall([](DivraCameraClient& d) { d.getCameraTemperature(); }), true, 1018, nullptr},
    {"CameraTemperatureAt4", 4, voidCall([](DivraCameraClient& d) { d.getCameraTemperature(); }), true, 1018,
     "000003fa"},
    {"BatteryAt4", 4, voidCall([](DivraCameraClient& d) { d.getBatteryInfo(); }), true, 1020, nullptr},
    {"BatteryAt5", 5, voidCall([](DivraCameraClient& d) { d.getBatteryInfo(); }), true, 1020, "000003fc"},
    {"SsdAt5", 5, voidCall([](DivraCameraClient& d) { d.getSsdInfo(); }), true, 1023, nullptr},
    {"SsdAt6", 6, voidCall([](DivraCameraClient& d) { d.getSsdInfo(); }), true, 1023, "000003ff"},
    {"FormatAt5", 5, voidCall([](DivraCameraClient& d) { d.formatSsd(true); }), true, 1024, nullptr},
    {"Quality", 0, voidCall([](DivraCameraClient& d) { d.setQuality(1, 2, 3, 4); }), true, 8888,
     "000022b800000001000000020000000300000004"},
    {"StopCaptureAt7", 7, voidCall([](DivraCameraClient& d) { d.stopCapture(); }), true, 1027, nullptr},
    {"StopCaptureAt8", 8, voidCall([](DivraCameraClient& d) { d.stopCapture(); }), true, 1027, "0000040300000008"},
    {"StopTimelapseAt8", 8, voidCall([](DivraCameraClient& d) { d.stopTimeLapseCapture(); }), true, 1027,
     "0000040300000008"},
    {"CaptureStatusAt7", 7, voidCall([](DivraCameraClient& d) { d.getCaptureStatus(); }), true, 1028, nullptr},
    {"CaptureStatusAt8", 8, voidCall([](DivraCameraClient& d) { d.getCaptureStatus(); }), true, 1028,
     "0000040400000008"},
    {"Power", 0, voidCall([](DivraCameraClient& d) { d.powerCamera(); }), true, 1009, "000003f1"},
    {"Standby", 0, voidCall([](DivraCameraClient& d) { d.standByCamera(); }), true, 1010, "000003f2"},
    {"TemperatureDataAt15", 15, [](DivraCameraClient& d) { return d.getCameraTemperatureData(); }, false, 1036,
     nullptr},
    {"TemperatureDataAt16", 16, [](DivraCameraClient& d) { return d.getCameraTemperatureData(); }, true, 1036,
     "0000040c000000100000000100000000"},
    {"ExposureReadAt17", 17, [](DivraCameraClient& d) { return d.getExposureSettings(); }, false, 1040, nullptr},
    {"ExposureReadAt18", 18, [](DivraCameraClient& d) { return d.getExposureSettings(); }, true, 1040,
     "00000410000000100000000100000000"},
    // identifier, size 61, payload version 1, five ints each as type 2, null flag 0, value
    {"ExposureWrite", 18, [](DivraCameraClient& d) { return d.setExposureSettings(120, -1, 1, 2, 3); }, true, 1039,
     "0000040f0000003d0000000100000005"
     "000000020000000078"
     "0000000200ffffffff"
     "000000020000000001"
     "000000020000000002"
     "000000020000000003"},
    {"RateControlReadAt16", 16, [](DivraCameraClient& d) { return d.getRateControlStatus(); }, false, 1038, nullptr},
    {"RateControlReadAt17", 17, [](DivraCameraClient& d) { return d.getRateControlStatus(); }, true, 1038,
     "0000040e00000008"},
    {"RateControlWrite", 17, [](DivraCameraClient& d) { return d.setRateControl(0x1FF, 1, 2, 3, 0x104); }, true, 1037,
     "0000040d00000010ff01020304000000"},
    // two strings of 8 UTF-16 code units (type 10) and a bool (type 1): size 72
    {"Passphrase", 19,
     [](DivraCameraClient& d) {
         // The size adds up as 8 bytes of header, 4 of payload version and 4 of element count,
         // then 25 for each string (type 4, null flag 1, length 4, text 16) and 6 for the bool: 16
         // + 50 + 6 = 72, or 0x48. Eight characters are accepted in both places, while an old
         // passphrase of seven and a new one of 64 are refused in other rows.
         return d.setWlanPassphrase(QStringLiteral("abcdefgh"), QStringLiteral("12345678"), true);
     },
     true, 1041,
     "00000411000000480000000100000003"
     "0000000a0000000010"
     "00610062006300640065006600670068"
     "0000000a0000000010"
     "00310032003300340035003600370038"
     "000000010001"},
    {"PassphraseLongNew", 19,
     [](DivraCameraClient& d) { return d.setWlanPassphrase(QString(64, 'a'), QStringLiteral("12345678"), true); },
     false, 1041, nullptr},
    {"ClientsAt21", 21, [](DivraCameraClient& d) { return d.getClientsConnected(); }, true, 1043, "0000041300000008"},
    {"BracketingAt22", 22, [](DivraCameraClient& d) { return d.setBracketingMode(DivraCameraClient::SlowBracketing); },
     true, 1044, "000004140000000c00000002"},
    {"CompressionAt24", 24, [](DivraCameraClient& d) { return d.setCompressionCurve(200); }, false, 1048, nullptr},
    {"CompressionAt25", 25, [](DivraCameraClient& d) { return d.setCompressionCurve(200); }, true, 1048,
     "000004180000000c000000c8"},
    {"Timelapse", 28, [](DivraCameraClient& d) { return d.startTimeLapseCapture(10, 8, 0); }, true, 1051,
     "0000041b00000014000000080000000200000000"},
    {"StatisticsAt26", 26, [](DivraCameraClient& d) { return d.requestStatistics(); }, false, 1053, nullptr},
    {"StatisticsAt27", 27, [](DivraCameraClient& d) { return d.requestStatistics(); }, true, 1053,
     "0000041d000000100000000100000000"},
};

INSTANTIATE_TEST_SUITE_P(Requests, RequestBytesTest, ::testing::ValuesIn(kWireCases),
                         [](const ::testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

TEST_F(CameraClientTest, HandshakeRequestsCarryTheirBytes)
{
    start(28);
    connectAndHandshake();
    flushRequests();
    // The requests of the handshake at version 28 that carry no changing data. The 16 bytes of
    // 1040 are the header, payload version 1 and an empty list.
    const std::pair<quint32, const char*> cases[] = {
        {1001, "000003e9"},         {1011, "000003f3"},         {1019, "000003fb0000001d"},
        {1025, "00000401"},         {1031, "0000040700000008"}, {1032, "0000040800000008"},
        {1035, "0000040b00000008"}, {1038, "0000040e00000008"}, {1040, "00000410000000100000000100000000"},
        {1045, "0000041500000008"}, {1047, "0000041700000008"}, {1049, "0000041900000008"},
        {1052, "0000041c00000008"}, {1029, "0000040500000008"},
    };
    for (const auto& [id, hex] : cases) {
        // Exactly once for the whole handshake: a request sent twice would be as wrong here as a
        // missing one.
        ASSERT_EQ(camera->countOf(id), 1) << id;
        EXPECT_EQ(camera->lastOf(id).raw.toHex(), QByteArray(hex)) << id;
    }
    // The time request holds the current time, so only its frame can be fixed: 4 bytes of
    // identifier, 000003f4 for 1012, and a text field of 32.
    const QByteArray time = camera->lastOf(MESSAGE_ID_SET_TIME_REQUEST).raw;
    ASSERT_EQ(time.size(), 36);
    EXPECT_EQ(time.left(4).toHex(), QByteArray("000003f4"));
}

TEST_F(CameraClientTest, PassphrasesNeverReachTheLog)
{
    start(19);
    connectAndHandshake();
    gLogLines.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    EXPECT_TRUE(client->setWlanPassphrase(QStringLiteral("newSecret99"), QStringLiteral("oldSecret42"), true));
    // The handler stays in place until the request has reached the camera, so that lines logged
    // while writing are caught as well as those logged by the call.
    flushRequests();
    qInstallMessageHandler(previous);
    // Both passphrases are looked for in each line, as the request carries the old one along with
    // the new one.
    for (const QString& line : gLogLines) {
        EXPECT_FALSE(line.contains(QStringLiteral("newSecret99")));
        EXPECT_FALSE(line.contains(QStringLiteral("oldSecret42")));
    }
}

// --- variant answers: exact counts and bounded lists ---

struct VariantCase
{
    const char* name;
    QByteArray message;
    bool emits;
};

class VariantAnswerTest : public CameraClientTest, public ::testing::WithParamInterface<VariantCase>
{
};

TEST_P(VariantAnswerTest, TakesOnlyWellFormedPayloads)
{
    start(28);
    connectAndHandshake();
    QSignalSpy exposure(client.get(), &DivraCameraClient::exposureControlResponse);
    QSignalSpy wlan(client.get(), &DivraCameraClient::setWlanPassphraseResponse);
    QSignalSpy statistics(client.get(), &DivraCameraClient::statisticsChanged);
    QSignalSpy temperatures(client.get(), &DivraCameraClient::temperatureDataResponse);
    sendThenSentinel(GetParam().message);
    // The sum over the four signals, so an accepted answer must cause one emission in total and a
    // rejected one must not come out through another signal either.
    const int emitted = exposure.size() + wlan.size() + statistics.size() + temperatures.size();
    EXPECT_EQ(emitted, GetParam().emits ? 1 : 0);
    // A malformed list costs the answer but not the connection, unlike an unknown identifier.
    EXPECT_EQ(client->connectionStatus(), QAbstractSocket::ConnectedState);
}

QByteArray hugeCountMessage()
{
    // A list that announces 2^31 elements inside a 24-byte message.
    QByteArray body = CameraWireWriter().i32(1).u32(0x7FFFFFFF).u32(2).u8(0).i32(5).bytes();
    // The size field is true to the bytes that follow, so the element count is the one false
    // number in the message.
    return CameraWireWriter().u32(MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE).u32(8 + body.size()).raw(body).bytes();
}

QByteArray nestedHugeCountMessage()
{
    // The outer list truthfully holds one element. That element is of type 9, a list, and its own
    // count promises 0x40000000 elements of which none follows.
    QByteArray body = CameraWireWriter().i32(1).u32(1).u32(9).u8(0).u32(0x40000000).bytes();
    return CameraWireWriter().u32(MESSAGE_ID_TEMPERATURE_DATA_RESPONSE).u32(8 + body.size()).raw(body).bytes();
}

// A variant answer whose size field is off by `delta` from the true length of its list.
QByteArray misSizedVariant(quint32 id, const QVariantList& payload, int delta)
{
    QByteArray message = LoopbackCamera::variantMessage(id, payload);
    const QByteArray size = CameraWireWriter().u32(quint32(message.size() + delta)).bytes();
    // Bytes 4 to 7 are the size field, right behind the identifier. The list itself stays as it
    // was encoded, so the field is the only thing that disagrees.
    message.replace(4, 4, size);
    return message;
}

QByteArray wrongSizeMessage()
{
    return misSizedVariant(MESSAGE_ID_WLAN_PASSPHRASE_WRITE_RESPONSE, {true}, 1);
}

// Accepted and rejected forms side by side: 2039 needs five numbers, 2041 one element and 2053 one
// byte array. Too few, too many or a value of the wrong type leads to no signal, even when the
// list itself can be read without an error.
const VariantCase kVariantCases[] = {
    {"ExposureFive", LoopbackCamera::variantMessage(2039, {1, 2, 3, 4, 5}), true},
    {"ExposureFour", LoopbackCamera::variantMessage(2039, {1, 2, 3, 4}), false},
    {"ExposureNotANumber", LoopbackCamera::variantMessage(2039, {1, QStringLiteral("x"), 3, 4, 5}), false},
    {"WlanOne", LoopbackCamera::variantMessage(2041, {true}), true},
    {"WlanTwo", LoopbackCamera::variantMessage(2041, {true, false}), false},
    {"StatisticsBytes", LoopbackCamera::variantMessage(2053, {QByteArray("stats")}), true},
    {"StatisticsNotBytes", LoopbackCamera::variantMessage(2053, {7}), false},
    {"TemperaturePoint",
     // Appended: a braced list of one list would copy it instead of holding it.
     LoopbackCamera::variantMessage(
         2036, QVariantList() << QVariant(
                   QVariantList{QStringLiteral("Core"), QVariantList{QStringLiteral("cpu"), 1, 41.5, 0.0, 0.0}})),
     true},
    {"TemperatureEmpty", LoopbackCamera::variantMessage(2036, {}), false},
    {"HugeCount", hugeCountMessage(), false},
    {"NestedHugeCount", nestedHugeCountMessage(), false},
    {"SizeDiffersFromContent", wrongSizeMessage(), false},
};

INSTANTIATE_TEST_SUITE_P(Payloads, VariantAnswerTest, ::testing::ValuesIn(kVariantCases),
                         [](const ::testing::TestParamInfo<VariantCase>& info) {
                             return std::string(info.param.name);
                         });

// An answer whose size field disagrees with its list is dropped alone: the list is read as it
// stands, so the battery notice written right behind it still starts where the list ended.
class MisSizedVariantTest : public CameraClientTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(MisSizedVariantTest, DropsTheAnswerAndHandlesTheNextMessage)
{
    start(20);
    connectAndHandshake();
    QSignalSpy exposure(client.get(), &DivraCameraClient::exposureControlResponse);
    QSignalSpy battery(client.get(), &DivraCameraClient::batteryNotification);
    QSignalSpy errors(client.get(), &DivraCameraClient::error);
    const int delta = GetParam();
    const QByteArray batteryNotice =
        LoopbackCamera::fixedMessage(2020, CameraWireWriter().i32(1).i32(1).i32(64).i32(900).bytes());
    // The answer, the notice and the sentinel go out in one write. The answer is 61 bytes long, so
    // a size off by 1 or 4 ends inside the notice and -20 ends inside the list. A client that
    // skipped by the size field would lose the notice in these cases.
    sendThenSentinel(misSizedVariant(MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE, {120, -1, 1, 2, 3}, delta) + batteryNotice);
    // Only the row with a delta of 0 has a true size, and it shows that the answer itself is
    // acceptable.
    EXPECT_EQ(exposure.size(), delta == 0 ? 1 : 0);
    ASSERT_EQ(battery.size(), 1);
    // The capacity and the next field are both compared, since a reader that was a few bytes off
    // could still hit one right value by chance.
    EXPECT_EQ(battery.at(0).at(2).toInt(), 64);
    EXPECT_EQ(battery.at(0).at(3).toInt(), 900);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(client->connectionStatus(), QAbstractSocket::ConnectedState);
}

// Sizes far too large reach past the battery notice and the sentinel behind it.
INSTANTIATE_TEST_SUITE_P(SizeDelta, MisSizedVariantTest, ::testing::Values(-20, -1, 0, 1, 4, 200),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // A minus sign is not allowed in a test's name, so -20 becomes
                             // Minus20.
                             return info.param < 0 ? "Minus" + std::to_string(-info.param)
                                                   : "Plus" + std::to_string(info.param);
                         });

// --- variant answers whose list claims more than the answer holds ---

struct OverclaimingCase
{
    const char* name;
    QByteArray message;
};

// A variant answer with a true size field around the payload bytes given.
QByteArray variantAnswer(quint32 id, const QByteArray& payload)
{
    // The size is computed from the payload, so cases built with this are wrong only inside their
    // list.
    return CameraWireWriter().u32(id).u32(quint32(8 + payload.size())).raw(payload).bytes();
}

// Payload version, a list of one element, then the element's type, null flag and what follows.
QByteArray oneElement(quint32 type, const QByteArray& rest)
{
    // The frame common to most of the cases: the list's count of one is true, and the false claim
    // lies in the bytes given as rest.
    return CameraWireWriter().i32(1).u32(1).u32(type).u8(0).raw(rest).bytes();
}

QByteArray deepNesting(int depth)
{
    // The counts are true on each level, and the innermost element is a real int, so nothing runs
    // past the end. What is unusual is the depth alone: a reader that calls itself for each nested
    // list goes as many levels down as the message says, for 9 bytes a level.
    CameraWireWriter w;
    w.i32(1).u32(1);
    for (int i = 0; i < depth; ++i)
        w.u32(QMetaType::QVariantList).u8(0).u32(1);
    w.u32(QMetaType::Int).u8(0).i32(7);
    return w.bytes();
}

QList<OverclaimingCase> overclaimingCases()
{
    // Close to the top of 32 bits: taken as a signed number it is -16, and added to a position it
    // wraps around. It is not 0xFFFFFFFF, which QDataStream reads as a null string or byte array.
    const QByteArray hugeLength = CameraWireWriter().u32(0xFFFFFFF0).bytes();
    return {
        {"ByteArrayLength",
         variantAnswer(MESSAGE_ID_STATISTICS_RESPONSE, oneElement(QMetaType::QByteArray, hugeLength))},
        {"ByteArrayPastTheAnswer",
         variantAnswer(MESSAGE_ID_STATISTICS_RESPONSE,
                       oneElement(QMetaType::QByteArray, CameraWireWriter().u32(256).raw("abc").bytes()))},
        {"StringLength",
         variantAnswer(MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE, oneElement(QMetaType::QString, hugeLength))},
        {"StringPastTheAnswer",
         variantAnswer(MESSAGE_ID_WLAN_PASSPHRASE_NOTIFICATION,
                       oneElement(QMetaType::QString, CameraWireWriter().u32(512).u16('a').bytes()))},
        {"TopListCount", variantAnswer(MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE,
                                       CameraWireWriter().i32(1).u32(0xFFFFFFFF).u32(2).u8(0).i32(5).bytes())},
        {"NestedListCount",
         variantAnswer(MESSAGE_ID_TEMPERATURE_DATA_RESPONSE,
                       oneElement(QMetaType::QVariantList, CameraWireWriter().u32(0xFFFFFFFF).bytes()))},
        {"ListMissingElements", variantAnswer(MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE,
                                              CameraWireWriter().i32(1).u32(5).u32(2).u8(0).i32(5).bytes())},
        {"MapCount", variantAnswer(MESSAGE_ID_TEMPERATURE_DATA_RESPONSE,
                                   oneElement(QMetaType::QVariantMap, CameraWireWriter().u32(0xFFFFFFFF).bytes()))},
        {"DeepNesting", variantAnswer(MESSAGE_ID_TEMPERATURE_DATA_RESPONSE, deepNesting(200))},
        {"NestingCutShort",
         variantAnswer(MESSAGE_ID_TEMPERATURE_DATA_RESPONSE,
                       oneElement(QMetaType::QVariantList,
                                  CameraWireWriter().u32(1).u32(QMetaType::QVariantList).u8(0).u32(3).bytes()))},
        {"UserType", variantAnswer(MESSAGE_ID_TEMPERATURE_DATA_RESPONSE, oneElement(QMetaType::User, hugeLength))},
        {"SizeOneShort", misSizedVariant(MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE, {120, -1, 1, 2, 3}, -1)},
        {"SizeOneLong", misSizedVariant(MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE, {120, -1, 1, 2, 3}, 1)},
    };
}

// Each answer goes out in a write of its own and a battery notice in the next: the answer's
// bytes are all there, so the reader must decide on them and go on, never wait for more.
TEST_F(CameraClientTest, AnswersWhoseListOverclaimsAreDroppedAndTheNextMessageIsRead)
{
    start(28);
    connectAndHandshake();
    // One spy for each signal that the answers below could reach, so that a rejected one cannot
    // slip through unseen.
    QSignalSpy exposure(client.get(), &DivraCameraClient::exposureControlResponse);
    QSignalSpy wlan(client.get(), &DivraCameraClient::wlanPassphraseNotification);
    QSignalSpy statistics(client.get(), &DivraCameraClient::statisticsChanged);
    QSignalSpy temperatures(client.get(), &DivraCameraClient::temperatureDataResponse);
    QSignalSpy battery(client.get(), &DivraCameraClient::batteryNotification);
    QSignalSpy states(client.get(), &DivraCameraClient::connectionStatusChanged);
    const QList<OverclaimingCase> cases = overclaimingCases();
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases.at(i).name);
        // The index serves as the capacity of the notice, so each case waits for a notice of its
        // own.
        ASSERT_TRUE(sendThenBatteryNotice(cases.at(i).message, battery, i));
        ASSERT_EQ(client->connectionStatus(), QAbstractSocket::ConnectedState);
    }
    // The channel is still in step: a well-formed answer is taken.
    camera->send(LoopbackCamera::variantMessage(MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE, {1, 2, 3, 4, 5}));
    ASSERT_TRUE(exposure.wait(kWaitMs));
    // One emission for the last, well-formed answer and none for the exposure answers among the
    // cases before it.
    EXPECT_EQ(exposure.size(), 1);
    EXPECT_TRUE(wlan.isEmpty());
    EXPECT_TRUE(statistics.isEmpty());
    EXPECT_TRUE(temperatures.isEmpty());
    EXPECT_TRUE(states.isEmpty());
}

// A size field of up to 4 GiB reserves nothing and holds back nothing: the list is read from the
// bytes that are there, and once they rule it out the next message is read where the list's
// readable part ends, whether it came in the same write or a later one.
TEST_F(CameraClientTest, ListsRuledOutBeforeTheirFalseSizeKeepTheNextMessageInStep)
{
    start(28);
    connectAndHandshake();
    QSignalSpy exposure(client.get(), &DivraCameraClient::exposureControlResponse);
    QSignalSpy temperatures(client.get(), &DivraCameraClient::temperatureDataResponse);
    QSignalSpy battery(client.get(), &DivraCameraClient::batteryNotification);
    QSignalSpy states(client.get(), &DivraCameraClient::connectionStatusChanged);
    QSignalSpy errors(client.get(), &DivraCameraClient::error);
    // Bare messages: the identifier, a size field of ffffffff, payload version 1 and the list's
    // count. 000007f4 is 2036 and 000007f7 is 2039. The last row announces three elements and
    // holds one, the int 7, so what follows it on the wire is the next message and not the second
    // element.
    const struct
    {
        const char* name;
        const char* hex;
    } cases[] = {
        {"HugeCount", "000007f4ffffffff0000000110000000"},
        {"NestedHugeCount", "000007f4ffffffff0000000100000001000000090010000000"},
        {"CountBeyondEvenTheSize", "000007f4ffffffff00000001ffffffff"},
        {"SomeElementsOfMany", "000007f7ffffffff0000000100000003000000020000000007"},
    };
    // Raised twice in each round, as each message is sent twice: first in a write of its own and
    // then together with the notice.
    int capacity = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray message = QByteArray::fromHex(c.hex);
        ASSERT_TRUE(sendThenBatteryNotice(message, battery, ++capacity));
        const QByteArray notice =
            LoopbackCamera::fixedMessage(2020, CameraWireWriter().i32(1).i32(1).i32(++capacity).i32(900).bytes());
        // Here the notice is already in the buffer while the list is being read, so the reader
        // must not use up its bytes as the list's missing elements.
        camera->send(message + notice);
        ASSERT_TRUE(battery.wait(kWaitMs));
        // The right capacity shows that reading went on exactly where the list's readable part
        // ended.
        ASSERT_EQ(battery.last().at(2).toInt(), capacity);
    }
    camera->send(LoopbackCamera::variantMessage(MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE, {1, 2, 3, 4, 5}));
    ASSERT_TRUE(exposure.wait(kWaitMs));
    EXPECT_EQ(exposure.size(), 1);
    EXPECT_TRUE(temperatures.isEmpty());
    EXPECT_TRUE(states.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(CameraClientTest, VariantAnswerArrivingInPiecesIsTakenWhole)
{
    start(8); // no heartbeat, whose answers would land between the pieces
    connectAndHandshake();
    QSignalSpy exposure(client.get(), &DivraCameraClient::exposureControlResponse);
    QSignalSpy delivered(camera.get(), &LoopbackCamera::piecesDelivered);
    // The list is cut inside its count and again inside an element.
    camera->sendInPieces(LoopbackCamera::variantMessage(MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE, {120, -1, 1, 2, 3}),
                         {6, 8, 9});
    // The cuts fall behind bytes 6, 14 and 23. The first is in the size field (bytes 4 to 7), the
    // second in the count (12 to 15) and the third in the value of the first element, which takes
    // bytes 16 to 24.
    ASSERT_TRUE(delivered.wait(kWaitMs));
    if (exposure.isEmpty()) {
        ASSERT_TRUE(exposure.wait(kWaitMs));
    }
    // One emission: the attempts to read the incomplete list must neither emit early nor leave
    // elements behind that would be counted twice.
    ASSERT_EQ(exposure.size(), 1);
    EXPECT_EQ(exposure.at(0).at(0).toInt(), 120);
    EXPECT_EQ(exposure.at(0).at(4).toInt(), 3);
}

TEST_F(CameraClientTest, AnswersReachTheirSignalsWithTheirFields)
{
    start(20);
    connectAndHandshake();
    QSignalSpy battery(client.get(), &DivraCameraClient::batteryNotification);
    QSignalSpy ssd(client.get(), &DivraCameraClient::ssdStateNotification);
    QSignalSpy temperature(client.get(), &DivraCameraClient::cameraTemperatureResponse);
    QSignalSpy colour(client.get(), &DivraCameraClient::colorTemperatureResponse);
    QSignalSpy timelapse(client.get(), &DivraCameraClient::timelapseSettingChanged);
    QSignalSpy power(client.get(), &DivraCameraClient::powerChanged);
    // All answers go out in one write and are checked after the sentinel, so a wrong length for
    // one of them would show in those behind it too.
    sendThenSentinel(
        LoopbackCamera::fixedMessage(2020, CameraWireWriter().i32(1).i32(0).i32(80).i32(600).bytes()) +
        LoopbackCamera::fixedMessage(2023, CameraWireWriter().u32(0xA0F).u64(1000).u64(250).zeros(32).bytes()) +
        LoopbackCamera::fixedMessage(2018, CameraWireWriter().i32(41500).bytes()) +
        LoopbackCamera::fixedMessage(2015, CameraWireWriter().i32(5003).bytes()) +
        LoopbackCamera::fixedMessage(2014, CameraWireWriter().i32(2).bytes()) +
        LoopbackCamera::fixedMessage(2014, CameraWireWriter().i32(1).bytes()) +
        camera->sizedMessage(2051, CameraWireWriter().u32(2).u32(8).u32(0).u32(5).bytes()));
    ASSERT_EQ(battery.size(), 1);
    EXPECT_FALSE(battery.at(0).at(0).toBool()); // battery present comes second on the wire
    EXPECT_TRUE(battery.at(0).at(1).toBool());
    ASSERT_EQ(ssd.size(), 1);
    EXPECT_TRUE(ssd.at(0).at(0).toBool());
    EXPECT_EQ(ssd.at(0).at(1).value<DivraCameraClient::SsdStatus>(), DivraCameraClient::SsdOk);
    // The order changes on the way: the message carries 1000 before 250, and the signal gives 250
    // first.
    EXPECT_EQ(ssd.at(0).at(2).toULongLong(), 250u);
    EXPECT_EQ(ssd.at(0).at(3).toULongLong(), 1000u);
    // 160 is 0xA0, the first field 0xA0F without its lowest four bits.
    EXPECT_EQ(ssd.at(0).at(4).toInt(), 160);
    ASSERT_EQ(temperature.size(), 1);
    // The wire carries thousandths of a degree, so 41500 becomes 41.5.
    EXPECT_DOUBLE_EQ(temperature.at(0).at(0).toDouble(), 41.5);
    // This is the answer to a write, which leads to a signal at version 20; the next test sends
    // the same message at 19.
    EXPECT_EQ(colour.size(), 1);
    ASSERT_EQ(power.size(), 2);
    // The same message carries both states: 2 is reported as on and 1 as off.
    EXPECT_TRUE(power.at(0).at(0).toBool());
    EXPECT_FALSE(power.at(1).at(0).toBool());
    ASSERT_EQ(timelapse.size(), 1);
    // The interval is not on the wire itself: it is the sum of the first two fields, 2 + 8 = 10,
    // the reverse of what the start request does.
    EXPECT_EQ(timelapse.at(0).at(1).toUInt(), 10u);
    EXPECT_EQ(timelapse.at(0).at(3).toUInt(), 5u);
}

TEST_F(CameraClientTest, ColourTemperatureWriteAnswerIsSilentBelowTwenty)
{
    start(19);
    connectAndHandshake();
    QSignalSpy colour(client.get(), &DivraCameraClient::colorTemperatureResponse);
    // The sentinel makes the silence meaningful: the message was read to its end and dropped on
    // purpose, not left waiting in the buffer.
    sendThenSentinel(LoopbackCamera::fixedMessage(2015, CameraWireWriter().i32(5003).bytes()));
    EXPECT_EQ(colour.size(), 0);
}

TEST_F(CameraClientTest, HistogramsAreServedPerCameraAndComponent)
{
    start(8);
    connectAndHandshake();
    // Before the first histogram message there is nothing to serve, and the result is an empty
    // list rather than one of zeros.
    EXPECT_TRUE(client->cameraHistogram(0, 0).isEmpty());
    QSignalSpy histograms(client.get(), &DivraCameraClient::cameraHistogramsChanged);
    QByteArray block(kHistogramLength, '\0');
    // A histogram has 128 bins of 4 bytes, 512 bytes in all, and a camera has four components.
    // Camera 1 with component 2 is block 1 * 4 + 2 = 6, which starts at 6 * 512 = 3072.
    block[3072] = char(0x34); // camera 1, component 2, bin 0, little-endian
    block[3073] = char(0x12);
    sendThenSentinel(LoopbackCamera::fixedMessage(2013, block));
    ASSERT_EQ(histograms.size(), 1);
    EXPECT_EQ(client->cameraHistogram(1, 2).at(0).toInt(), 0x1234);
    // The last valid pair. It was sent as zeros and still has its 128 bins; the two calls below go
    // one past the last component and the last camera and get an empty list.
    EXPECT_EQ(client->cameraHistogram(7, 3).size(), 128);
    EXPECT_TRUE(client->cameraHistogram(2, 4).isEmpty());
    EXPECT_TRUE(client->cameraHistogram(8, 0).isEmpty());
}

TEST_F(CameraClientTest, SerialNumberOutOfRangeStoresNothing)
{
    start(8);
    connectAndHandshake();
    // Taken after the handshake, when the eight numbers have been filled in. An index of -1 must
    // neither change one of them nor lengthen the list.
    const QList<QString> before = client->cameraSerialNumbers();
    sendThenSentinel(
        LoopbackCamera::fixedMessage(2007, CameraWireWriter().i32(-1).text(QStringLiteral("bad"), 64).bytes()));
    EXPECT_EQ(client->cameraSerialNumbers(), before);
}

// --- every answer, built field by field by the camera's own encoder ---

struct AnswerCase
{
    const char* name;
    int version;
    std::function<QByteArray(const LoopbackCamera&)> message;
    const char* signal; // SIGNAL() form
    QVariantList args;  // the one emission's arguments; empty list for none
    bool emits;         // false: the signal must stay silent
    std::function<void(const DivraCameraClient&)> state;
};

class AnswerFieldsTest : public CameraClientTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(AnswerFieldsTest, ReachesItsSignalWithItsFields)
{
    const AnswerCase& c = GetParam();
    start(c.version);
    connectAndHandshake();
    QSignalSpy spy(client.get(), c.signal);
    // The signal is looked up by its text. A misspelt signature would give a spy that records
    // nothing, and the rows that expect silence would then pass for the wrong reason.
    ASSERT_TRUE(spy.isValid());
    sendThenSentinel(c.message(*camera));
    if (!c.emits) {
        EXPECT_EQ(spy.size(), 0);
    } else {
        ASSERT_EQ(spy.size(), 1);
        // The counts are compared before the loop indexes by c.args, so a signal with fewer
        // arguments fails here.
        ASSERT_EQ(spy.at(0).size(), c.args.size());
        for (int i = 0; i < c.args.size(); ++i)
            EXPECT_EQ(spy.at(0).at(i), c.args.at(i)) << "argument " << i;
    }
    // Looked at after the sentinel, so the properties are read once the answer has been handled
    // completely.
    if (c.state)
        c.state(*client);
    EXPECT_EQ(client->connectionStatus(), QAbstractSocket::ConnectedState);
}

QByteArray fixedOf(quint32 id, const CameraWireWriter& w)
{
    return LoopbackCamera::fixedMessage(id, w.bytes());
}

// The messages are built by functions, because sizedMessage is called on the running camera, which
// exists only once the test has started. Two signals are tried on both sides of a version to show
// what the client takes over from the same bytes.
const AnswerCase kAnswerCases[] = {
    {"SettingsWritten",
     0,
     [](const LoopbackCamera&) { return fixedOf(2002, CameraWireWriter().i32(5)); },
     SIGNAL(settingsResponse(int)),
     {5},
     true,
     {}},
    {"SpiWritten",
     0,
     [](const LoopbackCamera&) { return fixedOf(2005, CameraWireWriter().i32(1).i32(200).u32(17)); },
     SIGNAL(spiResponseChanged()),
     {},
     true,
     [](const DivraCameraClient& d) { EXPECT_EQ(d.spiResponse(), QStringLiteral("Wrote SPI Reg[200]: 17")); }},
    {"SpiRead",
     0,
     [](const LoopbackCamera&) { return fixedOf(2006, CameraWireWriter().i32(1).i32(7).u32(255)); },
     SIGNAL(spiResponseChanged()),
     {},
     true,
     [](const DivraCameraClient& d) { EXPECT_EQ(d.spiResponse(), QStringLiteral("SPI Reg[7]: 255")); }},
    {"PoweredOn",
     0,
     [](const LoopbackCamera&) { return fixedOf(2009, CameraWireWriter()); },
     SIGNAL(recordingStarted()),
     {},
     true,
     [](const DivraCameraClient& d) { EXPECT_TRUE(d.powered()); }},
    {"StandingBy",
     0,
     [](const LoopbackCamera&) { return fixedOf(2009, CameraWireWriter()) + fixedOf(2010, CameraWireWriter()); },
     SIGNAL(recordingStopped()),
     {},
     true,
     [](const DivraCameraClient& d) { EXPECT_FALSE(d.powered()); }},
    {"TimeSet",
     8,
     [](const LoopbackCamera&) {
         return fixedOf(2012, CameraWireWriter().i32(0).text(QStringLiteral("2022-01-02T03:04:05Z"), 32));
     },
     SIGNAL(deviceDateTimeChanged()),
     {},
     true,
     [](const DivraCameraClient& d) {
         // The trailing Z makes the text UTC, and the expected value is in UTC too, so the result
         // does not depend on the time zone of the computer.
         EXPECT_EQ(d.deviceDateTime(), QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5), Qt::UTC));
     }},
    {"ColourTemperatureRead",
     3,
     [](const LoopbackCamera&) { return fixedOf(2016, CameraWireWriter().i32(4500)); },
     SIGNAL(colorTemperatureResponse(int)),
     {4500},
     true,
     {}},
    {"SettingsRead",
     3,
     [](const LoopbackCamera&) {
         return fixedOf(2017, CameraWireWriter().i32(1).i32(2).i32(3).i32(4).i32(5).i32(6).i32(7));
     },
     SIGNAL(settingsReadResponse(int, int, int, int, int, int, int)),
     {1, 2, 3, 4, 5, 6, 7},
     true,
     {}},
    {"CalibrationTimestamp",
     7,
     [](const LoopbackCamera&) { return fixedOf(2025, CameraWireWriter().i32(9).u32(0xFEDCBA98u).zeros(64)); },
     SIGNAL(calibrationTimestampChanged()),
     {},
     true,
     [](const DivraCameraClient& d) { EXPECT_EQ(d.calibrationTimestamp(), 0xFEDCBA98u); }},
    {"Reboot",
     0,
     [](const LoopbackCamera&) { return fixedOf(1021, CameraWireWriter()); },
     SIGNAL(rebootNotification()),
     {},
     true,
     {}},
    {"PowerOff",
     0,
     [](const LoopbackCamera&) { return fixedOf(1022, CameraWireWriter()); },
     SIGNAL(poweroffNotification()),
     {},
     true,
     {}},
    {"QualityAndSyntheticEchoesAreDropped",
     0,
     [](const LoopbackCamera&) {
         // Both echoes carry fields, 16 and 4 bytes, which must be skipped by their exact length
         // for the sentinel behind them to be read.
         return fixedOf(8888, CameraWireWriter().i32(1).i32(2).i32(3).i32(4)) +
                fixedOf(9999, CameraWireWriter().i32(1));
     },
     SIGNAL(settingsResponse(int)),
     {},
     false,
     {}},
    {"Activation",
     8,
     [](const LoopbackCamera& cam) {
         // The text fields have fixed widths and are filled up, so each next field starts at a
         // fixed place: 64, 72, 136 and 140. The time in the middle needs more than 32 bits, which
         // a narrower read would show.
         return cam.sizedMessage(2029, CameraWireWriter()
                                           .text(QStringLiteral("PC01000042"), 64)
                                           .i64(1600000000123LL)
                                           .text(QStringLiteral("fw-4.5"), 64)
                                           .u32(77)
                                           .text(QStringLiteral("magic"), 36)
                                           .bytes());
     },
     SIGNAL(activationInfoResponse(QString, qlonglong, QString, uint, QString)),
     {QStringLiteral("PC01000042"), 1600000000123LL, QStringLiteral("fw-4.5"), 77u, QStringLiteral("magic")},
     true,
     {}},
    {"ProductCodeAt12",
     12,
     [](const LoopbackCamera& cam) {
         return cam.sizedMessage(2032, CameraWireWriter().text(QStringLiteral("P-1"), 64).bytes());
     },
     SIGNAL(productCodeChanged()),
     {},
     true,
     [](const DivraCameraClient& d) { EXPECT_EQ(d.productCode(), QStringLiteral("P-1")); }},
    {"ProductCodeAt11",
     11,
     [](const LoopbackCamera& cam) {
         // One version below the row above: the signal still comes, but the text that was sent is
         // not taken over.
         return cam.sizedMessage(2032, CameraWireWriter().text(QStringLiteral("P-1"), 64).bytes());
     },
     SIGNAL(productCodeChanged()),
     {},
     true,
     [](const DivraCameraClient& d) { EXPECT_EQ(d.productCode(), QString()); }},
    {"DistroAt15",
     15,
     [](const LoopbackCamera& cam) {
         return cam.sizedMessage(2035, CameraWireWriter().text(QStringLiteral("os-9"), 64).bytes());
     },
     SIGNAL(distroVersionChanged()),
     {},
     true,
     [](const DivraCameraClient& d) { EXPECT_EQ(d.distroVersion(), QStringLiteral("os-9")); }},
    {"DistroAt14",
     14,
     [](const LoopbackCamera& cam) {
         // As with the product code: at 14 the answer is announced, but its text is stored only
         // from 15.
         return cam.sizedMessage(2035, CameraWireWriter().text(QStringLiteral("os-9"), 64).bytes());
     },
     SIGNAL(distroVersionChanged()),
     {},
     true,
     [](const DivraCameraClient& d) { EXPECT_EQ(d.distroVersion(), QString()); }},
    {"RateControl",
     17,
     [](const LoopbackCamera& cam) {
         // Five bytes of values and three of padding. The padding is 9 and not zero, so a reader
         // that took it in would show it, and 250 must arrive as 250 and not as the signed -6.
         return cam.sizedMessage(2037, CameraWireWriter().u8(1).u8(2).u8(3).u8(4).u8(250).u8(9).u16(9).bytes());
     },
     SIGNAL(rateControlStatusResponse(int, int, int, int, int)),
     {1, 2, 3, 4, 250},
     true,
     {}},
    {"Bracketing",
     22,
     [](const LoopbackCamera& cam) { return cam.sizedMessage(2044, CameraWireWriter().i32(2).bytes()); },
     SIGNAL(bracketingModeChanged(int)),
     {2},
     true,
     {}},
    {"DeviceLogs",
     8,
     [](const LoopbackCamera& cam) {
         return cam.sizedMessage(2046, CameraWireWriter().i32(3).text(QStringLiteral("logs.tgz"), 64).bytes());
     },
     SIGNAL(deviceLogsResponse(int, QString)),
     {3, QStringLiteral("logs.tgz")},
     true,
     {}},
    {"CalibrationRange",
     24,
     [](const LoopbackCamera& cam) { return cam.sizedMessage(2047, CameraWireWriter().i32(1).u32(9).bytes()); },
     SIGNAL(calibrationMinSupportedVersionChanged()),
     {},
     true,
     [](const DivraCameraClient& d) {
         // Both ends of the range come in one answer. The row watches the signal of the lower end
         // and reads both values.
         EXPECT_EQ(d.calibrationMinSupportedVersion(), 1);
         EXPECT_EQ(d.calibrationMaxSupportedVersion(), 9u);
     }},
    {"CompressionCurveKeepsLowByte",
     25,
     [](const LoopbackCamera& cam) { return cam.sizedMessage(2048, CameraWireWriter().u32(0x1C8).bytes()); },
     SIGNAL(compressionCurveChanged()),
     {},
     true,
     [](const DivraCameraClient& d) { EXPECT_EQ(d.compressionCurve(), 0xC8); }},
    {"TimelapseSettings",
     28,
     [](const LoopbackCamera& cam) {
         // The fields are 2, 8, 0 and 5. The signal's second argument is the interval, 2 + 8 = 10,
         // and the client keeps the same sum as a property.
         return cam.sizedMessage(2051, CameraWireWriter().u32(2).u32(8).u32(0).u32(5).bytes());
     },
     SIGNAL(timelapseSettingChanged(uint, uint, uint, uint)),
     {2u, 10u, 0u, 5u},
     true,
     [](const DivraCameraClient& d) {
         EXPECT_EQ(d.timelapseInterval(), 10u);
         EXPECT_EQ(d.timelapseElapsedTime(), 5u);
     }},
    {"SameCaptureStateOnlyMovesTheTime",
     8,
     [](const LoopbackCamera& cam) { return cam.sizedMessage(2028, CameraWireWriter().u32(0).u32(12).bytes()); },
     SIGNAL(capturingChanged(DivraCameraClient::CaptureState)),
     {},
     false,
     {}},
    // Every camera state is passed on as it came, the named ones and all others.
    {"CaptureStateBeyondTheNamedOnes",
     7,
     [](const LoopbackCamera&) { return QByteArray::fromHex("000007ec0000000800000000"); },
     SIGNAL(capturingChanged(DivraCameraClient::CaptureState)),
     {QVariant::fromValue(DivraCameraClient::CaptureState(8))},
     true,
     [](const DivraCameraClient& d) { EXPECT_EQ(quint32(d.capturing()), 8u); }},
    {"CaptureStateAtTheTopOfItsRange",
     8,
     [](const LoopbackCamera& cam) {
         // The state has no range check, so the largest 32-bit value must come through unchanged,
         // without being cut or turned into a default.
         return cam.sizedMessage(2028, CameraWireWriter().u32(0xFFFFFFFF).u32(60).bytes());
     },
     SIGNAL(capturingChanged(DivraCameraClient::CaptureState)),
     {QVariant::fromValue(DivraCameraClient::CaptureState(0xFFFFFFFF))},
     true,
     [](const DivraCameraClient& d) { EXPECT_EQ(quint32(d.capturing()), 0xFFFFFFFFu); }},
    {"CalibrationUpdated",
     8,
     [](const LoopbackCamera& cam) { return cam.sizedMessage(2034, QByteArray()); },
     SIGNAL(calibrationUpdated()),
     {},
     true,
     {}},
    {"PassphraseSet",
     19,
     [](const LoopbackCamera&) { return LoopbackCamera::variantMessage(2042, {true}); },
     SIGNAL(wlanPassphraseNotification(bool)),
     {true},
     true,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Answers, AnswerFieldsTest, ::testing::ValuesIn(kAnswerCases),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(CameraClientTest, CalibrationUpdateAsksForTheTimestampAgain)
{
    start(8);
    connectAndHandshake();
    // Makes sure that the handshake's own request for the timestamp has been counted, so that the
    // second one below can only come from the notification.
    flushRequests();
    ASSERT_EQ(camera->countOf(MESSAGE_ID_CALIBRATION_TIMESTAMP_REQUEST), 1);
    QSignalSpy maxChanged(client.get(), &DivraCameraClient::calibrationMaxSupportedVersionChanged);
    camera->send(camera->sizedMessage(MESSAGE_ID_CALIBRATION_UPDATED_NOTIFICATION, QByteArray()));
    ASSERT_TRUE(waitForRequest(MESSAGE_ID_CALIBRATION_TIMESTAMP_REQUEST, 2));
    // The update also announces the supported calibration version once. The spy was made after the
    // handshake, so the announcement made while connecting is not counted.
    EXPECT_EQ(maxChanged.size(), 1);
}
