#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// The camera's log download for tests: plain HTTP on 127.0.0.1 that serves "GET /logs/<name>" from a table
// of logs, each with the way it is to be answered. Every request line is recorded, so that a test sees
// whether it came straight (origin form) or through a proxy (absolute form). Lives on the thread that made
// it; the test's waits run its event loop.
class LoopbackLogServer : public QObject
{
    Q_OBJECT
public:
    enum Answer
    {
        Serve,    // 200 with a Content-Length and the whole log
        CutShort, // 200 with the log's Content-Length, one byte less, then the connection closes
        Stall     // 200 with the log's Content-Length, half of it, then nothing more
    };

    explicit LoopbackLogServer(QObject* parent = nullptr);
    ~LoopbackLogServer() override;

    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>": the base the client's setting "camera/logBaseUrl" names.
    QString baseUrl() const;

    // A name not in the table is answered with 404.
    void setLog(const QString& name, const QByteArray& bytes, Answer answer = Serve);

    QList<QByteArray> requestLines() const { return lines; }
    // The decoded names asked for, in order.
    QStringList requestedNames() const;

private:
    struct Log
    {
        QByteArray bytes;
        Answer answer = Serve;
    };
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& target);

    QTcpServer* server;
    QHash<QString, Log> logs;
    QHash<QTcpSocket*, QByteArray> buffers;
    QList<QByteArray> lines;
};
