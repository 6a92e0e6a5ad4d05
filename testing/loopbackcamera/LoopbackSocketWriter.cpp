/*
 * Keeps a queue of pieces that a single-shot timer empties: each write, and each refusal by the
 * gate, starts the timer again. The end is noticed at the timeout after the last piece, so
 * piecesDelivered comes one gap later.
 */
#include "LoopbackSocketWriter.h"

LoopbackSocketWriter::LoopbackSocketWriter(QObject* parent)
    : QObject(parent)
{
    m_pieceTimer.setSingleShot(true);
    connect(&m_pieceTimer, &QTimer::timeout, this, &LoopbackSocketWriter::deliverNextPiece);
}

void LoopbackSocketWriter::send(const QByteArray& bytes)
{
    if (!m_socket)
        return;
    m_socket->write(bytes);
    m_socket->flush();
}

void LoopbackSocketWriter::sendInPieces(const QByteArray& bytes, const QList<int>& pieceLengths, int gapMs,
                                        PieceGate gate)
{
    m_gate = std::move(gate);
    m_nextPiece = 0;
    int offset = 0;
    for (int length : pieceLengths) {
        if (offset >= bytes.size())
            break;
        // Lengths 10, 20, 30 for 90 bytes queue those three pieces, and the remaining 30 follow as
        // a fourth.
        m_pieces.append(bytes.mid(offset, length));
        offset += length;
    }
    if (offset < bytes.size())
        m_pieces.append(bytes.mid(offset));
    m_pieceTimer.setInterval(gapMs);
    // A running timer will reach the new pieces itself; delivering now would skip its gap.
    if (!m_pieceTimer.isActive())
        deliverNextPiece();
}

void LoopbackSocketWriter::deliverNextPiece()
{
    if (m_pieces.isEmpty()) {
        emit piecesDelivered();
        return;
    }
    if (m_gate && !m_gate(m_nextPiece)) {
        m_pieceTimer.start();
        return;
    }
    ++m_nextPiece;
    send(m_pieces.takeFirst());
    m_pieceTimer.start();
}

void LoopbackSocketWriter::dropConnection()
{
    if (m_socket)
        m_socket->disconnectFromHost();
}
