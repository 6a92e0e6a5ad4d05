#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QTimer>
#include <functional>

// The deadline of a control connection's handshake: it runs from the moment the connection is made
// until the camera's device information is complete (2011, and from protocol 11 its extension 2031).
// Until then nothing else bounds the wait, as the heartbeat starts after it.
// Lives on its client's thread (the GUI thread), beside the socket it watches; no locks.
class HandshakeDeadline : public QObject
{
    Q_OBJECT

public:
    // readWaitingAnswers reads what the socket already holds: an answer that waits behind a busy event
    // loop is no silence.
    HandshakeDeadline(const QAbstractSocket& socket, std::function<void()> readWaitingAnswers,
                      QObject* parent = nullptr);

    // 5000 ms in the program; tests shorten it.
    void setInterval(int milliseconds);
    int interval() const { return m_timer.interval(); }

    // The connection is made: the wait for the device information begins.
    void start();
    // The device information is complete, or the connection is over.
    void end();

signals:
    // The camera let the deadline pass on a connection still made; the watch has ended.
    void passed(int milliseconds);

private:
    void timedOut();

    const QAbstractSocket& m_socket;
    std::function<void()> m_readWaitingAnswers;
    QTimer m_timer;
    bool m_awaitingDeviceInfo = false;
};
