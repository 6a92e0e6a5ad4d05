#include "HandshakeDeadline.h"

#include <utility>

namespace {

// A camera on its own network answers the device-information request within milliseconds; this
// leaves room for a slow link without leaving the connection hanging on a camera that says nothing.
constexpr int kDefaultHandshakeDeadlineMs = 5000;

} // namespace

HandshakeDeadline::HandshakeDeadline(const QAbstractSocket& socket, std::function<void()> readWaitingAnswers,
                                     QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_readWaitingAnswers(std::move(readWaitingAnswers))
{
    m_timer.setInterval(kDefaultHandshakeDeadlineMs);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, &HandshakeDeadline::timedOut);
}

void HandshakeDeadline::setInterval(int milliseconds)
{
    m_timer.setInterval(milliseconds);
}

void HandshakeDeadline::start()
{
    m_awaitingDeviceInfo = true;
    m_timer.start();
}

void HandshakeDeadline::end()
{
    m_timer.stop();
    m_awaitingDeviceInfo = false;
}

void HandshakeDeadline::timedOut()
{
    if (!m_awaitingDeviceInfo || m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    m_readWaitingAnswers();
    if (!m_awaitingDeviceInfo || m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    end();
    emit passed(m_timer.interval());
}
