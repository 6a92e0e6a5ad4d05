#include "MaintenanceClient.h"

#include "CameraLogging.h"
#include "FirmwareImageHeader.h"
#include "Runtime.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QSettings>
#include <QUrl>
#include <QtEndian>
#include <algorithm>

namespace {

// The camera's fixed address and port are settings so that a test or a lab can point them elsewhere.
const char kAddressKey[] = "camera/maintenanceAddress";
const char kPortKey[] = "camera/maintenancePort";
const char kConnectDeadlineKey[] = "camera/maintenanceConnectDeadline";
const char kAnswerDeadlineKey[] = "camera/maintenanceAnswerDeadline";
const char kFlashDeadlineKey[] = "camera/maintenanceFlashDeadline";
const char kDefaultAddress[] = "192.168.0.1";
constexpr int kDefaultPort = 3333;
constexpr int kDefaultConnectDeadlineMs = 30000;
// An answer may take as long as the connection may; a camera that has said nothing for that long will not.
constexpr int kDefaultAnswerDeadlineMs = kDefaultConnectDeadlineMs;
// Installing an image takes far longer than any answer, and the camera reports its progress only now and
// then; giving up on a camera that still installs would send the operator away from a working update.
constexpr int kDefaultFlashDeadlineMs = 120000;
constexpr int kVersionTextLength = 16;
constexpr int kResponseIgnoredLength = 32;

QString textUpToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero >= 0 ? bytes.left(zero) : bytes);
}

// The last component of a path written with either separator; empty for "", "." and "..", which
// name no file of the store.
QString lastPathComponent(const QString& path)
{
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

} // namespace

MaintenanceClient::MaintenanceClient(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<MaintenanceClient::updateState>("MaintenanceClient::updateState");
    QObject::connect(&m_socket, &QTcpSocket::connected, this, &MaintenanceClient::connected);
    QObject::connect(&m_socket, &QTcpSocket::readyRead, this, &MaintenanceClient::dataAvailable);
    QObject::connect(&m_socket, &QTcpSocket::bytesWritten, this, &MaintenanceClient::uploadDataSent);
    QObject::connect(&m_socket, &QTcpSocket::disconnected, this, &MaintenanceClient::disconnected);
    // A connection that cannot be made fails the cycle at once rather than at its deadline.
    QObject::connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_connectTimer.isActive() && m_socket.state() != QAbstractSocket::ConnectedState) {
            m_connectTimer.stop();
            failCycle("maintenance connection failed");
        }
    });
    const QSettings settings;
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(settings.value(QLatin1String(kConnectDeadlineKey), kDefaultConnectDeadlineMs).toInt());
    QObject::connect(&m_connectTimer, &QTimer::timeout, this, &MaintenanceClient::connectDeadlinePassed);
    m_answerDeadline = settings.value(QLatin1String(kAnswerDeadlineKey), kDefaultAnswerDeadlineMs).toInt();
    m_flashDeadline = settings.value(QLatin1String(kFlashDeadlineKey), kDefaultFlashDeadlineMs).toInt();
    m_answerTimer.setSingleShot(true);
    QObject::connect(&m_answerTimer, &QTimer::timeout, this, &MaintenanceClient::answerDeadlinePassed);
}

MaintenanceClient::~MaintenanceClient()
{
    // No slot of a half-destroyed client may run from the socket's last signals, the close below among them.
    m_socket.disconnect(this);
    disconnectServer();
    m_socket.abort();
}

QString MaintenanceClient::cameraAddress() const
{
    return QSettings().value(QLatin1String(kAddressKey), QString::fromLatin1(kDefaultAddress)).toString();
}

quint16 MaintenanceClient::maintenancePort() const
{
    return quint16(QSettings().value(QLatin1String(kPortKey), kDefaultPort).toUInt());
}

qint64 MaintenanceClient::bodyLength(quint32 id)
{
    switch (id) {
    case MESSAGE_ID_DEVICE_REBOOT_NOTIFICATION:
        return 0;
    case MESSAGE_ID_DEVICE_VERSION_RESPONSE:
        return kVersionTextLength;
    case MESSAGE_ID_DEVICE_FIRMWARE_UPDATE_RESPONSE:
    case MESSAGE_ID_DEVICE_CALIBRATION_UPDATE_RESPONSE:
        return 4 + kResponseIgnoredLength;
    case MESSAGE_ID_DEVICE_FLASH_PROGRESS_NOTIFICATION:
        return 8;
    default:
        return -1;
    }
}

void MaintenanceClient::setUpdateState(updateState state)
{
    m_updateState = state;
    emit updateStatusChanged(state);
}

bool MaintenanceClient::isBusy() const
{
    // From the request on, not only once the camera has answered it: a second request meanwhile would
    // take the first one's file, and the camera would read its header as upload data.
    return m_uploadMode != NoUpload;
}

void MaintenanceClient::setUploadFile(const QString& path)
{
    m_uploadFile = std::make_unique<QFile>(path);
}

void MaintenanceClient::deleteUploadFile()
{
    m_uploadFile.reset();
}

void MaintenanceClient::resetCounters()
{
    m_uploadSize = 0;
    m_bytesSent = 0;
    m_chunkSize = 0;
    m_chunkWritten = 0;
    m_flashProgress = 0;
}

void MaintenanceClient::startCycle(uploadMode mode, const QString& path)
{
    // A cycle that failed stays in Error until the next one starts here.
    if (m_updateState == Error)
        setUpdateState(NoUpdate);
    m_uploadMode = mode;
    setUploadFile(path);
}

bool MaintenanceClient::firmwareUpgrade(QString filename)
{
    if (isBusy())
        return false;
    const QUrl url(filename);
    startCycle(Firmware, url.isLocalFile() ? url.toLocalFile() : filename);
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        sendFirmwareHeader();
    else
        connectToHost(cameraAddress());
    return true;
}

bool MaintenanceClient::calibrationUpdate(QString filename, QString id, uint version, uint timestamp)
{
    if (isBusy())
        return false;
    // Only a file of the store itself: the name's last component, never a way out of it.
    const QString name = lastPathComponent(filename);
    if (name.isEmpty()) {
        qCDebug(lcCamera) << "Calibration file name names no file of the store";
        return false;
    }
    QString directory = Runtime::calibrationDirectory();
    if (QDir::isRelativePath(directory))
        directory = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(directory);
    startCycle(Calibration, QDir(directory).filePath(name));
    m_calibrationRequest = CalibrationUpdateRequest();
    m_calibrationRequest.version = version;
    m_calibrationRequest.timestamp = timestamp;
    m_calibrationRequest.id = id.toLocal8Bit().left(kCalibrationIdLength - 1);
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        sendCalibrationRequest();
    else
        connectToHost(cameraAddress());
    return true;
}

void MaintenanceClient::cancelUpdate()
{
    // A cycle is under way from its request until its last byte is written: while it connects, waits for
    // the camera's answers or uploads. From then on the camera installs what it has, which no close of
    // the channel undoes; its own reports, or their deadline, end that.
    if (m_uploadMode == NoUpload)
        return;
    qCDebug(lcCamera) << "Maintenance cycle cancelled";
    deleteUploadFile();
    m_uploadMode = NoUpload;
    resetCounters();
    m_pendingId = 0;
    closeChannel();
    emit uploadProgressChanged();
    emit flashProgressChanged();
    setUpdateState(NoUpdate);
}

bool MaintenanceClient::connectToHost(QString host)
{
    const QAbstractSocket::SocketState state = m_socket.state();
    if (state == QAbstractSocket::ConnectedState)
        return true;
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
        return true;
    m_pendingId = 0;
    m_socket.connectToHost(host, maintenancePort(), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    m_connectTimer.start();
    return true;
}

void MaintenanceClient::connectDeadlinePassed()
{
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        return;
    failCycle("maintenance connection not made in time");
}

void MaintenanceClient::awaitCamera(Wait what)
{
    m_waitingFor = what;
    if (what == Wait::Nothing) {
        m_answerTimer.stop();
        return;
    }
    const int deadline = what == Wait::FlashReport    ? m_flashDeadline
                         : what == Wait::RebootNotice ? m_rebootDeadline
                                                      : m_answerDeadline;
    m_answerTimer.start(deadline);
}

void MaintenanceClient::answerDeadlinePassed()
{
    switch (m_waitingFor) {
    case Wait::Version:
        failCycle("the camera did not answer the version request in time");
        break;
    case Wait::UpdateAnswer:
        failCycle("the camera did not answer the update request in time");
        break;
    case Wait::Upload:
        failCycle("the camera stopped taking the upload");
        break;
    case Wait::FlashReport:
        failCycle("the camera stopped reporting its installation");
        break;
    case Wait::RebootNotice:
        failCycle("the camera did not restart after its installation");
        break;
    case Wait::Nothing:
        break;
    }
}

void MaintenanceClient::closeChannel()
{
    m_connectTimer.stop();
    awaitCamera(Wait::Nothing);
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        return;
    qCDebug(lcCamera) << "disconnecting server";
    // An abort, not an orderly close: that one would wait for a camera that no longer reads to take what
    // is still to be written, and one made while connecting would come only once the connection is made.
    m_closingChannel = true;
    m_socket.abort();
    m_closingChannel = false;
}

void MaintenanceClient::disconnectServer()
{
    const QAbstractSocket::SocketState state = m_socket.state();
    if (state != QAbstractSocket::HostLookupState && state != QAbstractSocket::ConnectingState &&
        state != QAbstractSocket::ConnectedState)
        return;
    m_bytesSent = 0;
    m_chunkWritten = 0;
    emit uploadProgressChanged();
    qCDebug(lcCamera) << "disconnecting server";
    m_socket.disconnectFromHost();
}

void MaintenanceClient::connected()
{
    m_connectTimer.stop();
    QByteArray request;
    QDataStream s(&request, QIODevice::WriteOnly);
    s << qint32(MESSAGE_ID_DEVICE_VERSION_REQUEST);
    m_socket.write(request);
    m_socket.flush();
    // A port that takes the connection need not be a camera that answers on it.
    awaitCamera(Wait::Version);
    emit connectionStatusChanged();
}

void MaintenanceClient::failCycle(const char* reason)
{
    qCDebug(lcCamera) << "Maintenance cycle failed:" << reason;
    deleteUploadFile();
    m_uploadMode = NoUpload;
    resetCounters();
    m_pendingId = 0;
    emit uploadProgressChanged();
    emit flashProgressChanged();
    // The cycle has failed, whatever the camera may still say or take; one report of it, Error.
    closeChannel();
    setUpdateState(Error);
}

void MaintenanceClient::sendFirmwareHeader()
{
    qCDebug(lcCamera) << "forming firmware upgrade request";
    // A cycle that cannot send its request would hold the client busy for good.
    if (!m_uploadFile || !m_uploadFile->open(QIODevice::ReadOnly)) {
        failCycle("the firmware image cannot be read");
        return;
    }
    FirmwareImageHeader header;
    const QString problem = FirmwareImageHeader::read(*m_uploadFile, header);
    if (!problem.isEmpty()) {
        failCycle(qPrintable(problem));
        return;
    }
    m_uploadSize = header.payloadSize;
    // The header goes out field by field as it stands in the file: the same bytes in the same order.
    QByteArray request;
    QDataStream s(&request, QIODevice::WriteOnly);
    s << qint32(MESSAGE_ID_DEVICE_FIRMWARE_UPDATE_REQUEST);
    request.append(header.bytes);
    m_socket.write(request);
    m_socket.flush();
    awaitCamera(Wait::UpdateAnswer);
}

void MaintenanceClient::sendCalibrationRequest()
{
    if (!m_uploadFile || !m_uploadFile->open(QIODevice::ReadOnly)) {
        failCycle("the calibration package cannot be read");
        return;
    }
    m_calibrationRequest.fileSize = m_uploadFile->size();
    m_uploadSize = m_calibrationRequest.fileSize;
    QByteArray request;
    QDataStream s(&request, QIODevice::WriteOnly);
    s << qint32(MESSAGE_ID_DEVICE_CALIBRATION_UPDATE_REQUEST) << m_calibrationRequest.version
      << m_calibrationRequest.timestamp << quint32(0);
    QByteArray id = m_calibrationRequest.id;
    id.append(QByteArray(kCalibrationIdLength - id.size(), '\0'));
    s.writeRawData(id.constData(), id.size());
    s << qint64(m_calibrationRequest.fileSize);
    m_socket.write(request);
    m_socket.flush();
    awaitCamera(Wait::UpdateAnswer);
}

void MaintenanceClient::setStreamInput(QIODevice* input)
{
    m_input = input ? input : &m_socket;
    m_pendingId = 0;
}

void MaintenanceClient::dataAvailable()
{
    while (m_input->bytesAvailable() > 0) {
        if (m_pendingId == 0) {
            if (m_input->bytesAvailable() < 4)
                return;
            uchar idBytes[4];
            m_input->read(reinterpret_cast<char*>(idBytes), 4);
            m_pendingId = qFromBigEndian<quint32>(idBytes);
        }
        const qint64 length = bodyLength(m_pendingId);
        if (length < 0) {
            qCDebug(lcCamera) << "Unknown maintenance message" << m_pendingId << "- closing the connection";
            m_pendingId = 0;
            disconnectServer();
            return;
        }
        if (m_input->bytesAvailable() < length)
            return;
        const quint32 id = m_pendingId;
        m_pendingId = 0;
        const QByteArray body = m_input->read(length);
        QDataStream s(body);
        switch (id) {
        case MESSAGE_ID_DEVICE_REBOOT_NOTIFICATION:
            qCDebug(lcCamera) << "MESSAGE_ID_DEVICE_REBOOT_NOTIFICATION";
            awaitCamera(Wait::Nothing);
            emit deviceRebooting();
            resetCounters();
            deleteUploadFile();
            m_uploadMode = NoUpload;
            emit uploadProgressChanged();
            emit flashProgressChanged();
            setUpdateState(NoUpdate);
            // The cycle is over and the camera goes: our end closes with it.
            disconnectServer();
            break;
        case MESSAGE_ID_DEVICE_VERSION_RESPONSE:
            qCDebug(lcCamera) << "MESSAGE_ID_DEVICE_VERSION_RESPONSE";
            m_version = textUpToZero(body);
            // Only the answer to the request of this connection starts the cycle's own request: another
            // one would send it twice, the second time from the middle of the file.
            if (m_waitingFor != Wait::Version) {
                qCDebug(lcCamera) << "Dropping a version answer the cycle does not wait for";
                break;
            }
            awaitCamera(Wait::Nothing);
            if (m_socket.state() == QAbstractSocket::ConnectedState && m_updateState == NoUpdate && m_uploadFile) {
                if (m_uploadMode == Firmware)
                    sendFirmwareHeader();
                else if (m_uploadMode == Calibration)
                    sendCalibrationRequest();
            }
            break;
        case MESSAGE_ID_DEVICE_FIRMWARE_UPDATE_RESPONSE: {
            qCDebug(lcCamera) << "MESSAGE_ID_DEVICE_FIRMWARE_UPDATE_RESPONSE";
            // A second answer would start the upload again while the camera installs the first one.
            if (m_waitingFor != Wait::UpdateAnswer) {
                qCDebug(lcCamera) << "Dropping an update answer the cycle does not wait for";
                break;
            }
            quint32 result = 0;
            s >> result;
            if (result == 1)
                uploadFile();
            else
                failCycle("the camera refused the firmware image");
            break;
        }
        case MESSAGE_ID_DEVICE_CALIBRATION_UPDATE_RESPONSE: {
            qCDebug(lcCamera) << "MESSAGE_ID_DEVICE_CALIBRATION_UPDATE_RESPONSE";
            if (m_waitingFor != Wait::UpdateAnswer) {
                qCDebug(lcCamera) << "Dropping an update answer the cycle does not wait for";
                break;
            }
            quint32 result = 0;
            s >> result;
            if (result == 1)
                uploadFile();
            else
                failCycle("the camera refused the calibration package");
            break;
        }
        case MESSAGE_ID_DEVICE_FLASH_PROGRESS_NOTIFICATION: {
            qint32 progress = 0;
            qint32 status = 0;
            s >> progress >> status;
            // Every report of the camera while it installs shows it is still at it.
            if (m_waitingFor == Wait::FlashReport)
                awaitCamera(Wait::FlashReport);
            if (status == 0) {
                m_flashProgress = progress;
                emit flashProgressChanged();
            } else if (status == 1) {
                // The camera's reboot notice, or its close of the connection, ends the cycle from here.
                awaitCamera(Wait::RebootNotice);
                setUpdateState(Booting);
                qCDebug(lcCamera) << "rebooting device " << int(m_updateState);
            } else if (status == 3) {
                qCDebug(lcCamera) << "calibration file updated";
                endUpdateCycle();
            }
            break;
        }
        default:
            break;
        }
    }
}

int MaintenanceClient::uploadProgress()
{
    const int progress = m_uploadSize <= 0 ? 0 : int(m_bytesSent * 100 / m_uploadSize);
    qCDebug(lcCamera) << "UploadProgress " << progress;
    return progress;
}

void MaintenanceClient::uploadFile()
{
    setUpdateState(Uploading);
    sendNextChunk();
}

void MaintenanceClient::sendNextChunk()
{
    if (!m_uploadFile || !m_uploadFile->isOpen()) {
        qCDebug(lcCamera) << "Cannot continue, something wrong with the file";
        // An upload with nothing to send would wait for good.
        failCycle("no file to upload");
        return;
    }
    // Never past the size the camera was told: the bytes sent must meet it exactly.
    const qint64 left = m_uploadSize - m_bytesSent;
    const QByteArray chunk = m_uploadFile->read(std::min<qint64>(kChunkSize, std::max<qint64>(0, left)));
    m_chunkWritten = 0;
    m_chunkSize = chunk.size();
    if (chunk.isEmpty()) {
        failCycle("the file ended before its size");
        return;
    }
    m_socket.write(chunk);
    awaitCamera(Wait::Upload);
}

void MaintenanceClient::uploadDataSent(qlonglong bytes)
{
    if (m_updateState != Uploading)
        return;
    m_bytesSent += bytes;
    m_chunkWritten += int(bytes);
    if (m_waitingFor == Wait::Upload)
        awaitCamera(Wait::Upload);
    emit uploadProgressChanged();
    if (m_chunkWritten < m_chunkSize)
        return;
    if (m_bytesSent != m_uploadSize) {
        sendNextChunk();
        return;
    }
    qCDebug(lcCamera) << "uploadDataSent" << m_bytesSent << " - all sent!";
    awaitCamera(Wait::FlashReport);
    setUpdateState(Flashing);
    m_uploadMode = NoUpload;
    emit fileSendComplete();
    deleteUploadFile();
}

void MaintenanceClient::endUpdateCycle()
{
    awaitCamera(Wait::Nothing);
    setUpdateState(NoUpdate);
    m_uploadMode = NoUpload;
    disconnectServer();
    resetCounters();
    deleteUploadFile();
    emit uploadProgressChanged();
    emit flashProgressChanged();
    setUpdateState(NoUpdate);
}

void MaintenanceClient::disconnected()
{
    // A close of our own has said what it means already.
    if (m_closingChannel)
        return;
    m_pendingId = 0;
    // Gone before it reported the end of its installation: what it was sent is not installed.
    if (m_updateState == Uploading) {
        failCycle("the connection closed during the upload");
        return;
    }
    if (m_updateState == Flashing) {
        failCycle("the connection closed while the camera installed");
        return;
    }
    m_connectTimer.stop();
    awaitCamera(Wait::Nothing);
    m_pendingId = 0;
    resetCounters();
    deleteUploadFile();
    m_uploadMode = NoUpload;
    emit uploadProgressChanged();
    emit flashProgressChanged();
    // A failed cycle keeps its Error when the connection it closed goes.
    setUpdateState(m_updateState == Error ? Error : NoUpdate);
}
