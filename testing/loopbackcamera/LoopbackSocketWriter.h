#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

// The sending half of a loopback server: writes to the client's socket whole or in pieces, one
// piece per event loop turn after a gap, so that the client sees each piece as its own arrival.
// The server sets the socket when a client connects. Lives on the server's thread.
class LoopbackSocketWriter : public QObject
{
    Q_OBJECT
public:
    explicit LoopbackSocketWriter(QObject* parent = nullptr);

    void setSocket(QTcpSocket* socket) { m_socket = socket; }
    QTcpSocket* socket() const { return m_socket; }

    void send(const QByteArray& bytes);
    // Asked with a piece's index (from 0) before that piece is written; while it says no, it is
    // asked again after each gap. Lets a test hold the stream until its reader has caught up.
    using PieceGate = std::function<bool(int piece)>;

    // Writes the bytes in pieces of the given lengths (the rest as a last piece), one per event
    // loop turn after gapMs and once the gate (when given) lets it; then piecesDelivered.
    void sendInPieces(const QByteArray& bytes, const QList<int>& pieceLengths, int gapMs, PieceGate gate = {});
    void dropConnection();

signals:
    void piecesDelivered();

private:
    void deliverNextPiece();

    QPointer<QTcpSocket> m_socket;
    QList<QByteArray> m_pieces;
    PieceGate m_gate;
    int m_nextPiece = 0;
    QTimer m_pieceTimer;
};
