#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class LoopbackSocketWriter;

// The camera's preview channel for tests: a server on 127.0.0.1 that streams a script of frames to
// each client, through LoopbackSocketWriter. The server, its sockets and the writer live on the
// server's thread (a thread of its own when asked, else the caller's); the counters are atomics
// that any thread may read; the script is set before start and only read afterwards.
class LoopbackPreviewStream : public QObject
{
    Q_OBJECT

public:
    struct Script
    {
        // Written one after another, the whole list `repeats` times, with nothing between frames.
        QList<QByteArray> frames;
        int repeats = 1;
        // Leading bytes written before the frames (a stream that does not start on a frame).
        QByteArray prefix;
        // Lengths of the first pieces of the stream, each written on its own event loop turn; the
        // rest goes as one last piece.
        QList<int> pieceLengths;
        int gapMs = 0;
        // Asked on the server's thread before each piece of a served stream (see
        // LoopbackSocketWriter::PieceGate); empty writes every piece after its gap.
        std::function<bool(int piece)> mayWritePiece;
        // Drops the first served connection once this many bytes are written; -1 writes everything.
        // Later connections get the whole script.
        qint64 cutAfter = -1;
        // Connections closed at once, before one is served.
        int refusals = 0;
        // Closes the connection after the last byte.
        bool closeAtEnd = false;
    };

    explicit LoopbackPreviewStream(const Script& script, QObject* parent = nullptr);
    ~LoopbackPreviewStream() override;

    // Listens on 127.0.0.1 at a free port; the server runs on a thread of its own when asked.
    bool start(bool ownThread);
    quint16 port() const { return listenPort.load(); }

    int connections() const { return connectionCount.load(); }
    int refused() const { return refusedCount.load(); }
    // Bytes the client's side has taken, and bytes our socket still holds because it would not.
    qint64 bytesTaken() const { return taken.load(); }
    qint64 bytesHeldBack() const { return heldBack.load(); }
    bool allWritten() const { return written.load(); }

    // Inverts `bits` bits of the frame's trailing 12-byte signature, from its first byte on.
    static void flipSignatureBits(QByteArray& frame, int bits);

signals:
    void clientConnected();
    // A served connection's script has been handed to its socket.
    void scriptWritten();

private:
    void listen();
    void acceptConnection();
    void noteWritten(qint64 bytes);

    const Script script;
    std::unique_ptr<QThread> thread;
    QTcpServer* server = nullptr;
    LoopbackSocketWriter* writer = nullptr;
    QPointer<QTcpSocket> served;
    int servedCount = 0;
    std::atomic<quint16> listenPort{0};
    std::atomic<int> connectionCount{0};
    std::atomic<int> refusedCount{0};
    std::atomic<qint64> taken{0};
    std::atomic<qint64> heldBack{0};
    std::atomic<bool> written{false};
};
