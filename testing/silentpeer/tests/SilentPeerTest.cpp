/*
 * Runs the peer and a real client on one thread over loopback, once for each row of a table of
 * behaviours, in the clear and over TLS. A run connects, says hello and then checks that the peer
 * either closed, or stayed open and sent nothing or half its answer. Waits spin the event loop
 * because both ends depend on it. A separate test pins down how an answer is halved.
 */
#include "SilentPeer.h"
#include "CloudTestKeys.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Upper limit for things that must happen; such a wait ends as soon as its condition holds.
constexpr int kWaitMs = 5000;
// Long enough for a peer that meant to answer to have done so on loopback.
constexpr int kQuietMs = 300;

QSslConfiguration serverTls()
{
    const CloudTestKeys& keys = CloudTestKeys::instance();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(keys.serverCertificatePem()));
    // QSslKey does not detect the algorithm: it has to match the key in the PEM, or the key comes
    // out null.
    tls.setPrivateKey(QSslKey(keys.serverKeyPem(), QSsl::Ec));
    return tls;
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct PeerCase
{
    const char* name;
    SilentPeer::Behaviour behaviour;
    bool tls;
    bool speaksFirst;
};

class SilentPeerBehaviour : public ::testing::TestWithParam<PeerCase>
{
};

// The client's side of one connection: connects (over TLS when asked, trusting the test CA), says hello,
// and gathers what comes back until the peer closes or a quiet spell passes.
struct Client
{
    std::unique_ptr<QTcpSocket> socket;
    QByteArray answer;

    // True once the connection is usable, which over TLS means encrypted; false when kWaitMs runs
    // out. The socket is stored before the wait, so the caller can print its error after a
    // failure.
    bool connect(quint16 port, bool tls)
    {
        if (tls) {
            auto secure = std::make_unique<QSslSocket>();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setCaCertificates(QSslCertificate::fromData(CloudTestKeys::instance().caCertificatePem()));
            secure->setSslConfiguration(configuration);
            // The connection goes to a bare address, so the certificate is checked against this
            // name instead.
            secure->setPeerVerifyName(QStringLiteral("store.cdn.test"));
            secure->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            // The handshake needs the peer's event loop, which runs on this thread: no blocking wait.
            QSslSocket* raw = secure.get();
            // Moving changes the owner, not the object, so raw stays valid for the wait below.
            socket = std::move(secure);
            return QTest::qWaitFor([raw] { return raw->isEncrypted(); }, kWaitMs);
        }
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        QTcpSocket* raw = socket.get();
        return QTest::qWaitFor([raw] { return raw->state() == QAbstractSocket::ConnectedState; }, kWaitMs);
    }
};

TEST_P(SilentPeerBehaviour, TakesTheConnectionAndFailsItsClientAsNamed)
{
    const PeerCase c = GetParam();
    SilentPeer peer(c.behaviour);
    // Ten bytes, so the expected half is exactly "01234".
    peer.setAnswer("0123456789");
    peer.setSpeaksFirst(c.speaksFirst);
    if (c.tls)
        peer.setTlsConfiguration(serverTls());
    ASSERT_TRUE(peer.listenLocal());

    Client client;
    ASSERT_TRUE(client.connect(peer.port(), c.tls)) << client.socket->errorString().toStdString();
    // The system can complete a connection before the peer's event loop has accepted it, so the
    // count is waited for, not read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.connectionCount() == 1; }, kWaitMs));
    client.socket->write("hello");

    // The closing rows end here, since the checks below need a connection that stays open.
    if (c.behaviour == SilentPeer::AcceptsAndCloses) {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return client.socket->state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
        EXPECT_EQ(peer.openConnections(), 0);
        return;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.received() == "hello"; }, kWaitMs));
    // Silence can only be shown by letting time pass; bytes beyond the expected half would also
    // turn up in this spell.
    QTest::qWait(kQuietMs);
    client.answer = client.socket->readAll();
    EXPECT_EQ(client.socket->state(), QAbstractSocket::ConnectedState) << "the peer keeps the connection open";
    EXPECT_EQ(peer.openConnections(), 1);
    EXPECT_EQ(client.answer, c.behaviour == SilentPeer::AnswersHalfThenStalls ? QByteArray("01234") : QByteArray());

    // The client leaves first this time, and the peer must notice that too.
    client.socket->abort();
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.openConnections() == 0; }, kWaitMs));
}

// The two flags of a row are tls and speaksFirst. Only StallsHalfwayUnasked sets the second: its
// half goes out before hello is read, yet the client gets the same bytes.
INSTANTIATE_TEST_SUITE_P(
    Behaviours, SilentPeerBehaviour,
    ::testing::Values(PeerCase{"ClosesInTheClear", SilentPeer::AcceptsAndCloses, false, false},
                      PeerCase{"ClosesAfterTheHandshake", SilentPeer::AcceptsAndCloses, true, false},
                      PeerCase{"SaysNothingInTheClear", SilentPeer::AcceptsAndNeverAnswers, false, false},
                      PeerCase{"SaysNothingOverTls", SilentPeer::AcceptsAndNeverAnswers, true, false},
                      PeerCase{"StallsHalfwayWhenAsked", SilentPeer::AnswersHalfThenStalls, false, false},
                      PeerCase{"StallsHalfwayUnasked", SilentPeer::AnswersHalfThenStalls, false, true},
                      PeerCase{"StallsHalfwayOverTls", SilentPeer::AnswersHalfThenStalls, true, false}),
    [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

// An HTTP client left with half a status line: the default half is of a real answer's head.
TEST(SilentPeer, DefaultHalfAnswerIsTheStartOfAnHttpHead)
{
    EXPECT_TRUE(SilentPeer::firstHalf(QByteArray()).startsWith("HTTP/1.1 200"));
    // A blank line ends an HTTP head, so without one the client is still waiting for the rest.
    EXPECT_FALSE(SilentPeer::firstHalf(QByteArray()).contains("\r\n\r\n"));
    EXPECT_EQ(SilentPeer::firstHalf("x"), QByteArray("x"));
}

} // namespace
