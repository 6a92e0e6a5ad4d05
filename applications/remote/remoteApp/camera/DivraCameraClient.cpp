/*
 * Holds a TCP session with a camera: requests are encoded and written to the socket, and the
 * incoming byte stream is cut into messages that end up as stored values and Qt signals.
 * connected() starts a handshake, and the device information that answers it sets m_protocolId,
 * which decides both which requests may be sent and whether sized messages carry a size field.
 * dataAvailable() takes a message id, looks up its framing, waits for the body and passes it to
 * the matching handler, keeping its place in m_pendingId and m_pendingSize between calls. A
 * handshake deadline and a heartbeat count give up a camera that stops answering, and each way a
 * connection ends stops both.
 */
#include "DivraCameraClient.h"

#include "CameraLogging.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QtEndian>

using namespace CameraProtocol;
using namespace CameraMessages;

namespace {

// Serves as the heartbeat interval and as the delay before the beat begins. With the defaults the
// first heartbeat goes out about 5000 ms after the device information: 2500 ms of delay, then one
// full interval.
constexpr int kDefaultHeartbeatMs = 2500;
// The counter sent with a heartbeat goes up to 100 and then starts again at 0, so 0 to 100 are all
// valid values.
constexpr int kMaxHeartbeatCounter = 100;
// Compared with the count before the current tick is added, so six heartbeats may go unanswered
// and the seventh tick disconnects.
constexpr int kMaxUnansweredHeartbeats = 5;

bool atLeast(int protocolId, int gate)
{
    return protocolId >= gate;
}

} // namespace

// Both buffers get their full size here and are reused for each frame, so receiving a frame
// allocates no pixel memory. The deadline object is given the socket and a way to run
// dataAvailable().
DivraCameraClient::DivraCameraClient(QObject* parent)
    : QObject(parent)
    , m_handshakeDeadline(m_socket, [this] { dataAvailable(); })
    , m_imageBuffer(size_t(kImageSide) * kImageSide, 0)
    , m_frameBuffer(size_t(kFrameDataLength), 0)
{
    // Queued connections copy arguments by registered type, so the types used in signals are made
    // known first. The map's name has no space after the comma because that is how Qt writes
    // normalised signatures.
    qRegisterMetaType<QList<QString>>("QList<QString>");
    qRegisterMetaType<QAbstractSocket::SocketState>();
    qRegisterMetaType<QAbstractSocket::SocketError>();
    qRegisterMetaType<TemperatureData0>();
    qRegisterMetaType<QMap<QString, TemperatureData0>>("QMap<QString,TemperatureData0>");
    qRegisterMetaType<DivraCameraClient::CaptureState>();
    qRegisterMetaType<DivraCameraClient::SsdStatus>();

    // One placeholder per camera gives the list its final length, which lets handleFixed() assign
    // a serial number by index in whatever order the answers arrive.
    for (int i = 0; i < kCameraCount; ++i)
        m_cameraSerialNumbers.append(QStringLiteral("Unknown"));

    // The two timers form a chain: the single-shot one runs out once and starts the repeating one,
    // which then drives heartbeat().
    m_heartbeatTimer.setInterval(kDefaultHeartbeatMs);
    m_heartbeatTimer.setSingleShot(false);
    m_heartbeatStartTimer.setInterval(kDefaultHeartbeatMs);
    m_heartbeatStartTimer.setSingleShot(true);

    // The QObject:: prefix is needed because this class has its own connect(), which hides the
    // inherited one.
    QObject::connect(&m_socket, &QTcpSocket::connected, this, &DivraCameraClient::connected);
    QObject::connect(&m_socket, &QTcpSocket::disconnected, this, &DivraCameraClient::disconnected);
    QObject::connect(&m_socket, &QAbstractSocket::errorOccurred, this, &DivraCameraClient::socketError);
    QObject::connect(&m_socket, &QTcpSocket::readyRead, this, &DivraCameraClient::dataAvailable);
    QObject::connect(&m_socket, &QTcpSocket::stateChanged, this, &DivraCameraClient::socketStateChanged);
    QObject::connect(&m_heartbeatTimer, &QTimer::timeout, this, &DivraCameraClient::heartbeat);
    // QTimer::start is overloaded, and qOverload<>() picks the version without arguments, so the
    // interval set on m_heartbeatTimer is the one used.
    QObject::connect(&m_heartbeatStartTimer, &QTimer::timeout, &m_heartbeatTimer, qOverload<>(&QTimer::start));
    QObject::connect(&m_handshakeDeadline, &HandshakeDeadline::passed, this,
                     &DivraCameraClient::handshakeDeadlinePassed);
}

DivraCameraClient::~DivraCameraClient()
{
    // The socket must not call back into a half-destroyed client.
    m_socket.disconnect(this);
    // abort() drops the connection at once and does not wait for unsent data, so destruction does
    // not depend on the camera.
    m_socket.abort();
}

void DivraCameraClient::setServerAddress(const QString& address)
{
    // Only stored here. An open connection is not affected; the new address is used by the next
    // connect().
    m_serverAddress = address;
    emit serverAddressChanged();
}

void DivraCameraClient::setServerPort(int port)
{
    m_serverPort = port;
    emit serverPortChanged();
}

void DivraCameraClient::setHeartbeatInterval(int milliseconds)
{
    // A running QTimer starts counting afresh when its interval is set, so calling this repeatedly
    // during a session pushes the next heartbeat back each time.
    m_heartbeatTimer.setInterval(milliseconds);
}

void DivraCameraClient::setHeartbeatStartDelay(int milliseconds)
{
    m_heartbeatStartTimer.setInterval(milliseconds);
}

void DivraCameraClient::setHandshakeDeadline(int milliseconds)
{
    m_handshakeDeadline.setInterval(milliseconds);
}

// --- connection ---

bool DivraCameraClient::connect()
{
    // Returning true means only that the attempt has begun. The outcome comes later, through
    // connected() or socketError().
    qCDebug(lcCamera) << "Connecting...";
    // Port 0 and an empty address count as "not set". The caller is told twice, by the error
    // signal and by the return value.
    if (m_serverPort == 0 || m_serverAddress.isEmpty()) {
        emit error(QStringLiteral("No server address / port - no connection."),
                   QAbstractSocket::SocketAddressNotAvailableError);
        return false;
    }
    m_socket.connectToHost(m_serverAddress, quint16(m_serverPort), QIODevice::ReadWrite,
                           QAbstractSocket::AnyIPProtocol);
    return true;
}

void DivraCameraClient::disconnect()
{
    // The orderly way to end a session: data already written is still sent before the socket
    // closes, whereas abortConnection() throws it away. The timers stop first so that no heartbeat
    // is added to a closing connection.
    stopHeartbeat();
    m_handshakeDeadline.end();
    // A connection still being made is given up: closed, the socket would finish making it, announce
    // it (the handshake then written to a closed socket) and only then close it.
    const QAbstractSocket::SocketState state = m_socket.state();
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState) {
        m_socket.abort();
        return;
    }
    // Answers that have arrived but were not parsed are discarded, since the session they belong
    // to is over.
    m_socket.readAll();
    m_socket.close();
}

void DivraCameraClient::abortConnection()
{
    stopHeartbeat();
    m_handshakeDeadline.end();
    m_socket.abort();
}

// Runs when the TCP connection stands, and opens the handshake. The answer to the device
// information request is the important one: handleDeviceInfo() learns the protocol from it and
// sends the follow-up requests.
void DivraCameraClient::connected()
{
    // A message cut off by the previous connection's end must not swallow this one's first bytes.
    resetReader();
    qCDebug(lcCamera) << "Client connected!";
    // Before the first write: one that meets a closed connection ends it, and the end stops the wait.
    m_handshakeDeadline.start();
    // These requests go out without a version check because the camera's protocol is known only
    // once the device information has been answered.
    sendEmpty(MESSAGE_ID_SERVER_VERSION_REQUEST);
    sendEmpty(MESSAGE_ID_DEVICE_INFO_REQUEST);
    for (int camera = 0; camera < kCameraCount; ++camera)
        getCameraSerialNumber(camera);
}

// Puts the per-connection state back to idle. Capturing is reset because no further status report
// can arrive to correct it, while values read from the camera, such as serial numbers and
// versions, are kept.
void DivraCameraClient::disconnected()
{
    stopHeartbeat();
    m_handshakeDeadline.end();
    resetReader();
    setCapturing(NotCapturing);
    qCDebug(lcCamera) << "Client disconnected";
}

void DivraCameraClient::socketError()
{
    // Stopped here as well as in disconnected(), because a failed connection attempt, such as a
    // refused one, reports an error without a disconnected signal.
    stopHeartbeat();
    m_handshakeDeadline.end();
    emit error(m_socket.errorString(), m_socket.error());
}

void DivraCameraClient::socketStateChanged(QAbstractSocket::SocketState state)
{
    // A copy of the socket's state for the property. requestDeviceLogs() also relies on it to tell
    // whether a connection stands.
    m_connectionStatus = state;
    emit connectionStatusChanged();
}

void DivraCameraClient::setCapturing(DivraCameraClient::CaptureState capturing)
{
    // The signal goes out only on a real change, so repeated status answers with the same state
    // stay silent.
    if (capturing == m_capturing)
        return;
    m_capturing = capturing;
    emit capturingChanged(capturing);
}

void DivraCameraClient::resetReader()
{
    // An id of 0 means the reader stands between messages, and a size of -1 means the size field
    // has not been read yet. A size from the wire is unsigned, so it cannot be mistaken for -1.
    m_pendingId = 0;
    m_pendingSize = -1;
}

void DivraCameraClient::stopHeartbeat()
{
    // The delay timer has to stop too: left running, it would start the heartbeat after the
    // connection had ended. Clearing the count gives the next connection its full allowance of
    // missed answers.
    m_heartbeatStartTimer.stop();
    m_heartbeatTimer.stop();
    m_unansweredHeartbeats = 0;
}

// Reached when the device information was not completed in time. On an open connection abort()
// leads to disconnected() first, so the reader and the capture state are already reset when the
// error signal goes out.
void DivraCameraClient::handshakeDeadlinePassed(int deadline)
{
    qCDebug(lcCamera) << "No device information within" << deadline << "ms - giving the connection up";
    stopHeartbeat();
    // Given up before it is reported, so that whoever hears of the failure finds the socket free for
    // the next attempt.
    m_socket.abort();
    emit error(QStringLiteral("The camera did not answer within %1 ms of the connection").arg(deadline),
               QAbstractSocket::SocketTimeoutError);
}

// The length of a message follows from its id, so behind an unknown id there is no way to find
// where the next message begins. Closing the stream is the only way back to a known position.
void DivraCameraClient::closeOnUnknownMessage()
{
    // Logged before resetReader(), which clears the id being printed.
    qCDebug(lcCamera) << "Unknown message id" << m_pendingId << "- closing the connection";
    resetReader();
    stopHeartbeat();
    // Works on m_input and not on m_socket, so a device set by setStreamInput() is emptied and
    // closed in the same way.
    m_input->readAll();
    m_input->close();
}

// --- heartbeat and time ---

void DivraCameraClient::heartbeat()
{
    if (m_protocolId < kHeartbeatVersion)
        return;
    if (m_socket.state() == QAbstractSocket::UnconnectedState) {
        qCDebug(lcCamera) << "Socket already closed";
        return;
    }
    // After 100 the next value is 0, so the number sent stays within a small range however long
    // the session lasts.
    ++m_heartbeatCounter;
    if (m_heartbeatCounter > kMaxHeartbeatCounter)
        m_heartbeatCounter = 0;
    // Takes the count before this tick and then raises it. Without answers the ticks see 0, 1, 2,
    // 3, 4 and 5 and send; the seventh sees 6, which is above 5, and disconnects. At 2500 ms that
    // is 15 seconds after the first heartbeat. An answer sets the count back to 0 in
    // handleSized().
    const int unanswered = m_unansweredHeartbeats++;
    if (unanswered > kMaxUnansweredHeartbeats) {
        qCDebug(lcCamera) << "Disconnecting because of missed heartbeats";
        disconnect();
        return;
    }
    send(Int32Request{MESSAGE_ID_HEARTBEAT_REQUEST, m_heartbeatCounter}.encode());
}

void DivraCameraClient::updateCameraTimeToLocal()
{
    // Despite the method's name the time sent is UTC, written as ISO text with a trailing Z.
    QDateTime now = QDateTime::currentDateTime().toUTC();
    // With time sync disabled the request still goes out, carrying 1970-01-01T00:00:00Z. Leaving
    // it out would also lose the answer, which is what makes handleFixed() ask for the activation
    // information.
    if (m_disableTimesync)
        now = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const QString text = now.toString(Qt::ISODate);
    if (!m_disableTimesync)
        qCDebug(lcCamera) << "updating camera time to (UTC) " << text;
    send(SetTimeRequest{text}.encode());
}

void DivraCameraClient::calibrationVersionStep()
{
    // Three cases. A camera that can report its range is asked, and the signals wait for its
    // answer in handleSized(). One with at least kCalibrationRangeVersion is taken to support up
    // to 5. For an older one the stored limits stay as they are and are only announced.
    if (atLeast(m_protocolId, kCalibrationRangeReportVersion)) {
        sendEmpty(MESSAGE_ID_CALIBRATION_SUPPORTED_VERSION_REQUEST);
        return;
    }
    if (m_protocolId >= kCalibrationRangeVersion)
        m_calibrationMaxSupportedVersion = 5;
    emit calibrationMaxSupportedVersionChanged();
    emit calibrationMinSupportedVersionChanged();
}

// --- sending ---

bool DivraCameraClient::send(const QByteArray& message)
{
    // A write can meet the camera's close and end the connection, with the rest of the handshake still
    // to go. A connecting socket is open and keeps what it is given for the connection.
    if (!m_socket.isWritable())
        return false;
    // Requests go to m_socket even while setStreamInput() has the reader on another device, so
    // nothing is written into the stream being read.
    return writeMessage(&m_socket, message);
}

bool DivraCameraClient::sendEmpty(quint32 id)
{
    return send(EmptyRequest{id}.encode());
}

void DivraCameraClient::requestFrame(int cameraIndex, int exposureTime)
{
    // The answer is handled by handleFrame(), which reports it through frameReceived.
    send(FrameRequest{cameraIndex, exposureTime}.encode());
}

void DivraCameraClient::cameraSettings(int cameraIndex, int exposureTime, int gain, int pga_gain, int vramp1,
                                       int vramp2, int offset)
{
    send(CameraSettingsWriteRequest{cameraIndex, exposureTime, gain, pga_gain, vramp1, vramp2, offset}.encode());
}

void DivraCameraClient::getCameraSettings(int cameraIndex)
{
    // On an older protocol nothing is sent, and the void return does not tell the caller. The same
    // holds for the other void requests with a version check, so no answer signal should be
    // counted on there.
    if (atLeast(m_protocolId, kSettingsReadVersion))
        send(Int32Request{MESSAGE_ID_CAMERA_SETTINGS_READ_REQUEST, cameraIndex}.encode());
}

void DivraCameraClient::getSPIValue(int cameraIndex, uchar reg)
{
    send(SpiReadRequest{cameraIndex, reg}.encode());
}

void DivraCameraClient::writeSPIValue(int cameraIndex, uchar reg, uchar value)
{
    send(SpiWriteRequest{cameraIndex, reg, value}.encode());
}

void DivraCameraClient::getCameraSerialNumber(int cameraIndex)
{
    // The answer names the camera it belongs to, and handleFixed() stores the number under that
    // index.
    send(Int32Request{MESSAGE_ID_CAMERA_SERIAL_NUMBER_READ_REQUEST, cameraIndex}.encode());
}

void DivraCameraClient::setSyntheticMode(bool mode)
{
    send(Int32Request{MESSAGE_ID_SYNTHETIC_MODE_REQUEST, mode ? 1 : 0}.encode());
}

void DivraCameraClient::setColorTemperature(int colorTemperature)
{
    send(Int32Request{MESSAGE_ID_COLOR_TEMPERATURE_WRITE_REQUEST, colorTemperature}.encode());
}

void DivraCameraClient::getColorTemperature()
{
    if (atLeast(m_protocolId, kSettingsReadVersion))
        sendEmpty(MESSAGE_ID_COLOR_TEMPERATURE_READ_REQUEST);
}

void DivraCameraClient::getCameraTemperature()
{
    if (atLeast(m_protocolId, kCameraTemperatureVersion))
        sendEmpty(MESSAGE_ID_CAMERA_TEMPERATURE_REQUEST);
}

void DivraCameraClient::getBatteryInfo()
{
    if (atLeast(m_protocolId, kBatteryInfoVersion))
        sendEmpty(MESSAGE_ID_BATTERY_INFO_REQUEST);
}

void DivraCameraClient::getSsdInfo()
{
    if (atLeast(m_protocolId, kStorageVersion))
        sendEmpty(MESSAGE_ID_SSD_INFO_REQUEST);
}

void DivraCameraClient::setQuality(uint pair1, uint pair2, uint pair3, uint pair4)
{
    qCDebug(lcCamera) << "Set quality:" << pair1 << pair2 << pair3 << pair4;
    send(SetQualityRequest{qint32(pair1), qint32(pair2), qint32(pair3), qint32(pair4)}.encode());
}

void DivraCameraClient::setDisableTimesync(bool enable)
{
    // Sends nothing by itself. The flag is read the next time updateCameraTimeToLocal() runs,
    // which is during the handshake.
    m_disableTimesync = enable;
}

QVariantList DivraCameraClient::cameraHistogram(uint cameraIndex, uint component)
{
    // An empty list is returned for an index out of range, and also before the first histogram
    // answer has filled m_histograms. As the parameters are unsigned, a negative value from the
    // caller turns into a huge one and fails the same check.
    if (cameraIndex >= uint(m_histograms.size()) || component >= uint(kHistogramComponents))
        return {};
    return m_histograms.at(int(cameraIndex))[component];
}

void DivraCameraClient::startCapture()
{
    // m_capturing does not change here. It follows the camera's own capture status answer, which
    // reaches setCapturing() through handleSized().
    if (atLeast(m_protocolId, kCaptureVersion))
        sendEmpty(MESSAGE_ID_START_CAPTURE_REQUEST);
}

void DivraCameraClient::stopCapture()
{
    if (atLeast(m_protocolId, kCaptureVersion))
        sendEmpty(MESSAGE_ID_STOP_CAPTURE_REQUEST);
}

void DivraCameraClient::getCaptureStatus()
{
    if (atLeast(m_protocolId, kCaptureVersion))
        sendEmpty(MESSAGE_ID_CAPTURE_STATUS_REQUEST);
}

void DivraCameraClient::formatSsd(bool safeFormat)
{
    if (atLeast(m_protocolId, kStorageVersion))
        send(Int32Request{MESSAGE_ID_FORMAT_SSD_REQUEST, safeFormat ? 1 : 0}.encode());
}

void DivraCameraClient::formatSsd()
{
    // Without an argument the format is requested with the safe flag at 0.
    formatSsd(false);
}

void DivraCameraClient::powerCamera()
{
    // m_powered changes when the camera answers, not when this is sent.
    sendEmpty(MESSAGE_ID_POWER_CAMERA_REQUEST);
}

void DivraCameraClient::standByCamera()
{
    sendEmpty(MESSAGE_ID_STANDBY_CAMERA_REQUEST);
}

void DivraCameraClient::updateState()
{
    sendEmpty(MESSAGE_ID_STATE_REQUEST);
}

bool DivraCameraClient::getCameraTemperatureData()
{
    // In the requests that return bool, false means the protocol is too old, an argument was
    // refused or the message could not be written. True means it was handed to the socket, not
    // that the camera has answered.
    if (!atLeast(m_protocolId, kTemperatureDataVersion))
        return false;
    return sendEmpty(MESSAGE_ID_TEMPERATURE_DATA_REQUEST);
}

bool DivraCameraClient::setExposureSettings(int exposure, int exposureShift, int autoexposure, int autoexposureCamera1,
                                            int autoexposureCamera2)
{
    if (!atLeast(m_protocolId, kExposureSettingsVersion))
        return false;
    return send(
        ExposureSettingsWriteRequest{exposure, exposureShift, autoexposure, autoexposureCamera1, autoexposureCamera2}
            .encode());
}

bool DivraCameraClient::getExposureSettings()
{
    if (!atLeast(m_protocolId, kExposureSettingsVersion))
        return false;
    return sendEmpty(MESSAGE_ID_EXPOSURE_SETTINGS_READ_REQUEST);
}

bool DivraCameraClient::setRateControl(int topLeft, int topRight, int middle, int bottomLeft, int bottomRight)
{
    if (!atLeast(m_protocolId, kRateControlVersion))
        return false;
    RateControlWriteRequest request;
    // Each field is one byte on the wire, so only the low eight bits are kept: 255 stays 255,
    // while 300 goes out as 44. Callers have to keep the values within 0 to 255.
    request.topLeft = quint8(topLeft & 0xFF);
    request.topRight = quint8(topRight & 0xFF);
    request.middle = quint8(middle & 0xFF);
    request.bottomLeft = quint8(bottomLeft & 0xFF);
    request.bottomRight = quint8(bottomRight & 0xFF);
    return send(request.encode());
}

bool DivraCameraClient::getRateControlStatus()
{
    if (!atLeast(m_protocolId, kRateControlVersion))
        return false;
    return sendEmpty(MESSAGE_ID_RATE_CONTROL_READ_REQUEST);
}

bool DivraCameraClient::setWlanPassphrase(QString passphrase, QString oldPassphrase, bool enable)
{
    if (!atLeast(m_protocolId, kWlanPassphraseVersion))
        return false;
    // WPA passphrases have 8 to 63 characters. The current passphrase is required in every case,
    // so an empty one is refused here.
    if (oldPassphrase.size() < 8 || oldPassphrase.size() > 63)
        return false;
    // An empty new passphrase is let through, unlike an empty old one. Anything else must meet the
    // same 8 to 63 limits.
    if (!passphrase.isEmpty() && (passphrase.size() < 8 || passphrase.size() > 63))
        return false;
    return send(WlanPassphraseWriteRequest{passphrase, oldPassphrase, enable}.encode());
}

bool DivraCameraClient::getClientsConnected()
{
    if (!atLeast(m_protocolId, kClientsConnectedVersion))
        return false;
    return sendEmpty(MESSAGE_ID_CLIENTS_CONNECTED_REQUEST);
}

bool DivraCameraClient::setBracketingMode(DivraCameraClient::BracketingMode bracketingMode)
{
    if (!atLeast(m_protocolId, kBracketingModeVersion))
        return false;
    return send(Int32Request{MESSAGE_ID_BRACKETING_MODE_WRITE_REQUEST, qint32(bracketingMode)}.encode());
}

bool DivraCameraClient::startTimeLapseCapture(uint interval, uint framesInInterval, uint captureTime)
{
    if (!atLeast(m_protocolId, kTimelapseVersion))
        return false;
    // In 64 bits, so that a frame count near the top of the range cannot wrap past the check.
    if (quint64(interval) < quint64(framesInInterval) + 2)
        return false;
    // A capture time of 0 skips this check. Any other value must cover at least one whole
    // interval.
    if (captureTime != 0 && captureTime < interval)
        return false;
    // The wire carries the frames and the rest of the interval, not the interval itself: an
    // interval of 30 with 10 frames is sent as 10 and 20. The check above demands at least two
    // more than the frame count, here 12, so the subtraction cannot go below zero.
    return send(TimelapseStartRequest{framesInInterval, interval - framesInInterval, captureTime}.encode());
}

void DivraCameraClient::stopTimeLapseCapture()
{
    // A time lapse is ended by the ordinary stop request, which brings that request's version
    // check with it.
    stopCapture();
}

bool DivraCameraClient::setCompressionCurve(uchar aggression)
{
    if (!atLeast(m_protocolId, kCompressionCurveVersion))
        return false;
    return send(CompressionCurveWriteRequest{aggression}.encode());
}

void DivraCameraClient::requestDeviceLogs()
{
    // Depends on the connection state and not on a protocol version, unlike most requests around
    // it.
    if (m_connectionStatus == QAbstractSocket::ConnectedState)
        sendEmpty(MESSAGE_ID_DEVICE_LOGS_REQUEST);
}

bool DivraCameraClient::requestStatistics()
{
    if (!atLeast(m_protocolId, kStatisticsVersion))
        return false;
    return sendEmpty(MESSAGE_ID_STATISTICS_REQUEST);
}

// --- reading ---

void DivraCameraClient::setStreamInput(QIODevice* input, int protocolId)
{
    // A null input puts the reader back on the socket. Another device must stay alive while it is
    // being read, and its readyRead signal is not connected here.
    m_input = input ? input : &m_socket;
    // The protocol has to be given because there may be no handshake to learn it from, and it
    // decides whether sized messages are read with a size field.
    m_protocolId = protocolId;
    resetReader();
}

// Cuts the stream into messages and resumes where it stopped. Whenever bytes are short it returns
// with m_pendingId and m_pendingSize kept, and the next call goes on from there. It loops because
// one readyRead may stand for several messages, and those already buffered would not be announced
// again.
void DivraCameraClient::dataAvailable()
{
    for (;;) {
        // The id is taken from the stream only once. A nonzero value means an earlier call read it
        // and is still waiting for the rest.
        if (m_pendingId == 0) {
            if (m_input->bytesAvailable() < 4)
                return;
            uchar idBytes[4];
            m_input->read(reinterpret_cast<char*>(idBytes), 4);
            m_pendingId = qFromBigEndian<quint32>(idBytes);
            m_pendingSize = -1;
        }
        const IncomingDefinition definition = incomingDefinition(m_pendingId);
        const qint64 available = m_input->bytesAvailable();
        switch (definition.framing) {
        case Framing::Fixed: {
            // For fixed framing the table's length counts the bytes after the id. Nothing is taken
            // until they are all there, so the handlers need not deal with partial bodies.
            if (available < definition.length)
                return;
            const quint32 id = m_pendingId;
            // Frames are read by their own handler straight into m_frameBuffer, which saves
            // passing the large body through a QByteArray.
            if (id == MESSAGE_ID_FRAME_RESPONSE) {
                handleFrame();
            } else {
                handleFixed(id, m_input->read(definition.length));
            }
            break;
        }
        case Framing::Sized: {
            // Older protocols send these messages without a size field, and their length then
            // comes from the table alone.
            const bool hasSize = m_protocolId >= kSizedFramingVersion;
            if (hasSize && m_pendingSize < 0) {
                if (available < 4)
                    return;
                m_pendingSize = readSizeField();
            }
            // Sizes in 64 bits: a size field below 8 must not wrap into a huge length.
            const qint64 declared = hasSize ? m_pendingSize : qint64(definition.length);
            // Here lengths include the header of id and size, 8 bytes together. A table length of
            // 12 leaves 4 bytes of fields. A declared size of 16 gives a body of 8, whose last 4
            // are extra, and a size of 5 gives an empty body instead of a negative one.
            const qint64 bodyLength = std::max<qint64>(0, declared - kHeaderLength);
            const int fixedFields = definition.length - kHeaderLength;
            // The size field has already been taken from the stream by now. It stays in
            // m_pendingSize, so the next call does not read it a second time.
            if (m_input->bytesAvailable() < bodyLength)
                return;
            const quint32 id = m_pendingId;
            if (bodyLength < fixedFields) {
                // The size says the rest of the fields are not coming: what follows is the next
                // message, so this one goes with the bytes its size gives it.
                m_input->skip(bodyLength);
                qCDebug(lcCamera) << "Dropped message" << id << "whose size" << declared << "leaves out its fields";
                break;
            }
            const QByteArray body = m_input->read(bodyLength);
            // A body longer than the known fields is accepted. The surplus is logged and cut off,
            // so handlers see just the fields they know and the stream stays aligned.
            if (body.size() > fixedFields) {
                const QByteArray extra = body.mid(fixedFields);
                qCDebug(lcCamera, "Reading extra %i bytes of message", int(extra.size()));
                qCDebug(lcCamera) << "Read extra bytes from the message: " << extra.toHex();
            }
            handleSized(id, body.left(fixedFields));
            break;
        }
        case Framing::Variant:
            // Variant messages carry a size field whatever the protocol version.
            if (m_pendingSize < 0) {
                if (available < 4)
                    return;
                m_pendingSize = readSizeField();
            }
            // False means more bytes are needed and the pending id and size must be kept. True
            // means the message has been handled or dropped and the loop can move on.
            if (!readVariant())
                return;
            break;
        case Framing::Unknown:
            closeOnUnknownMessage();
            // Returns instead of breaking, because the reader has been reset and the stream closed
            // already.
            return;
        }
        resetReader();
    }
}

void DivraCameraClient::handleFrame()
{
    // The small fields come first on the wire and the packed pixels follow. Both reads together
    // must match the length the table gives for this id, or the next message would start at the
    // wrong byte.
    QByteArray fieldsBytes = m_input->read(kFrameFieldsLength);
    m_input->read(reinterpret_cast<char*>(m_frameBuffer.data()), kFrameDataLength);
    QDataStream s(fieldsBytes);
    FrameResponseFields fields;
    fields.read(s);
    // The pixels are unpacked before the signal goes out, so a directly connected slot finds the
    // new image in m_imageBuffer. The signal itself carries only the statistics, and the next
    // frame overwrites the buffer.
    m_frameStatistics = unpackFrame(m_frameBuffer.data(), m_imageBuffer.data());
    emit frameReceived(fields.cameraIndex, m_frameStatistics.minDn, m_frameStatistics.maxDn, m_frameStatistics.meanDn,
                       fields.malformedFrame != 0, fields.temperature);
    // Each received frame asks for a histogram, so the histograms are refreshed at the pace of the
    // frames.
    sendEmpty(MESSAGE_ID_HISTOGRAM_REQUEST);
}

void DivraCameraClient::handleFixed(quint32 id, const QByteArray& body)
{
    QDataStream s(body);
    switch (id) {
    case MESSAGE_ID_SERVER_VERSION_RESPONSE: {
        ServerVersionResponse m;
        m.read(s);
        m_fpgaVersion = formatVersionWords(m.versionWord1, m.versionWord2);
        m_serverVersion = m.serverVersion;
        emit serverVersionChanged();
        emit fpgaVersionChanged();
        break;
    }
    case MESSAGE_ID_CAMERA_SETTINGS_WRITE_RESPONSE: {
        Int32Response m;
        m.read(s);
        emit settingsResponse(m.value);
        break;
    }
    case MESSAGE_ID_SPI_WRITE_RESPONSE:
    case MESSAGE_ID_SPI_READ_RESPONSE: {
        SpiResponse m;
        m.read(s);
        const QString pattern = id == MESSAGE_ID_SPI_WRITE_RESPONSE ? QStringLiteral("Wrote SPI Reg[%1]: %2")
                                                                    : QStringLiteral("SPI Reg[%1]: %2");
        m_spiResponse = pattern.arg(m.reg).arg(m.value);
        emit spiResponseChanged();
        break;
    }
    case MESSAGE_ID_CAMERA_SERIAL_NUMBER_READ_RESPONSE: {
        CameraSerialNumberResponse m;
        m.read(s);
        // The cast lets one comparison catch both ends of the range: an index of -1 becomes
        // 4294967295 and is refused like one that is too high.
        if (quint32(m.cameraIndex) >= quint32(kCameraCount)) {
            qCDebug(lcCamera) << "Invalid camera id in MESSAGE_ID_CAMERA_SERIAL_NUMBER_READ_RESPONSE:" << m.cameraIndex;
            break;
        }
        m_cameraSerialNumbers[m.cameraIndex] = m.serialNumber;
        emit cameraSerialNumbersChanged();
        break;
    }
    case MESSAGE_ID_POWER_CAMERA_RESPONSE:
        // The arrival of the answer is itself the confirmation, and no field of it is read.
        // recordingStarted goes out before m_powered changes, so a slot that needs the new state
        // should listen to powerChanged.
        emit recordingStarted();
        m_powered = true;
        emit powerChanged(true);
        break;
    case MESSAGE_ID_STANDBY_CAMERA_RESPONSE:
        emit recordingStopped();
        m_powered = false;
        emit powerChanged(false);
        break;
    case MESSAGE_ID_DEVICE_INFO_RESPONSE:
        handleDeviceInfo(body);
        break;
    case MESSAGE_ID_SET_TIME_RESPONSE: {
        SetTimeResponse m;
        m.read(s);
        qCDebug(lcCamera) << "Device set time response: " << m.result;
        // Text that is not a valid ISO date gives an invalid QDateTime, which is stored and
        // announced like any other.
        m_deviceDateTime = QDateTime::fromString(m.dateTime, Qt::ISODate);
        emit deviceDateTimeChanged();
        // The activation information is requested only after the time has been answered, which
        // makes this the next link in the handshake.
        if (atLeast(m_protocolId, kCaptureVersion))
            sendEmpty(MESSAGE_ID_ACTIVATION_INFO_REQUEST);
        break;
    }
    case MESSAGE_ID_HISTOGRAM_RESPONSE:
        // The decoder gets a bare pointer without a length. It relies on dataAvailable() having
        // waited for the complete fixed body.
        m_histograms = decodeHistograms(reinterpret_cast<const uchar*>(body.constData()));
        emit cameraHistogramsChanged();
        break;
    case MESSAGE_ID_STATE_RESPONSE: {
        Int32Response m;
        m.read(s);
        // Only the value 2 counts as powered; any other state is reported as not powered.
        m_powered = m.value == 2;
        emit powerChanged(m_powered);
        break;
    }
    case MESSAGE_ID_COLOR_TEMPERATURE_WRITE_RESPONSE:
    case MESSAGE_ID_COLOR_TEMPERATURE_READ_RESPONSE: {
        Int32Response m;
        m.read(s);
        // Answers to a read are reported on any protocol. Answers to a write are reported only
        // from kColorTemperatureWriteVersion, and are otherwise read and ignored.
        if (id == MESSAGE_ID_COLOR_TEMPERATURE_READ_RESPONSE || atLeast(m_protocolId, kColorTemperatureWriteVersion))
            emit colorTemperatureResponse(m.value);
        break;
    }
    case MESSAGE_ID_CAMERA_SETTINGS_READ_RESPONSE: {
        CameraSettingsReadResponse m;
        m.read(s);
        emit settingsReadResponse(m.cameraIndex, m.exposureTime, m.gain, m.pgaGain, m.vramp1, m.vramp2, m.offset);
        break;
    }
    case MESSAGE_ID_CAMERA_TEMPERATURE_RESPONSE: {
        Int32Response m;
        m.read(s);
        // The camera sends thousandths, so 41500 is reported as 41.5.
        emit cameraTemperatureResponse(m.value / 1000.0);
        break;
    }
    case MESSAGE_ID_BATTERY_INFO_NOTIFICATION: {
        BatteryInfoNotification m;
        m.read(s);
        emit batteryNotification(m.batteryPresent != 0, m.powerConnected != 0, m.capacity, m.timeToEmpty);
        break;
    }
    case MESSAGE_ID_SSD_INFO_NOTIFICATION: {
        SsdInfoNotification m;
        m.read(s);
        emit ssdStateNotification(m.ssdPresent(), SsdStatus(m.ssdStatus()), m.freeBytes, m.totalBytes, m.progress());
        break;
    }
    case MESSAGE_ID_CALIBRATION_TIMESTAMP_RESPONSE: {
        CalibrationTimestampResponse m;
        m.read(s);
        m_calibrationTimestamp = m.timestamp;
        emit calibrationTimestampChanged();
        break;
    }
    case MESSAGE_ID_DEVICE_REBOOT_NOTIFICATION:
        emit rebootNotification();
        break;
    case MESSAGE_ID_DEVICE_POWEROFF_NOTIFICATION:
        emit poweroffNotification();
        break;
    default:
        // 8888 and 9999 from the camera are read and dropped.
        break;
    }
}

// The second step of the handshake, which learns the protocol and requests whatever that protocol
// offers. Older cameras complete the handshake here, newer ones in handleExtendedDeviceInfo().
void DivraCameraClient::handleDeviceInfo(const QByteArray& body)
{
    QDataStream s(body);
    DeviceInfoResponse m;
    m.read(s);
    // Set before anything else, because the checks below depend on it and so does the framing of
    // the answers they lead to.
    m_protocolId = m.protocolId;
    m_deviceSerialNumber = m.deviceSerialNumber;
    m_deviceDateTime = QDateTime::fromString(m.deviceDateTime, Qt::ISODate);
    m_hwVersion = m.hwVersion;

    if (m_protocolId >= kBatteryInfoVersion)
        send(Int32Request{MESSAGE_ID_CLIENT_OPTIONS_REQUEST, 29}.encode());
    if (m_protocolId >= kCalibrationTimestampVersion)
        sendEmpty(MESSAGE_ID_CALIBRATION_TIMESTAMP_REQUEST);
    calibrationVersionStep();
    if (m_protocolId < kExtendedDeviceInfoVersion) {
        // The device information is complete; from protocol 11 its extension completes it.
        m_handshakeDeadline.end();
        updateCameraTimeToLocal();
        // Protocols without the extended answer cannot state their image format, so it is taken to
        // be the legacy one.
        m_legacyImage = true;
        emit legacyImageChanged();
        emit protocolIdChanged();
        emit deviceSerialNumberChanged();
        emit deviceDateTimeChanged();
        emit hwVersionChanged();
    } else {
        // The serial number, date and hardware version are stored by now but not announced. Their
        // signals wait for the extended answer, which supplies them again. The deadline also keeps
        // running until then.
        sendEmpty(MESSAGE_ID_EXTENDED_DEVICE_INFO_REQUEST);
    }
    // The requests from here on do not wait for the extended answer. They go by the protocol id
    // just read.
    if (m_protocolId >= kProductCodeVersion)
        sendEmpty(MESSAGE_ID_PRODUCT_CODE_REQUEST);
    if (m_protocolId >= kDistroVersionRequestVersion)
        sendEmpty(MESSAGE_ID_DISTRO_VERSION_REQUEST);
    if (m_protocolId >= kRateControlVersion)
        sendEmpty(MESSAGE_ID_RATE_CONTROL_READ_REQUEST);
    if (m_protocolId >= kExposureSettingsVersion)
        sendEmpty(MESSAGE_ID_EXPOSURE_SETTINGS_READ_REQUEST);
    if (m_protocolId >= kBracketingModeVersion)
        sendEmpty(MESSAGE_ID_BRACKETING_MODE_READ_REQUEST);
    if (m_protocolId >= kCompressionCurveVersion)
        sendEmpty(MESSAGE_ID_COMPRESSION_CURVE_READ_REQUEST);
    if (m_protocolId >= kTimelapseVersion)
        sendEmpty(MESSAGE_ID_TIMELAPSE_SETTINGS_READ_REQUEST);
    // Only the delay timer starts here. The heartbeat timer follows when it runs out, which leaves
    // the camera time for the requests above.
    if (m_protocolId >= kHeartbeatVersion)
        m_heartbeatStartTimer.start();
}

void DivraCameraClient::handleExtendedDeviceInfo(const QByteArray& fields)
{
    QDataStream s(fields);
    ExtendedDeviceInfoResponse m;
    m.read(s);
    // Replaces the id from the plain device information, so later version checks and the framing
    // follow this one.
    m_protocolId = m.protocolId;
    m_legacyImage = m.legacyImage;
    m_aesId = m.aesId;
    m_encrypted = m.encrypted;
    m_bootloaderVersion = m.bootloaderVersion;
    m_deviceSerialNumber = m.deviceSerialNumber;
    m_deviceDateTime = QDateTime::fromString(m.deviceDateTime, Qt::ISODate);
    m_hwVersion = m.hwVersion;
    m_fpgaVersion = formatVersionWords(m.versionWord1, m.versionWord2);
    m_serverVersion = m.serverVersion;
    // The handshake is complete, so the wait ends before the next request is written. All values
    // are stored before the first signal, so a slot reading several properties does not see a mix
    // of old and new.
    m_handshakeDeadline.end();
    updateCameraTimeToLocal();
    emit protocolIdChanged();
    emit legacyImageChanged();
    emit aesIdChanged();
    emit encryptedChanged();
    emit bootloaderVersionChanged();
    emit serverVersionChanged();
    emit fpgaVersionChanged();
    emit deviceSerialNumberChanged();
    emit deviceDateTimeChanged();
    emit hwVersionChanged();
}

// The fields passed in have exactly the length from the table, since dataAvailable() has dropped
// shorter messages and cut longer ones.
void DivraCameraClient::handleSized(quint32 id, const QByteArray& fields)
{
    QDataStream s(fields);
    switch (id) {
    case MESSAGE_ID_CAPTURE_STATUS_RESPONSE: {
        CaptureStatusResponse m;
        m.read(s);
        // The time goes out with each status answer, while the state is announced by
        // setCapturing() only when it changes.
        emit capturingTimeChanged(m.capturingTime);
        setCapturing(CaptureState(m.captureState));
        break;
    }
    case MESSAGE_ID_ACTIVATION_INFO_RESPONSE: {
        ActivationInfoResponse m;
        m.read(s);
        emit activationInfoResponse(m.deviceSerial, m.activationDate, m.firmwareVersion, m.calibrationTimestamp,
                                    m.magicNumber);
        break;
    }
    case MESSAGE_ID_HEARTBEAT_RESPONSE:
        // One answer clears the whole count. The number it may carry is not compared with the one
        // sent, so a late answer counts as well.
        m_unansweredHeartbeats = 0;
        break;
    case MESSAGE_ID_EXTENDED_DEVICE_INFO_RESPONSE:
        handleExtendedDeviceInfo(fields);
        break;
    case MESSAGE_ID_PRODUCT_CODE_RESPONSE: {
        Text64Response m;
        m.read(s);
        if (atLeast(m_protocolId, kProductCodeVersion))
            m_productCode = m.text;
        emit productCodeChanged();
        break;
    }
    case MESSAGE_ID_DISTRO_VERSION_RESPONSE: {
        Text64Response m;
        m.read(s);
        if (atLeast(m_protocolId, kDistroVersionAnswerVersion))
            m_distroVersion = m.text;
        emit distroVersionChanged();
        break;
    }
    case MESSAGE_ID_CALIBRATION_UPDATED_NOTIFICATION:
        // A new calibration makes the stored timestamp and version range out of date, so both are
        // looked up again in the same way as in the handshake.
        emit calibrationUpdated();
        if (m_protocolId >= kCalibrationTimestampVersion)
            sendEmpty(MESSAGE_ID_CALIBRATION_TIMESTAMP_REQUEST);
        calibrationVersionStep();
        break;
    case MESSAGE_ID_RATE_CONTROL_RESPONSE: {
        RateControlResponse m;
        m.read(s);
        emit rateControlStatusResponse(m.topLeft, m.topRight, m.middle, m.bottomLeft, m.bottomRight);
        break;
    }
    case MESSAGE_ID_CLIENTS_CONNECTED_NOTIFICATION: {
        Int32Response m;
        m.read(s);
        emit clientsConnnectedNotification(m.value);
        break;
    }
    case MESSAGE_ID_BRACKETING_MODE_RESPONSE: {
        Int32Response m;
        m.read(s);
        emit bracketingModeChanged(m.value);
        break;
    }
    case MESSAGE_ID_DEVICE_LOGS_RESPONSE: {
        DeviceLogsResponse m;
        m.read(s);
        emit deviceLogsResponse(m.statusCode, m.filename);
        break;
    }
    case MESSAGE_ID_CALIBRATION_SUPPORTED_VERSION_RESPONSE: {
        CalibrationSupportedVersionResponse m;
        m.read(s);
        m_calibrationMinSupportedVersion = m.lowest;
        m_calibrationMaxSupportedVersion = m.highest;
        emit calibrationMaxSupportedVersionChanged();
        emit calibrationMinSupportedVersionChanged();
        break;
    }
    case MESSAGE_ID_COMPRESSION_CURVE_RESPONSE: {
        CompressionCurveResponse m;
        m.read(s);
        // Only the low eight bits are kept, matching the single byte that setCompressionCurve()
        // takes.
        m_compressionCurve = quint8(m.aggression & 0xFF);
        emit compressionCurveChanged();
        break;
    }
    case MESSAGE_ID_TIMELAPSE_SETTINGS_RESPONSE: {
        TimelapseSettingsResponse m;
        m.read(s);
        m_timelapseFrameCount = m.frameCount;
        // Reverses the split made in startTimeLapseCapture(): 10 frames and a remainder of 20 give
        // back the interval of 30.
        m_timelapseInterval = m.frameCount + m.intervalMinusFrames;
        m_timelapseCaptureTime = m.captureTime;
        m_timelapseElapsedTime = m.elapsedTime;
        emit timelapseSettingChanged(m_timelapseFrameCount, m_timelapseInterval, m_timelapseCaptureTime,
                                     m_timelapseElapsedTime);
        break;
    }
    default:
        break;
    }
}

quint32 DivraCameraClient::readSizeField()
{
    uchar sizeBytes[4];
    // The caller must have seen at least four bytes available, since the result of the read is not
    // checked.
    m_input->read(reinterpret_cast<char*>(sizeBytes), 4);
    return qFromBigEndian<quint32>(sizeBytes);
}

// A variant answer's list is read from the answer's own bytes, never from data still to come:
// a list that does not end inside them can only be finished by bytes that have already arrived
// behind it (a size field that is too small), and is otherwise dropped with the answer's bytes.
// A list that ends early is taken from the stream as it stands, so that an answer whose size
// field is too large is dropped alone and the next message starts where the list ended. So does
// a list that the bytes present already rule out before its size is reached: no byte still to
// come can mend it, and the size field that reaches past them (up to 4 GiB) is all that would
// hold back the messages behind it.
bool DivraCameraClient::readVariant()
{
    const qint64 available = m_input->bytesAvailable();
    // The size field counts the 8 header bytes, so a size of 108 announces a body of 100. A size
    // below 8 gives an empty body.
    const qint64 bodyLength = std::max<qint64>(0, m_pendingSize - kHeaderLength);
    qint32 payloadVersion = 0;
    QVariantList list;
    qint64 consumed = 0;
    // peek() leaves the bytes in the device, so a list that is still incomplete can be read again
    // from its beginning when more has arrived.
    VariantRead read = readVariantPayload(m_input->peek(std::min(available, bodyLength)), bodyLength, &payloadVersion,
                                          &list, &consumed);
    const quint32 id = m_pendingId;
    const quint32 size = quint32(m_pendingSize);
    // The list is already known to be broken although its announced bytes are not all here. Only
    // the part that was read is skipped, and reading goes on behind it.
    if (read == VariantRead::Malformed && available < bodyLength) {
        m_input->skip(consumed);
        qCDebug(lcCamera) << "Dropped an unreadable variant message" << id << "after" << consumed << "of its"
                          << bodyLength << "bytes";
        return true;
    }
    if (read != VariantRead::Complete) {
        if (available < bodyLength)
            return false; // the answer's bytes are not all here yet
        // A second try with everything that has arrived, for a size field that is too small. If
        // the size announces 20 bytes, the list needs 24 and 30 are there, the first try falls
        // short and this one ends after 24.
        if (available > bodyLength)
            read = readVariantPayload(m_input->peek(available), available, &payloadVersion, &list, &consumed);
    }
    if (read != VariantRead::Complete) {
        // Here at least bodyLength bytes are present, so the skip covers the whole announced body
        // and the next message starts right behind it.
        m_input->skip(bodyLength);
        qCDebug(lcCamera) << "Dropped an unreadable variant message" << id;
        return true;
    }
    // Skips what the list really used and not what the size announced, which keeps the stream
    // aligned even if the check below drops the answer.
    m_input->skip(consumed);
    if (variantMessageLength(id, size, payloadVersion, list) != qint64(size)) {
        qCDebug(lcCamera) << "Dropped variant message" << id << "whose size field disagrees with its list";
        return true;
    }
    handleVariant(id, list);
    return true;
}

// Lists of an unexpected shape are ignored without an error signal, so a request can go without a
// visible answer even though the camera replied.
void DivraCameraClient::handleVariant(quint32 id, const QVariantList& list)
{
    switch (id) {
    case MESSAGE_ID_TEMPERATURE_DATA_RESPONSE: {
        const QMap<QString, TemperatureData0> map = temperatureMapFromPayload(list);
        if (!map.isEmpty())
            emit temperatureDataResponse(map);
        break;
    }
    case MESSAGE_ID_EXPOSURE_SETTINGS_RESPONSE: {
        if (list.size() != 5)
            return;
        static const char* const failures[5] = {
            "ExposureControlResponse: Couldn't decode exposure from message.",
            "ExposureControlResponse: Couldn't decode exposure shift from message.",
            "ExposureControlResponse: Couldn't decode autoexposure from message.",
            "ExposureControlRequest: Couldn't decode autoexposure camera 1 from message.",
            "ExposureControlRequest: Couldn't decode autoexposure camera 2 from message."};
        // All five values are converted before the signal is sent, so one unreadable entry drops
        // the whole answer and no half-filled settings are reported. The order is that of the
        // arguments of setExposureSettings().
        int values[5] = {};
        for (int i = 0; i < 5; ++i) {
            bool ok = false;
            values[i] = list.at(i).toInt(&ok);
            if (!ok) {
                qCDebug(lcCamera) << failures[i];
                return;
            }
        }
        emit exposureControlResponse(values[0], values[1], values[2], values[3], values[4]);
        break;
    }
    case MESSAGE_ID_WLAN_PASSPHRASE_WRITE_RESPONSE:
        if (list.size() == 1)
            emit setWlanPassphraseResponse(list.at(0).toBool());
        break;
    case MESSAGE_ID_WLAN_PASSPHRASE_NOTIFICATION:
        if (list.size() == 1)
            emit wlanPassphraseNotification(list.at(0).toBool());
        break;
    case MESSAGE_ID_STATISTICS_RESPONSE:
        // The type is checked as well as the count, because toByteArray() would also convert other
        // types, such as a string, and store them as statistics.
        if (list.size() == 1 && list.at(0).userType() == QMetaType::QByteArray) {
            m_statistics = list.at(0).toByteArray();
            emit statisticsChanged();
        }
        break;
    default:
        break;
    }
}
