#include "WifiSource.h"

#include "FrameDecoder.h"
#include "FrameDeviceWorker.h"
#include "SdiMetadataCodec.h"
#include "SourcesLogging.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSettings>
#include <algorithm>
#include <limits>

namespace {

// The camera's own address and preview port on its network; settings so that a test or a lab can
// point them elsewhere.
const char kAddressKey[] = "camera/previewAddress";
const char kPortKey[] = "camera/previewPort";
const char kDefaultAddress[] = "192.168.0.1";
constexpr int kDefaultPort = 6565;

} // namespace

WifiSource::WifiSource(FrameDeviceWorker* worker, QObject* parent)
    : WifiSource(worker->decoder(), parent)
{
}

WifiSource::WifiSource(FrameDecoder* frameDecoder, QObject* parent)
    : FrameSourceController(parent)
    , decoder(frameDecoder)
{
    socket.setParent(this);
    socket.setReadBufferSize(ReadBufferBytes);
    watch.setParent(this);
    watch.setSingleShot(true);
    QObject::connect(&watch, &QTimer::timeout, this, &WifiSource::checkSilence);
    QObject::connect(&socket, &QTcpSocket::connected, this, &WifiSource::connected);
    QObject::connect(&socket, &QTcpSocket::disconnected, this, &WifiSource::disconnected);
    QObject::connect(&socket, &QTcpSocket::readyRead, this, &WifiSource::dataAvailable);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, this, &WifiSource::previewSocketError);
    QObject::connect(&socket, &QTcpSocket::stateChanged, this,
                     [this](QAbstractSocket::SocketState state) { socketState = state; });
}

WifiSource::~WifiSource()
{
    QObject::disconnect(&socket, nullptr, this, nullptr);
    watch.stop();
    {
        QMutexLocker locker(&mutex);
        streaming = false;
    }
    disconnect();
    socket.setParent(nullptr);
    watch.setParent(nullptr);
}

FrameSourceDevice::Error WifiSource::activate(int id)
{
    if (id == m_deviceId) {
        decoder->setWifiSourceActive(false);
        {
            QMutexLocker locker(&mutex);
            connectionWanted = true;
        }
        QMetaObject::invokeMethod(this, "connect", Qt::QueuedConnection);
    }
    return FrameSourceDevice::None;
}

FrameSourceDevice::Error WifiSource::startStreaming(int id)
{
    if (id != m_deviceId) {
        return FrameSourceDevice::None;
    }
    QMutexLocker locker(&mutex);
    if (streaming) {
        return FrameSourceDevice::None;
    }
    const int state = socketState.load();
    if (state != QAbstractSocket::ConnectedState && state != QAbstractSocket::ConnectingState &&
        state != QAbstractSocket::HostLookupState) {
        QMetaObject::invokeMethod(this, "connect", Qt::QueuedConnection);
    }
    frameNumber = 0;
    resetGathering();
    streaming = true;
    connectionWanted = true;
    // Bytes that waited in a full read buffer bring no new readyRead: read them now.
    QMetaObject::invokeMethod(this, "dataAvailable", Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        this, [this] { watchNewStream(); }, Qt::QueuedConnection);
    return FrameSourceDevice::None;
}

void WifiSource::stopStreaming(int id)
{
    if (id == m_deviceId) {
        stop();
    }
}

void WifiSource::stop()
{
    {
        QMutexLocker locker(&mutex);
        // Before the disconnect is queued: run at once on the socket's thread, it must not take the
        // stream for one that a later start left to it and connect again. Connects still queued (an
        // activation's, a reconnection's) find the connection no longer wanted.
        streaming = false;
        connectionWanted = false;
    }
    // Whatever the socket's state looks like from here: a connect may be under way on its thread.
    QMetaObject::invokeMethod(this, "disconnect", Qt::QueuedConnection);
    // Stopped, the stream is no longer watched (a later start watches its own).
    QMetaObject::invokeMethod(&watch, "stop", Qt::QueuedConnection);
}

int WifiSource::ref()
{
    QMutexLocker locker(&mutex);
    return ++refCount;
}

int WifiSource::unref()
{
    QMutexLocker locker(&mutex);
    const int count = --refCount;
    if (count == 0) {
        deleteLater();
    }
    return count;
}

void WifiSource::announceDevice()
{
    addDevice(m_deviceId, QStringLiteral("Preview Over WiFi"), FrameSourceDevice::Wifi);
}

void WifiSource::connect()
{
    {
        QMutexLocker locker(&mutex);
        if (!connectionWanted) {
            return;
        }
    }
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        // An activation and a start close together queue two connects; the first one is under way.
        return;
    }
    QSettings settings;
    const QString address = settings.value(QLatin1String(kAddressKey), QLatin1String(kDefaultAddress)).toString();
    const int port = settings.value(QLatin1String(kPortKey), kDefaultPort).toInt();
    if (port <= 0 || port > 65535) {
        qCWarning(lcSources) << "Wifi Preview port out of range:" << port;
        return;
    }
    ++attempts;
    // Until it streams, a new connection keeps what the camera sends within bounds.
    socket.setReadBufferSize(ReadBufferBytes);
    socket.connectToHost(address, quint16(port), QIODevice::ReadOnly, QAbstractSocket::AnyIPProtocol);
}

void WifiSource::disconnect()
{
    bool restart = false;
    {
        QMutexLocker locker(&mutex);
        discardPending();
        resetGathering();
        // A start that came after the stop found the socket still connected and left it to us.
        restart = streaming;
    }
    // Outside the lock: the socket may announce its disconnection at once.
    socket.disconnectFromHost();
    if (restart) {
        connect();
    }
}

void WifiSource::connected()
{
    qCDebug(lcSources) << "Wifi Preview connected!";
    // No success yet: counted as one, a port that takes each connection and closes it at once (a
    // camera serving another client, a forwarder, a camera rebooting) would get an endless run of
    // immediate reconnections. The first frame kept on it starts the count again.
    // The time a lost stream took to come back on a new connection is no interval of it.
    sinceFrame.invalidate();
}

void WifiSource::disconnected()
{
    qCDebug(lcSources) << "WifiSource socket disconnected";
    QMutexLocker locker(&mutex);
    discardPending();
    resetGathering();
}

void WifiSource::discardPending()
{
    if (socket.isOpen()) {
        socket.readAll();
        socket.flush();
    }
}

void WifiSource::resetGathering()
{
    gathered = 0;
}

void WifiSource::dataAvailable()
{
    QMutexLocker locker(&mutex);
    if (!streaming) {
        return;
    }
    if (socket.readBufferSize() != 0) {
        // Streaming, each read takes all the stream has brought: capped, a thread held up between
        // reads would take the stream at its own pace, ever further behind the camera, and see its
        // end only once it has read its way there.
        socket.setReadBufferSize(0);
    }
    const qint64 keptBefore = framesKept;
    while (socket.bytesAvailable() > 0) {
        if (gathering.size() != FrameBytes || !gathering.isDetached()) {
            gathering = QByteArray(FrameBytes, Qt::Uninitialized);
        }
        // One read never crosses a frame boundary, so no frame bytes are split off and kept aside.
        const qint64 read = socket.read(gathering.data() + gathered, FrameBytes - gathered);
        if (read <= 0) {
            qCWarning(lcSources) << "Reading from socket failed";
            break;
        }
        gathered += read;
        if (gathered < FrameBytes) {
            continue;
        }
        gathered = 0;
        if (SdiMetadataCodec::signatureMismatch(gathering.constData(), std::size_t(FrameBytes))) {
            // Bytes lost on the way shift every later frame; they all fail here until a new connection.
            continue;
        }
        auto frame = std::make_unique<CapturedFrame>();
        // The finished buffer goes on as it is; the next frame gathers into a new one.
        frame->video = std::move(gathering);
        gathering = QByteArray();
        frame->ticket.pts = frameNumber++;
        frame->ticket.duration = FrameDuration;
        frame->ticket.timeScale = TimeScale;
        // Marked before the frame goes, so that the decoder's thread never takes the first Wi-Fi
        // frame down the capture cards' branch.
        if (!decoder->wifiSourceActive()) {
            decoder->setWifiSourceActive(true);
        }
        decoder->enqueueFrame(std::move(frame));
        ++framesKept;
    }
    locker.unlock();
    if (framesKept != keptBefore) {
        noteFramesKept(framesKept - keptBefore);
    }
}

void WifiSource::previewSocketError(QAbstractSocket::SocketError error)
{
    qCWarning(lcSources).noquote() << "Wifi Preview socket error: " << int(error) << ":" << socket.errorString();
    disconnected();
    bool wasStreaming = false;
    {
        QMutexLocker locker(&mutex);
        wasStreaming = streaming;
    }
    if (wasStreaming && sinceFrame.isValid() && !silent) {
        // The connection that brought the last frame is gone: the picture is no live picture from
        // now, not only once the reconnections below are spent (each of them waits for a turn of
        // this thread, which a window that draws slowly makes long).
        sinceFrame.invalidate();
        silent = true;
        reportNoSignal();
    }
    const int before = reconnectAttempts++;
    if (before < MaxReconnectAttempts) {
        QMetaObject::invokeMethod(this, "connect", Qt::QueuedConnection);
        return;
    }
    if (before == MaxReconnectAttempts) {
        if (!wasStreaming) {
            return;
        }
        // The immediate reconnections are spent: no picture comes until the slow pace finds one.
        silent = true;
        reportNoSignal();
        watch.start(watchTiming.retryIntervalMs);
    }
}

int WifiSource::silenceLimitMs() const
{
    const qint64 frames = qint64(watchTiming.silentFrameTimes) * frameIntervalMs;
    return int(std::min<qint64>(std::max<qint64>(watchTiming.silenceFloorMs, frames), std::numeric_limits<int>::max()));
}

void WifiSource::watchNewStream()
{
    sinceFrame.invalidate();
    frameIntervalMs = 0;
    silent = false;
    QMutexLocker locker(&mutex);
    if (streaming) {
        watch.start(silenceLimitMs());
    }
}

void WifiSource::noteFramesKept(qint64 frames)
{
    if (sinceFrame.isValid()) {
        // The stream's own pace, not this thread's: a thread held up between reads finds several
        // frames at once, and the time since the last read is theirs together.
        // Smoothed, so that one late frame widens the limit a little and a slower stream a lot; a
        // stream slower than the floor is silent before each frame until its pace is known.
        const qint64 interval = sinceFrame.elapsed() / frames;
        frameIntervalMs = frameIntervalMs == 0 ? interval : (3 * frameIntervalMs + interval) / 4;
    }
    sinceFrame.start();
    silent = false;
    reconnectAttempts = 0;
    watch.start(silenceLimitMs());
}

void WifiSource::checkSilence()
{
    {
        QMutexLocker locker(&mutex);
        if (!streaming) {
            return;
        }
    }
    // Bytes that wait behind a busy event loop are no silence: a frame among them rearms the watch.
    const qint64 keptBefore = framesKept;
    dataAvailable();
    if (framesKept != keptBefore) {
        return;
    }
    if (!silent) {
        silent = true;
        qCDebug(lcSources) << "Wifi Preview silent for" << silenceLimitMs() << "ms";
        reportNoSignal();
        watch.start(watchTiming.retryIntervalMs);
        return;
    }
    // Still nothing: said again, and sought anew.
    reportNoSignal();
    seekStream();
    watch.start(watchTiming.retryIntervalMs);
}

void WifiSource::reportNoSignal()
{
    // Through the decoder, so that the first frame it decodes again is a change it reports; and to
    // the device itself, which still buffers when no frame ever came.
    decoder->setStreamingStatus(MetadataUndecodable);
    for (const auto& device : devices()) {
        device->setStreamingStatus(MetadataUndecodable);
    }
}

void WifiSource::seekStream()
{
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        // Connected but silent, or a connection attempt that hangs: the camera may be gone without a word.
        socket.abort();
    }
    connect();
}
