#pragma once

#include "CameraWireWriter.h"
#include "LoopbackSocketWriter.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

// A camera's maintenance server for tests: listens on 127.0.0.1 at an ephemeral port, answers
// the version request, accepts or refuses firmware and calibration requests, takes the upload's
// raw bytes up to the size the request announced, and sends whatever a test asks for, whole or
// in pieces. It can leave an update request unanswered, or stop taking the upload that follows it;
// a camera that closes each connection or never says a word is the silent peer's part. One
// client at a time; lives on the test's thread. Shares no code with the client: messages are
// written byte by byte.
class LoopbackMaintenanceServer : public QObject
{
    Q_OBJECT
public:
    explicit LoopbackMaintenanceServer(QObject* parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    bool hasClient() const
    {
        return m_writer.socket() && m_writer.socket()->state() == QAbstractSocket::ConnectedState;
    }

    void setVersion(const QString& version) { m_version = version; }
    // The results sent for 1102 and 4201; 1 accepts, anything else refuses.
    void setFirmwareResult(quint32 result) { m_firmwareResult = result; }
    void setCalibrationResult(quint32 result) { m_calibrationResult = result; }
    // Whether 1102 and 4201 are answered at once; when not, the test sends the answer itself
    // and the upload that follows is taken all the same.
    void setAnswerUpdateRequests(bool answer) { m_answerUpdates = answer; }
    // Whether it reads the upload after an accepted request; when not, it stops reading the connection
    // there, with a small receive buffer, so that the client's writes soon go unreported.
    void setTakeUpload(bool take) { m_takeUpload = take; }

    QList<quint32> requestIds() const { return m_requestIds; }
    int countOf(quint32 id) const { return m_requestIds.count(id); }
    QByteArray firmwareHeader() const { return m_firmwareHeader; }         // the 68 bytes after 1102
    QByteArray calibrationRequest() const { return m_calibrationRequest; } // the 84 bytes after 4201
    QByteArray upload() const { return m_upload; }
    bool uploadComplete() const { return m_uploadExpected >= 0 && m_upload.size() == m_uploadExpected; }
    int connectionCount() const { return m_connections; }

    static QByteArray versionResponse(const QString& version);
    static QByteArray updateResponse(quint32 id, quint32 result);
    static QByteArray flashProgress(qint32 progress, qint32 status);
    static QByteArray reboot();

    void send(const QByteArray& bytes) { m_writer.send(bytes); }
    // Writes the bytes in pieces of the given lengths (the rest as a last piece), one per event
    // loop turn after gapMs; then piecesDelivered.
    void sendInPieces(const QByteArray& bytes, const QList<int>& pieceLengths, int gapMs = 15)
    {
        m_writer.sendInPieces(bytes, pieceLengths, gapMs);
    }
    void dropConnection() { m_writer.dropConnection(); }

signals:
    void clientConnected();
    void clientDisconnected();
    void requestReceived(quint32 id);
    void uploadReceived();
    void piecesDelivered();

private:
    void acceptClient();
    void readInput();

    QTcpServer m_server;
    LoopbackSocketWriter m_writer;
    QByteArray m_input;
    QString m_version = QStringLiteral("maint-2.1");
    bool m_answerUpdates = true;
    bool m_takeUpload = true;
    quint32 m_firmwareResult = 1;
    quint32 m_calibrationResult = 1;
    QList<quint32> m_requestIds;
    QByteArray m_firmwareHeader;
    QByteArray m_calibrationRequest;
    QByteArray m_upload;
    qint64 m_uploadExpected = -1; // bytes still to take as raw upload data, -1 when none announced
    int m_connections = 0;
};
