// The connection state machine: the active device, joining its network, the control connection
// with its retries and timers, disconnecting, network availability and the Wi-Fi radio.

#include "CameraLogging.h"
#include "CameraManager.h"
#include "Serial2Pin.h"
#include "WifiSwitcher.h"
#include "WlanProfileXml.h"

#include <ErrorMessage.h>
#include <QDebug>
#include <QPointer>
#include <QTimerEvent>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// --- the state and the active device ---

void CameraManager::setConnectionStatus(ConnectionState status)
{
    if (status == Busy)
        statusResetTimer.start();
    else
        statusResetTimer.stop();
    if (status == m_connectionStatus)
        return;
    m_connectionStatus = status;
    updateCaptureDevices();
    if (status == Connected) {
        // The retries are spent only on connections the camera did not answer: counted from a socket
        // that merely connected, a port that takes each connection and says nothing would be tried
        // without end, each retry starting the count again.
        connectRetries = 0;
        connectedDeadlineTimer.stop();
        emit cameraConnected();
        if (client.protocolId() >= CameraProtocol::kStatisticsVersion)
            client.requestStatistics();
    }
    emit connectionStatusChanged(status);
}

void CameraManager::releaseActiveDevice()
{
    networkReturnTimer.stop();
    joinDeadlineTimer.stop();
    QObject::disconnect(broadcastingForward);
    m_activeCaptureDevice->setConnectedClients(0);
}

void CameraManager::setActiveCaptureDevice(CaptureDevice* device)
{
    if (device == m_activeCaptureDevice)
        return;
    if (m_activeCaptureDevice)
        releaseActiveDevice();
    m_activeCaptureDevice = device;
    if (device)
        broadcastingForward =
            QObject::connect(device, &CaptureDevice::broadcastingChanged, this, &CameraManager::broadcastingChanged);
    emit activeCaptureDeviceChanged(device);
}

void CameraManager::disconnectFromRemovedNetwork()
{
    qCDebug(lcCamera) << "Active configuration was removed, disconnecting!";
    disconnect(true);
}

// --- joining and connecting ---

bool CameraManager::connectToCaptureDevice(CaptureDevice* captureDevice)
{
    // A camera picked (by the user or the automatic connection) gets its re-joins anew.
    networkRetries = 0;
    return joinCaptureDevice(captureDevice);
}

QString CameraManager::joinRefusal(const QString& name, const QString& passphrase)
{
    if (passphrase.isEmpty())
        return ErrorMessage(tr("Network %1 is not joined: there is no passphrase for it").arg(printableText(name)))
            .warning();
    return WifiSwitcher::joinRefusal(name, passphrase);
}

bool CameraManager::joinCaptureDevice(CaptureDevice* captureDevice)
{
    // Built for this join only and handed to the switcher; nothing here keeps or prints it.
    const QString passphrase = captureDevice ? cameraNetworkPassphrase(captureDevice->name()) : QString();
    // A network that cannot be joined is refused before the camera in use is given up for it.
    if (captureDevice) {
        const QString refusal = joinRefusal(captureDevice->name(), passphrase);
        if (!refusal.isEmpty()) {
            emit joinFailed(refusal);
            return false;
        }
    }
    if (m_activeCaptureDevice && m_activeCaptureDevice != captureDevice) {
        qCDebug(lcCamera) << "Disconnecting currently active connection";
        connectRetries = 0;
        disconnect(false);
    }
    if (!captureDevice)
        return false;
    const QString name = captureDevice->name();
    setActiveCaptureDevice(captureDevice);
    QMetaObject::invokeMethod(wifiSwitcher, "switchToWifi", Qt::QueuedConnection, Q_ARG(QString, name),
                              Q_ARG(QString, passphrase));
    joinFailureReason.clear();
    joinDeadlineTimer.start(joinDeadlineMs, this);
    setConnectionStatus(Connecting);
    return true;
}

void CameraManager::connectedStateChange(bool connected, QString network)
{
    if (connected) {
        if (m_activeCaptureDevice && m_activeCaptureDevice->name() == network && m_connectionStatus != Connected) {
            joinDeadlineTimer.stop();
            // The network re-joined leaves the count of re-joins: a control port that takes each
            // connection and closes it at once would otherwise be re-joined without end.
            connectRetries = 0;
            // The connection is the joined camera's: dropped or replaced meanwhile, it gets none.
            QTimer::singleShot(joinedConnectDelay, this,
                               [this, joined = QPointer<CaptureDevice>(m_activeCaptureDevice)] {
                                   if (joined && joined == m_activeCaptureDevice)
                                       connect();
                               });
        }
        return;
    }
    if (m_connectionStatus == Connected) {
        disconnect(true);
        return;
    }
    // The operator hears of a join that failed; a failure reported with no join under way (another
    // network's attempt, a join already given up) is not announced.
    const bool joining = joinDeadlineTimer.isActive();
    QString reason = joinFailureReason;
    joinFailureReason.clear();
    if (reason.isEmpty() && joining)
        reason =
            ErrorMessage(tr("Network %1 is not joined").arg(printableText(m_activeCaptureDevice->name()))).warning();
    disconnect(false);
    setConnectionStatus(Scanning);
    if (joining)
        emit joinFailed(reason);
}

void CameraManager::joinDeadlinePassed()
{
    if (!m_activeCaptureDevice || m_connectionStatus != Connecting)
        return;
    const QString reason =
        ErrorMessage(tr("Network %1 is not joined: it did not connect within %2 s")
                         .arg(printableText(m_activeCaptureDevice->name()), QString::number(joinDeadlineMs / 1000.0)))
            .warning();
    joinFailureReason.clear();
    // The switcher gives the join up too, after the switch it was asked for: whatever it reports of the
    // join later finds none under way here.
    QMetaObject::invokeMethod(wifiSwitcher, "disconnectNetwork", Qt::QueuedConnection);
    disconnect(false);
    setConnectionStatus(Scanning);
    emit joinFailed(reason);
}

bool CameraManager::connect()
{
    const QAbstractSocket::SocketState socketState = client.connectionStatus();
    if (socketState == QAbstractSocket::ConnectedState || socketState == QAbstractSocket::ConnectingState)
        return false;
    setConnectionStatus(Connecting);
    return client.connect();
}

void CameraManager::clientConnectionChange()
{
    switch (client.connectionStatus()) {
    case QAbstractSocket::UnconnectedState:
    case QAbstractSocket::ClosingState: {
        // The temperature poll is the connection's: left running, it would write to the closed
        // socket (the client stops its heartbeat itself).
        temperatureTimer.stop();
        connectedDeadlineTimer.stop();
        // Over only once unconnected: a closing socket may still be writing, and takes no new attempt.
        const bool madeConnectionEnded =
            controlConnectionMade && client.connectionStatus() == QAbstractSocket::UnconnectedState;
        if (madeConnectionEnded)
            controlConnectionMade = false;
        if (m_connectionStatus != Connecting)
            setConnectionStatus(Disconnected);
        else if (madeConnectionEnded)
            controlConnectionEndedBeforeConnected();
        break;
    }
    case QAbstractSocket::ConnectedState:
        controlConnectionMade = true;
        if (m_connectionStatus != Connected)
            connectedDeadlineTimer.start(connectedDeadlineMs, this);
        if (m_activeCaptureDevice && !knownDevicesModel.contains(m_activeCaptureDevice))
            knownDevicesModel.insertSorted(m_activeCaptureDevice);
        break;
    default:
        setConnectionStatus(Connecting);
        break;
    }
}

void CameraManager::clientError(QString error, QAbstractSocket::SocketError socketError)
{
    qCDebug(lcCamera) << "Client TCP error occurred:" << error;
    switch (socketError) {
    case QAbstractSocket::ConnectionRefusedError:
        setConnectionStatus(Busy);
        break;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::NetworkError: {
        const int attempts = networkRetries++;
        if (attempts <= 3)
            reconnectTimer.start();
        else
            setConnectionStatus(Disconnected);
        break;
    }
    default:
        connectAttemptFailed();
        break;
    }
}

void CameraManager::connectAttemptFailed()
{
    if (connectRetries < 3) {
        if (!connectTimer.isActive()) {
            ++connectRetries;
            connectTimer.start();
        }
    } else {
        setConnectionStatus(Disconnected);
    }
}

void CameraManager::controlConnectionEndedBeforeConnected()
{
    // A connection the client ended itself (a message it cannot frame, a camera silent past its
    // heartbeats) brings no error, so its end is a failed attempt of its own. An
    // end whose error came first has set its retry already (a camera that closed the connection is
    // joined again), and an error that follows the end finds this retry pending: one failure is
    // counted once, whichever report comes first.
    if (connectTimer.isActive() || reconnectTimer.isActive())
        return;
    qCDebug(lcCamera) << "Control connection ended before the camera answered";
    connectAttemptFailed();
}

void CameraManager::connectedDeadlinePassed()
{
    if (m_connectionStatus != Connecting || client.connectionStatus() != QAbstractSocket::ConnectedState)
        return;
    qCDebug(lcCamera) << "The camera did not answer within" << connectedDeadlineMs
                      << "ms of the connection - giving the connection up";
    // Counted here, once: the end of the connection that follows is this attempt's.
    controlConnectionMade = false;
    client.abortConnection();
    connectAttemptFailed();
}

void CameraManager::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == connectedDeadlineTimer.timerId()) {
        connectedDeadlineTimer.stop();
        connectedDeadlinePassed();
    } else if (event->timerId() == joinDeadlineTimer.timerId()) {
        joinDeadlineTimer.stop();
        joinDeadlinePassed();
    } else {
        QObject::timerEvent(event);
    }
}

void CameraManager::reconnectNetwork()
{
    joinCaptureDevice(m_activeCaptureDevice);
}

void CameraManager::resetConnectionStatus()
{
    if (m_connectionStatus == Busy)
        setConnectionStatus(Disconnected);
}

void CameraManager::disconnect(bool updateState)
{
    // A connection ended here is no failed attempt.
    controlConnectionMade = false;
    connectedDeadlineTimer.stop();
    const QAbstractSocket::SocketState socketState = client.connectionStatus();
    if (socketState == QAbstractSocket::ConnectedState || socketState == QAbstractSocket::ConnectingState)
        client.disconnect();
    else
        qCDebug(lcCamera) << "Divraclient already disconnected";
    if (m_activeCaptureDevice) {
        releaseActiveDevice();
        m_activeCaptureDevice = nullptr;
        emit activeCaptureDeviceChanged(nullptr);
    }
    if (updateState)
        setConnectionStatus(Disconnected);
}

void CameraManager::restoreConnection()
{
    QMetaObject::invokeMethod(wifiSwitcher, "restoreNetwork", Qt::QueuedConnection);
}

// --- network availability and the radio ---

void CameraManager::onlineStateChanged(bool online)
{
    if (!online && m_connectionStatus != Offline)
        setConnectionStatus(Offline);
}

void CameraManager::updateComplete()
{
    if (networkManager.allConfigurations(QNetworkConfiguration::Active).isEmpty() && m_connectionStatus != Offline)
        setConnectionStatus(Offline);
}

void CameraManager::wifiPowerStateChanged(bool wifiPower)
{
    qCDebug(lcCamera) << "Cameramanager got new WIFI power state: " << wifiPower << " old was: " << m_wifiPowerStatus;
    if (wifiPower != m_wifiPowerStatus) {
        m_wifiPowerStatus = wifiPower;
        emit wifiPowerStatusChanged(wifiPower);
    }
    if (!m_wifiPowerStatus) {
        qCDebug(lcCamera) << "Sending disconnect to cameraManager because Wi-Fi is turned off";
        disconnect(false);
    }
}

void CameraManager::disconnectAfterCameraLeft()
{
    disconnect(true);
    // Direct, not queued: the network is to be left before the next scan; the switcher guards
    // what this touches on its Wi-Fi thread with its own locks.
    wifiSwitcher->disconnectNetwork();
    networkManager.updateConfigurations();
    if (m_connectionStatus == Disconnected)
        setConnectionStatus(Scanning);
}

QT_WARNING_POP
