#pragma once

#include "CameraProtocol.h"
#include "CameraWireWriter.h"
#include "LoopbackSocketWriter.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariantList>

// A camera's control server for tests: listens on 127.0.0.1 with an ephemeral port, speaks the
// camera's side of the control protocol at a chosen protocol version, records every request,
// answers the handshake, answers or withholds heartbeats, and sends whatever a test asks for,
// whole, in pieces or merged. One client at a time. Lives on the test's thread.
class LoopbackCamera : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        quint32 id = 0;
        quint32 size = 0;  // the size field of sized and variant requests, else 0
        QByteArray fields; // everything after identifier and size
        QByteArray raw;    // the whole message as it came off the wire

        // Payload list of a variant request (payload version dropped); empty when malformed.
        QVariantList payload() const;
        qint32 int32At(int offset) const;
        quint32 uint32At(int offset) const;
        quint8 uint8At(int offset) const;
        QString textAt(int offset, int width) const;
    };

    explicit LoopbackCamera(int protocolVersion, QObject* parent = nullptr);

    bool listen();
    QString address() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_server.serverPort(); }
    bool hasClient() const
    {
        return m_writer.socket() && m_writer.socket()->state() == QAbstractSocket::ConnectedState;
    }

    int protocolVersion() const { return m_protocolVersion; }
    void setProtocolVersion(int version) { m_protocolVersion = version; }
    // Answers 1001, 1011, 1007, 1031, 1012, 1047 like a camera (on by default).
    void setAnswerHandshake(bool answer) { m_answerHandshake = answer; }
    void setAnswerHeartbeats(bool answer) { m_answerHeartbeats = answer; }
    // Size the camera declares for 2031 (its fixed fields take 258 bytes; padding fills the rest).
    void setExtendedInfoSize(quint32 size) { m_extendedInfoSize = size; }

    QList<Request> requests() const { return m_requests; }
    QList<quint32> requestIds() const;
    int countOf(quint32 id) const;
    Request lastOf(quint32 id) const;
    void clearRequests() { m_requests.clear(); }

    // The camera's message forms. Sized messages carry a size field only from version 8;
    // declaredSize < 0 means the true length.
    static QByteArray fixedMessage(quint32 id, const QByteArray& body);
    QByteArray sizedMessage(quint32 id, const QByteArray& fields, qint64 declaredSize = -1) const;
    static QByteArray variantMessage(quint32 id, const QVariantList& payload, qint32 payloadVersion = 1);

    // The camera's status reports: its battery (2020), its storage module (2023: present, the
    // medium's state as a CaptureDevice::MediaStatus, free and total bytes, the progress of a
    // format or repair in percent) and its named temperature readings (2036).
    static QByteArray batteryMessage(bool powerConnected, bool batteryPresent, int capacity, int timeToEmpty);
    static QByteArray storageMessage(bool present, int mediaStatus, quint64 freeBytes, quint64 totalBytes,
                                     int progress);
    static QByteArray temperaturesMessage(double surface, double core);

    QByteArray serverVersionMessage(quint32 word1, quint32 word2, const QString& text) const;
    QByteArray deviceInfoMessage() const;
    QByteArray extendedDeviceInfoMessage() const;

    void send(const QByteArray& bytes) { m_writer.send(bytes); }
    // Writes the bytes in pieces of the given lengths (the rest as a last piece), one per event
    // loop turn after gapMs, so that the client sees each as its own arrival; then piecesDelivered.
    void sendInPieces(const QByteArray& bytes, const QList<int>& pieceLengths, int gapMs = 15)
    {
        m_writer.sendInPieces(bytes, pieceLengths, gapMs);
    }
    void dropConnection() { m_writer.dropConnection(); }

    QString serialNumber = QStringLiteral("PC01000042");
    QString deviceDateTime = QStringLiteral("2021-03-04T05:06:07Z");
    QString hwVersion = QStringLiteral("HW2");
    QString serverVersion = QStringLiteral("srv-1.2");
    quint32 versionWord1 = 18;
    quint32 versionWord2 = 11259375;

signals:
    void clientConnected();
    void clientDisconnected();
    void requestReceived(quint32 id);
    void piecesDelivered();

private:
    void acceptClient();
    void readRequests();
    void answer(const Request& request);

    QTcpServer m_server;
    LoopbackSocketWriter m_writer;
    QByteArray m_input;
    QList<Request> m_requests;
    int m_protocolVersion;
    bool m_answerHandshake = true;
    bool m_answerHeartbeats = true;
    quint32 m_extendedInfoSize = 258;
};
