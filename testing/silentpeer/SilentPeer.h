#pragma once

#include <QByteArray>
#include <QSslConfiguration>
#include <QTcpServer>

class QTcpSocket;

// A peer on 127.0.0.1 that takes connections and then fails its client in one of the ways a real
// peer does: it closes each connection at once (a camera rebooting, a forwarder with nothing behind
// it), keeps it open and never says a word (a hung service), or sends the first part of an answer
// and then stalls. With a TLS configuration it completes the handshake first, so the client's TLS
// layer is satisfied and only the answer is missing. Counts the connections it took and keeps what
// each client sent. Lives on the thread that made it; its connections close with it.
class SilentPeer : public QTcpServer
{
    Q_OBJECT
public:
    enum Behaviour
    {
        AcceptsAndCloses,
        AcceptsAndNeverAnswers,
        AnswersHalfThenStalls
    };
    Q_ENUM(Behaviour)

    explicit SilentPeer(Behaviour behaviour, QObject* parent = nullptr);
    ~SilentPeer() override;

    // Listens on 127.0.0.1 at an ephemeral port; false when it cannot.
    bool listenLocal();
    quint16 port() const { return serverPort(); }

    Behaviour behaviour() const { return m_behaviour; }
    void setBehaviour(Behaviour behaviour) { m_behaviour = behaviour; }
    // AnswersHalfThenStalls: the answer whose first half (rounded down, at least one byte) is sent once the
    // client has said something. With no answer set, the first half of an HTTP status line and headers.
    void setAnswer(const QByteArray& answer) { m_answer = answer; }
    // AnswersHalfThenStalls: the half goes out as soon as the connection is taken, for a peer that speaks
    // first (a stream), rather than after the client's first bytes.
    void setSpeaksFirst(bool speaksFirst) { m_speaksFirst = speaksFirst; }
    // AcceptsAndCloses: a reset (abort) rather than an orderly close.
    void setResets(bool resets) { m_resets = resets; }
    // Serves TLS with this server configuration (certificate and key) before behaving as above.
    void setTlsConfiguration(const QSslConfiguration& configuration);

    int connectionCount() const { return m_connections; }
    // Connections still open at this end.
    int openConnections() const;
    QByteArray received() const { return m_received; }

    // The half that AnswersHalfThenStalls sends of an answer.
    static QByteArray firstHalf(const QByteArray& answer);

signals:
    void connectionTaken();
    void dataReceived();
    void halfAnswerSent();
    // A connection it took has closed, from either end.
    void connectionClosed();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void behave(QTcpSocket* socket);
    void take(QTcpSocket* socket);
    void sendHalf(QTcpSocket* socket);

    Behaviour m_behaviour;
    QByteArray m_answer;
    bool m_resets = false;
    bool m_speaksFirst = false;
    bool m_tls = false;
    QSslConfiguration m_tlsConfiguration;
    int m_connections = 0;
    QByteArray m_received;
};
