#pragma once

#include <QElapsedTimer>
#include <QTcpServer>
#include <QVector>

// The web site a reachability test asks, on 127.0.0.1 at an ephemeral port: it answers HEAD
// with 200, or reads the request and stays silent, or is not there at all (a refused port).
class ReachabilityServer : public QObject
{
    Q_OBJECT

public:
    enum Mode
    {
        Answer,
        Stall
    };

    explicit ReachabilityServer(QObject* parent = nullptr);

    bool listen();
    void close();
    void setMode(Mode mode) { mode_ = mode; }
    QString url() const;
    // The first line of every complete request received, with the milliseconds since listen().
    int requestCount() const { return requests.size(); }
    QString requestLine(int i) const { return requests.at(i); }
    qint64 requestTime(int i) const { return times.at(i); }

signals:
    void requestReceived();

private:
    void onConnection();

    QTcpServer server;
    Mode mode_ = Answer;
    quint16 port = 0;
    QElapsedTimer clock;
    QVector<QString> requests;
    QVector<qint64> times;
};
