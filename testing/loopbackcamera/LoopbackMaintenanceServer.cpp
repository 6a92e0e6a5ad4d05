/*
 * Reads the client's byte stream as big-endian messages, answers them, and collects the raw upload
 * that follows an update request. A new connection resets the parse state and becomes the writer's
 * socket; from then on readInput does all the work. It switches between parsing messages and
 * taking upload bytes according to m_uploadExpected, which an update request sets from the size in
 * its last eight bytes. The setters' values are read when a request is parsed, so a test must set
 * them before the client sends it.
 */
#include "LoopbackMaintenanceServer.h"

#include <QHostAddress>

namespace {

// The caller must have checked that four bytes exist at offset. The bytes 00 00 04 4E give 1102;
// without the quint8 cast a byte of 0x80 or more could be sign-extended and spoil the higher bits.
quint32 bigEndian32(const QByteArray& bytes, int offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

qint64 bigEndian64(const QByteArray& bytes, int offset)
{
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return qint64(value);
}

// Both body lengths exclude the 4-byte id and end with the 64-bit upload size: 60 + 8 here, 76 + 8
// for calibration.
constexpr int kFirmwareHeaderLength = 68;
constexpr int kCalibrationFieldsLength = 84;

} // namespace

LoopbackMaintenanceServer::LoopbackMaintenanceServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackMaintenanceServer::acceptClient);
    connect(&m_writer, &LoopbackSocketWriter::piecesDelivered, this, &LoopbackMaintenanceServer::piecesDelivered);
}

bool LoopbackMaintenanceServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void LoopbackMaintenanceServer::acceptClient()
{
    QTcpSocket* socket = m_server.nextPendingConnection();
    if (!socket)
        return;
    // The newest connection wins: the older socket goes once control is back in the event loop.
    if (QTcpSocket* previous = m_writer.socket())
        previous->deleteLater();
    m_writer.setSocket(socket);
    m_input.clear();
    // Together with the cleared input this keeps a half-received message or upload of the previous
    // client from being continued with the new one's bytes.
    m_uploadExpected = -1;
    ++m_connections;
    connect(socket, &QTcpSocket::readyRead, this, &LoopbackMaintenanceServer::readInput);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        socket->deleteLater();
        emit clientDisconnected();
    });
    emit clientConnected();
}

void LoopbackMaintenanceServer::readInput()
{
    QTcpSocket* client = m_writer.socket();
    if (!client)
        return;
    m_input.append(client->readAll());
    for (;;) {
        // After an accepted request the connection carries the file's raw bytes.
        if (m_uploadExpected >= 0 && m_upload.size() < m_uploadExpected) {
            // Bytes beyond the announced size stay in m_input and are parsed as the next message.
            // With 1000 announced, 900 held and 150 arriving, 100 are taken and 50 remain.
            const int take = int(std::min<qint64>(m_input.size(), m_uploadExpected - m_upload.size()));
            m_upload.append(m_input.left(take));
            m_input.remove(0, take);
            if (m_upload.size() == m_uploadExpected)
                emit uploadReceived();
            if (m_input.isEmpty())
                return;
            continue;
        }
        if (m_input.size() < 4)
            return;
        const quint32 id = bigEndian32(m_input, 0);
        int bodyLength = 0;
        if (id == 1102)
            bodyLength = kFirmwareHeaderLength;
        else if (id == 4201)
            bodyLength = kCalibrationFieldsLength;
        // Nothing is consumed until the whole message is here; the id is simply read again on the
        // next arrival.
        if (m_input.size() < 4 + bodyLength)
            return;
        const QByteArray body = m_input.mid(4, bodyLength);
        m_input.remove(0, 4 + bodyLength);
        m_requestIds.append(id);
        switch (id) {
        case 1101:
            send(versionResponse(m_version));
            break;
        case 1102:
            m_firmwareHeader = body;
            m_upload.clear();
            // An unanswered request counts as accepted, so its upload is taken too. After a
            // refusal, -1 keeps the parser reading messages.
            m_uploadExpected = !m_answerUpdates || m_firmwareResult == 1 ? bigEndian64(body, 60) : -1;
            if (m_answerUpdates)
                send(updateResponse(2102, m_firmwareResult));
            break;
        case 4201:
            m_calibrationRequest = body;
            m_upload.clear();
            m_uploadExpected = !m_answerUpdates || m_calibrationResult == 1 ? bigEndian64(body, 76) : -1;
            if (m_answerUpdates)
                send(updateResponse(4202, m_calibrationResult));
            break;
        default:
            break;
        }
        emit requestReceived(id);
        if (!m_takeUpload && m_uploadExpected >= 0) {
            // What the kernel holds stays there: the client's writes stall once its buffers are full.
            client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
            // Without this cap Qt would go on draining the kernel into its own unbounded buffer,
            // even with readyRead disconnected, and the client would never stall.
            client->setReadBufferSize(1);
            disconnect(client, &QTcpSocket::readyRead, this, &LoopbackMaintenanceServer::readInput);
            return;
        }
    }
}

QByteArray LoopbackMaintenanceServer::versionResponse(const QString& version)
{
    return CameraWireWriter().u32(2101).text(version, 16).bytes();
}

QByteArray LoopbackMaintenanceServer::updateResponse(quint32 id, quint32 result)
{
    return CameraWireWriter().u32(id).u32(result).zeros(32).bytes();
}

QByteArray LoopbackMaintenanceServer::flashProgress(qint32 progress, qint32 status)
{
    return CameraWireWriter().u32(3102).i32(progress).i32(status).bytes();
}

QByteArray LoopbackMaintenanceServer::reboot()
{
    return CameraWireWriter().u32(1021).bytes();
}
