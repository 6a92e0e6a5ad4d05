#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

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
    // Writes the bytes in pieces of the given lengths (the rest as a last piece), one per event
    // loop turn after gapMs; then piecesDelivered.
    void sendInPieces(const QByteArray& bytes, const QList<int>& pieceLengths, int gapMs);
    void dropConnection();

signals:
    void piecesDelivered();

private:
    void deliverNextPiece();

    QPointer<QTcpSocket> m_socket;
    QList<QByteArray> m_pieces;
    QTimer m_pieceTimer;
};
