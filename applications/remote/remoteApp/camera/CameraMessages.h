#pragma once

#include "CameraProtocol.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <array>

class QIODevice;

// The records of the camera control protocol: one per message, fields in wire order.
// Requests encode themselves (identifier, size where the form has one, fields); answers read
// their fields from a stream over a body that has fully arrived.

// One measuring point of the camera's temperature report (2036).
struct TemperatureData0
{
    QString label;
    int code = 0;
    double temperature = 0.0;
    double value2 = 0.0;
    double value3 = 0.0;

    bool operator==(const TemperatureData0& other) const
    {
        return label == other.label && code == other.code && temperature == other.temperature &&
               value2 == other.value2 && value3 == other.value3;
    }
};
Q_DECLARE_METATYPE(TemperatureData0)

// Four components of 128 bins for one sensor camera (2013).
using CameraHistogram = std::array<QVariantList, CameraProtocol::kHistogramComponents>;

struct FrameStatistics
{
    int minDn = 0;
    int maxDn = 0;
    int meanDn = 0;
};

namespace CameraMessages {

// --- encoding helpers (client side) ---
QByteArray encodeBare(quint32 id, const QByteArray& fields);
QByteArray encodeSized(quint32 id, const QByteArray& fields);
QByteArray encodeVariant(quint32 id, const QVariantList& payload);
// Writes the whole message in one write and flushes; false when the device took less.
bool writeMessage(QIODevice* device, const QByteArray& message);

// --- decoding helpers ---
QString readText(QDataStream& stream, int width);
QByteArray textField(const QString& text, int width);
QString formatVersionWords(qint32 first, qint32 second);

// Outcome of reading a variant payload from the bytes that follow a variant message's size field.
enum class VariantRead
{
    Complete,   // payload version and list read; `consumed` bytes belong to them
    Incomplete, // the data ended inside the list
    Malformed   // a count beyond its bound, a nesting too deep or a type the camera never sends
};

// Reads payload version and list from `data`, which starts after the size field; the list
// delimits itself, so it may end before the data does. Nothing is read past the data; a count
// that `boundLength` (the bytes the message may span from the start of `data`) cannot hold is
// malformed, and no list reserves more elements than the bytes of `data` can hold. Only plain
// value types and nested lists are taken. `consumed` gives the bytes of version and list when
// complete, and when malformed the bytes before the first that cannot belong to the list.
VariantRead readVariantPayload(const QByteArray& data, qint64 boundLength, qint32* payloadVersion, QVariantList* list,
                               qint64* consumed);
// Length of the message as the client would serialise it (identifier, size, version, list).
qint64 variantMessageLength(quint32 id, quint32 size, qint32 payloadVersion, const QVariantList& list);

// Unpacks the frame data of 2004 into a 2048 x 2048 image of 16-bit values (samples shifted
// left by 6) and returns the 10-bit minimum, maximum and mean.
FrameStatistics unpackFrame(const uchar* data, quint16* image);
// Unpacks the little-endian histogram block of 2013.
QList<CameraHistogram> decodeHistograms(const uchar* data);

// Map of 2036 from its payload, and the reverse conversion.
QMap<QString, TemperatureData0> temperatureMapFromPayload(const QVariantList& payload);
QVariantList temperatureMapToPayload(const QMap<QString, TemperatureData0>& map);

} // namespace CameraMessages

// --- requests ---

// A request without fields; its form (bare, sized, variant with empty payload) follows from the id.
struct EmptyRequest
{
    quint32 id = 0;
    QByteArray encode() const;
};

struct CameraSettingsWriteRequest
{
    static constexpr quint32 id = CameraProtocol::MESSAGE_ID_CAMERA_SETTINGS_WRITE_REQUEST;
    qint32 cameraIndex = 0, exposureTime = 0, gain = 0, pgaGain = 0, vramp1 = 0, vramp2 = 0, offset = 0;
    QByteArray encode() const;
};

struct FrameRequest
{
    static constexpr quint32 id = CameraProtocol::MESSAGE_ID_FRAME_REQUEST;
    qint32 cameraIndex = 0, exposureTime = 0;
    QByteArray encode() const;
};

struct SpiWriteRequest
{
    static constexpr quint32 id = CameraProtocol::MESSAGE_ID_SPI_WRITE_REQUEST;
    qint32 cameraIndex = 0, reg = 0;
    quint32 value = 0;
    QByteArray encode() const;
};

struct SpiReadRequest
{
    static constexpr quint32 id = CameraProtocol::MESSAGE_ID_SPI_READ_REQUEST;
    qint32 cameraIndex = 0, reg = 0;
    QByteArray encode() const;
};

// One int32 field: 1007, 1015, 1017, 1019, 1024, 9999 (bare) and 1030, 1044 (sized).
struct Int32Request
{
    quint32 id = 0;
    qint32 value = 0;
    QByteArray encode() const;
};

struct SetTimeRequest
{
    static constexpr quint32 id = CameraProtocol::MESSAGE_ID_SET_TIME_REQUEST;
    QString dateTime;
    QByteArray encode() const;
};

struct SetQualityRequest
{
    static constexpr quint32 id = CameraProtocol::MESSAGE_ID_SET_QUALITY_REQUEST;
    qint32 pair1 = 0, pair2 = 0, pair3 = 0, pair4 = 0;
    QByteArray encode() const;
};

struct RateControlWriteRequest
{
    static constexpr quint32 id = CameraProtocol::MESSAGE_ID_RATE_CONTROL_WRITE_REQUEST;
    quint8 topLeft = 126, topRight = 126, middle = 126, bottomLeft = 126, bottomRight = 126;
    quint8 reserved8 = 0;
    quint16 reserved16 = 0;
    QByteArray encode() const;
};

struct CompressionCurveWriteRequest
{
    static constexpr quint32 id = CameraProtocol::MESSAGE_ID_COMPRESSION_CURVE_WRITE_REQUEST;
    quint32 aggression = 0;
    QByteArray encode() const;
};

struct TimelapseStartRequest
{
    static constexpr quint32 id = CameraProtocol::MESSAGE_ID_TIMELAPSE_START_REQUEST;
    quint32 framesInInterval = 0, intervalMinusFrames = 0, captureTime = 0;
    QByteArray encode() const;
};

struct ExposureSettingsWriteRequest
{
    static constexpr quint32 id = CameraProtocol::MESSAGE_ID_EXPOSURE_SETTINGS_WRITE_REQUEST;
    int exposure = 0, exposureShift = 0, autoexposure = 0, autoexposureCamera1 = 0, autoexposureCamera2 = 0;
    QByteArray encode() const;
};

// Carries two secrets: never logged, never kept beyond the call that sends it.
struct WlanPassphraseWriteRequest
{
    static constexpr quint32 id = CameraProtocol::MESSAGE_ID_WLAN_PASSPHRASE_WRITE_REQUEST;
    QString passphrase, oldPassphrase;
    bool enable = false;
    QByteArray encode() const;
};

// --- answers and notifications (fields after identifier and size) ---

struct ServerVersionResponse
{
    qint32 versionWord1 = 0, versionWord2 = 0;
    QString serverVersion;
    void read(QDataStream& s);
};

struct DeviceInfoResponse
{
    qint32 protocolId = 0;
    QString deviceSerialNumber, deviceDateTime, hwVersion;
    void read(QDataStream& s);
};

struct ExtendedDeviceInfoResponse
{
    qint32 protocolId = 0;
    bool legacyImage = false;
    qint32 aesId = 0;
    bool encrypted = false;
    qint32 versionWord1 = 0, versionWord2 = 0;
    QString serverVersion, bootloaderVersion, deviceSerialNumber, deviceDateTime, hwVersion;
    void read(QDataStream& s);
};

struct CameraSerialNumberResponse
{
    qint32 cameraIndex = 0;
    QString serialNumber;
    void read(QDataStream& s);
};

// 2032 product code and 2035 distribution version: one text of 64.
struct Text64Response
{
    QString text;
    void read(QDataStream& s);
};

struct SetTimeResponse
{
    qint32 result = 0;
    QString dateTime;
    void read(QDataStream& s);
};

// Messages of one int32: 2002, 2014, 2015, 2016, 2018, 2030, 2043, 2044.
struct Int32Response
{
    qint32 value = 0;
    void read(QDataStream& s);
};

struct CaptureStatusResponse
{
    quint32 captureState = 0, capturingTime = 0;
    void read(QDataStream& s);
};

struct TimelapseSettingsResponse
{
    quint32 frameCount = 0, intervalMinusFrames = 0, captureTime = 0, elapsedTime = 0;
    void read(QDataStream& s);
};

struct CameraSettingsReadResponse
{
    qint32 cameraIndex = 0, exposureTime = 0, gain = 0, pgaGain = 0, vramp1 = 0, vramp2 = 0, offset = 0;
    void read(QDataStream& s);
};

struct FrameResponseFields
{
    qint32 cameraIndex = 0, malformedFrame = 0, temperature = 0;
    void read(QDataStream& s);
};

struct SpiResponse
{
    qint32 cameraIndex = 0, reg = 0;
    quint32 value = 0;
    void read(QDataStream& s);
};

struct BatteryInfoNotification
{
    qint32 powerConnected = 0, batteryPresent = 0, capacity = 0, timeToEmpty = 0;
    void read(QDataStream& s);
};

struct SsdInfoNotification
{
    quint32 status = 0;
    quint64 totalBytes = 0, freeBytes = 0;
    void read(QDataStream& s);

    bool ssdPresent() const { return status & 0x1; }
    int progress() const { return int((status >> 4) & 0xFF); }
    // Bits tested in the order 1, 3, 2, 12: the first set one wins. Values of SsdStatus.
    int ssdStatus() const;
};

struct CalibrationTimestampResponse
{
    qint32 unused = 0;
    quint32 timestamp = 0;
    void read(QDataStream& s);
};

struct ActivationInfoResponse
{
    QString deviceSerial;
    qint64 activationDate = 0;
    QString firmwareVersion;
    quint32 calibrationTimestamp = 0;
    QString magicNumber;
    void read(QDataStream& s);
};

struct CalibrationSupportedVersionResponse
{
    qint32 lowest = 0;
    quint32 highest = 0;
    void read(QDataStream& s);
};

struct RateControlResponse
{
    quint8 topLeft = 0, topRight = 0, middle = 0, bottomLeft = 0, bottomRight = 0, reserved8 = 0;
    quint16 reserved16 = 0;
    void read(QDataStream& s);
};

struct CompressionCurveResponse
{
    quint32 aggression = 0;
    void read(QDataStream& s);
};

struct DeviceLogsResponse
{
    qint32 statusCode = 0;
    QString filename;
    void read(QDataStream& s);
};
