/*
 * Plays the camera's end of the protocol on a local TCP port for one client at a time. Received
 * bytes collect in m_input, readRequests cuts them into requests by the form their identifier
 * defines, and each is recorded and announced before answer() replies. Two switches silence the
 * heartbeat and handshake replies separately. The message builders only return bytes, so the same
 * ones can serve the automatic answers and messages a test sends itself.
 */
#include "LoopbackCamera.h"

#include <QDataStream>
#include <QHostAddress>
#include <iterator>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

using namespace CameraProtocol;

namespace {

// Gives 0 when the four bytes are not all there, so a field missing from a short request reads as
// 0. The bytes are taken as unsigned, since a signed char of 0x80 or more would spread ones over
// the higher bytes.
quint32 bigEndian32(const QByteArray& bytes, int offset)
{
    if (offset < 0 || offset + 4 > bytes.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + offset);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Acknowledges what the client sent at once. A client writes its requests one by one and many get no
// answer; with the acknowledgement delayed (40 ms here), Nagle's algorithm holds each request that
// follows an unanswered one until it comes, and a handshake of a few milliseconds takes a few hundred,
// which a test of the deadlines on it could not tell from a slow camera.
void acknowledgeAtOnce(QTcpSocket* socket)
{
#if defined(Q_OS_LINUX) && defined(TCP_QUICKACK)
    // Linux does not keep this option set: the kernel may fall back to delayed acknowledgements by
    // itself, so it is set again after every read.
    const int on = 1;
    ::setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    Q_UNUSED(socket);
#endif
}

} // namespace

// The fields start with an int32 version, which is read only to reach the list behind it. A cut or
// malformed list gives an empty one, the same as a payload without elements.
QVariantList LoopbackCamera::Request::payload() const
{
    QDataStream s(fields);
    s.setVersion(kVariantStreamVersion);
    qint32 payloadVersion = 0;
    QVariantList list;
    s >> payloadVersion >> list;
    return s.status() == QDataStream::Ok ? list : QVariantList();
}

// Offsets count from the start of the fields, behind the identifier and, where the form has one,
// the size. Offset 0 is byte 4 of a bare request and byte 8 of a sized one.
qint32 LoopbackCamera::Request::int32At(int offset) const
{
    return qint32(bigEndian32(fields, offset));
}

quint32 LoopbackCamera::Request::uint32At(int offset) const
{
    return bigEndian32(fields, offset);
}

quint8 LoopbackCamera::Request::uint8At(int offset) const
{
    return offset >= 0 && offset < fields.size() ? quint8(fields.at(offset)) : 0;
}

// Reads a zero-padded field up to its first zero, or the whole width when it is full.
QString LoopbackCamera::Request::textAt(int offset, int width) const
{
    QByteArray bytes = fields.mid(offset, width);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

LoopbackCamera::LoopbackCamera(int protocolVersion, QObject* parent)
    : QObject(parent)
    , m_protocolVersion(protocolVersion)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackCamera::acceptClient);
    connect(&m_writer, &LoopbackSocketWriter::piecesDelivered, this, &LoopbackCamera::piecesDelivered);
}

bool LoopbackCamera::listen()
{
    // Port 0 lets the system choose a free port, so several cameras can run side by side.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void LoopbackCamera::acceptClient()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // A second client is dropped while one is connected, because input buffer and writer
        // belong to a single connection.
        if (m_writer.socket()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(this);
        m_writer.setSocket(socket);
        // Bytes of an unfinished request from the previous client must not become the start of
        // this one's. The recorded requests are kept across connections.
        m_input.clear();
        connect(socket, &QTcpSocket::readyRead, this, &LoopbackCamera::readRequests);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The writer lets go of the socket only if it still holds this one. Deletion is
            // deferred because the socket is still emitting the signal that runs this code.
            if (m_writer.socket() == socket)
                m_writer.setSocket(nullptr);
            socket->deleteLater();
            emit clientDisconnected();
        });
        emit clientConnected();
    }
}

// One read may bring part of a request or several. The loop takes out whole requests and returns
// as soon as the next is incomplete, leaving its bytes in m_input for the next call.
void LoopbackCamera::readRequests()
{
    QTcpSocket* client = m_writer.socket();
    if (!client)
        return;
    m_input.append(client->readAll());
    acknowledgeAtOnce(client);
    for (;;) {
        if (m_input.size() < 4)
            return;
        Request request;
        request.id = bigEndian32(m_input, 0);
        const RequestDefinition definition = requestDefinition(request.id);
        int consumed = 0;
        switch (definition.form) {
        case RequestForm::Bare:
            // A bare request has no size of its own; its length comes from the definition. With a
            // length of 32 it waits for 36 bytes.
            if (m_input.size() < 4 + definition.length)
                return;
            request.fields = m_input.mid(4, definition.length);
            consumed = 4 + definition.length;
            break;
        case RequestForm::Sized:
        case RequestForm::Variant: {
            if (m_input.size() < 8)
                return;
            request.size = bigEndian32(m_input, 4);
            // The size includes the 8 bytes of identifier and size, so 20 means 12 bytes of
            // fields. Anything below 8 counts as 8, which keeps the field length from going
            // negative and makes every round consume input. The 64-bit type keeps sizes above 2^31
            // positive, so they wait for more data.
            const qint64 length = std::max<qint64>(8, request.size);
            if (m_input.size() < length)
                return;
            request.fields = m_input.mid(8, int(length - 8));
            consumed = int(length);
            break;
        }
        case RequestForm::Unknown:
            // Nothing after an unknown identifier can be framed; keep it and drop the rest.
            request.fields = m_input.mid(4);
            consumed = m_input.size();
            break;
        }
        request.raw = m_input.left(consumed);
        m_input.remove(0, consumed);
        // Recorded before the signal and the answer, so a slot on requestReceived already finds
        // the request in the list.
        m_requests.append(request);
        emit requestReceived(request.id);
        answer(request);
    }
}

void LoopbackCamera::answer(const Request& request)
{
    // Heartbeats are handled first and return, so they go on when the handshake answers are
    // switched off. The reply echoes the request's first word.
    if (request.id == MESSAGE_ID_HEARTBEAT_REQUEST) {
        if (m_answerHeartbeats)
            send(sizedMessage(MESSAGE_ID_HEARTBEAT_RESPONSE, CameraWireWriter().u32(request.uint32At(0)).bytes()));
        return;
    }
    if (!m_answerHandshake)
        return;
    switch (request.id) {
    case MESSAGE_ID_SERVER_VERSION_REQUEST:
        send(serverVersionMessage(versionWord1, versionWord2, serverVersion));
        break;
    case MESSAGE_ID_DEVICE_INFO_REQUEST:
        send(deviceInfoMessage());
        break;
    case MESSAGE_ID_CAMERA_SERIAL_NUMBER_READ_REQUEST: {
        // The index is sent back and also put into the text, so each sensor gets a serial number
        // of its own: index 2 gives SENSOR-2.
        const qint32 index = request.int32At(0);
        send(fixedMessage(MESSAGE_ID_CAMERA_SERIAL_NUMBER_READ_RESPONSE,
                          CameraWireWriter().i32(index).text(QStringLiteral("SENSOR-%1").arg(index), 64).bytes()));
        break;
    }
    case MESSAGE_ID_EXTENDED_DEVICE_INFO_REQUEST:
        send(extendedDeviceInfoMessage());
        break;
    case MESSAGE_ID_SET_TIME_REQUEST:
        send(fixedMessage(MESSAGE_ID_SET_TIME_RESPONSE,
                          CameraWireWriter().i32(0).text(request.textAt(0, 32), 32).bytes()));
        break;
    case MESSAGE_ID_CALIBRATION_SUPPORTED_VERSION_REQUEST:
        send(sizedMessage(MESSAGE_ID_CALIBRATION_SUPPORTED_VERSION_RESPONSE, CameraWireWriter().i32(3).u32(6).bytes()));
        break;
    default:
        break;
    }
}

QList<quint32> LoopbackCamera::requestIds() const
{
    QList<quint32> ids;
    for (const Request& r : m_requests)
        ids.append(r.id);
    return ids;
}

int LoopbackCamera::countOf(quint32 id) const
{
    int n = 0;
    for (const Request& r : m_requests)
        n += r.id == id ? 1 : 0;
    return n;
}

// Searches from the newest request back. Without a match it returns a default-constructed Request,
// so check countOf when the difference matters.
LoopbackCamera::Request LoopbackCamera::lastOf(quint32 id) const
{
    for (int i = m_requests.size() - 1; i >= 0; --i) {
        if (m_requests.at(i).id == id)
            return m_requests.at(i);
    }
    return {};
}

// Carries no length, so the receiver has to know it from the identifier.
QByteArray LoopbackCamera::fixedMessage(quint32 id, const QByteArray& body)
{
    return CameraWireWriter().u32(id).raw(body).bytes();
}

// Protocol versions before kSizedFramingVersion get no size word at all. A negative declaredSize
// means the true one, 8 plus the fields: 4 bytes of fields declare 12. Any other value is sent as
// given, while the fields stay as they are.
QByteArray LoopbackCamera::sizedMessage(quint32 id, const QByteArray& fields, qint64 declaredSize) const
{
    CameraWireWriter w;
    w.u32(id);
    if (m_protocolVersion >= kSizedFramingVersion)
        w.u32(quint32(declaredSize < 0 ? 8 + fields.size() : declaredSize));
    return w.raw(fields).bytes();
}

QByteArray LoopbackCamera::batteryMessage(bool powerConnected, bool batteryPresent, int capacity, int timeToEmpty)
{
    return fixedMessage(
        CameraProtocol::MESSAGE_ID_BATTERY_INFO_NOTIFICATION,
        CameraWireWriter().i32(powerConnected).i32(batteryPresent).i32(capacity).i32(timeToEmpty).bytes());
}

QByteArray LoopbackCamera::storageMessage(bool present, int mediaStatus, quint64 freeBytes, quint64 totalBytes,
                                          int progress)
{
    // The status word: bit 0 present, one bit for the medium's state (none while unformatted), the
    // progress in bits 4 to 11.
    static const int stateBits[] = {-1, 1, 3, 2, 12};
    quint32 status = present ? 1u : 0u;
    if (mediaStatus > 0 && mediaStatus < int(std::size(stateBits)))
        status |= 1u << stateBits[mediaStatus];
    // The limit of 255 keeps the progress within its eight bits; 256 would run into bit 12, which
    // status 4 uses.
    status |= quint32(qBound(0, progress, 255)) << 4;
    // The total goes before the free bytes, the reverse of the parameter order.
    return fixedMessage(CameraProtocol::MESSAGE_ID_SSD_INFO_NOTIFICATION,
                        CameraWireWriter().u32(status).u64(totalBytes).u64(freeBytes).zeros(32).bytes());
}

QByteArray LoopbackCamera::temperaturesMessage(double surface, double core)
{
    // Each point is a name paired with a list that repeats the name and holds the reading as its
    // third element.
    const auto point = [](const QString& name, double value) {
        return QVariant(QVariantList{name, QVariant(QVariantList{name, 1, value, 0.0, 0.0})});
    };
    return variantMessage(CameraProtocol::MESSAGE_ID_TEMPERATURE_DATA_RESPONSE,
                          QVariantList{point(QStringLiteral("Surface"), surface), point(QStringLiteral("Core"), core)});
}

// Writes the size word for every protocol version, unlike sizedMessage. The body is built first
// because its length is needed: an empty list makes 8 bytes, 4 of version and 4 of count, so the
// size is 16.
QByteArray LoopbackCamera::variantMessage(quint32 id, const QVariantList& payload, qint32 payloadVersion)
{
    CameraWireWriter body;
    body.i32(payloadVersion).variantList(payload);
    return CameraWireWriter().u32(id).u32(quint32(8 + body.size())).raw(body.bytes()).bytes();
}

QByteArray LoopbackCamera::serverVersionMessage(quint32 word1, quint32 word2, const QString& text) const
{
    return fixedMessage(MESSAGE_ID_SERVER_VERSION_RESPONSE,
                        CameraWireWriter().u32(word1).u32(word2).text(text, 16).bytes());
}

// The fields have fixed widths: 4 + 64 + 32 + 8 + 56 makes a body of 164 bytes.
QByteArray LoopbackCamera::deviceInfoMessage() const
{
    return fixedMessage(MESSAGE_ID_DEVICE_INFO_RESPONSE, CameraWireWriter()
                                                             .i32(m_protocolVersion)
                                                             .text(serialNumber, 64)
                                                             .text(deviceDateTime, 32)
                                                             .text(hwVersion, 8)
                                                             .zeros(24 + 32)
                                                             .bytes());
}

QByteArray LoopbackCamera::extendedDeviceInfoMessage() const
{
    CameraWireWriter fields;
    fields.i32(m_protocolVersion)
        .boolean(false)
        .i32(7)
        .boolean(true)
        .u32(versionWord1)
        .u32(versionWord2)
        .text(serverVersion, 64)
        .text(QStringLiteral("boot-3"), 64)
        .text(serialNumber, 64)
        .text(deviceDateTime, 32)
        .text(hwVersion, 8);
    // The fields above take 250 bytes, 258 with identifier and size. A larger m_extendedInfoSize
    // is filled up with zeros, so 300 adds 42 and the declared size matches what is sent.
    if (m_extendedInfoSize > 258)
        fields.zeros(int(m_extendedInfoSize - 258));
    return sizedMessage(MESSAGE_ID_EXTENDED_DEVICE_INFO_RESPONSE, fields.bytes(), m_extendedInfoSize);
}
