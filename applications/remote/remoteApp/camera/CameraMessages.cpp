/*
 * Turns requests of the camera control protocol into bytes and answers back into fields, and
 * unpacks the bulky frame, histogram and temperature bodies. A request's encode() collects its
 * fields in wire order and hands them to encodeBare, encodeSized or encodeVariant, which put the
 * header in front; the result is meant for writeMessage, which refuses the empty array that stands
 * for "not encodable". Fixed-layout answers are read front to back from one stream, so the order
 * of reads and the text widths are the format itself. Variant payloads go through
 * readVariantPayload, which checks counts, nesting and types before it builds any values. No state
 * is kept between calls.
 */
#include "CameraMessages.h"

#include <QAbstractSocket>
#include <QBuffer>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <limits>

using namespace CameraProtocol;

namespace {

using CameraMessages::VariantRead;

// Runs the writer against a temporary stream, so the fields' total length is known before
// encodeSized has to write its size field. Integers come out big-endian, the QDataStream default.
QByteArray fieldBytes(const std::function<void(QDataStream&)>& write)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    write(s);
    return bytes;
}

// A serialised variant takes at least its type id and null flag.
constexpr qint64 kMinVariantBytes = 5;
// Elements of the payload list start at depth 1 and a list at depth 8 is refused, so at most seven
// lists can nest inside the payload list. This also bounds the recursion of readBoundedVariant.
constexpr int kMaxVariantDepth = 8;

// Room to reserve for a list whose count came off the wire: no more elements than the bytes
// present can hold, since a size field of up to 4 GiB vouches for nothing until they arrive.
int reservableElements(quint32 count, qint64 bytesPresent)
{
    // With a count of 1,000,000 but 52 bytes present this gives 10. The inner max turns a negative
    // byte count into 0.
    return int(std::min<qint64>(count, std::max<qint64>(0, bytesPresent) / kMinVariantBytes));
}

bool isPlainVariantType(quint32 type)
{
    // These are the leaf types handed to Qt's own reader; lists are dealt with before this test,
    // and a type added here is accepted at every nesting level.
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QChar:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    default:
        return false;
    }
}

// An element that cannot be read leaves the device at its start; a list whose count its bound
// cannot hold leaves it right behind that count. Either way the bytes before the device's
// position are the part of the list that could be read.
VariantRead readBoundedVariant(QDataStream& s, qint64 boundLength, QVariant* out, int depth)
{
    QIODevice* device = s.device();
    // Kept because type and null flag are read ahead to choose a path, and both the refusal and
    // the stock reader need to return to the first byte of the element.
    const qint64 start = device->pos();
    const auto unreadable = [&] {
        device->seek(start);
        return VariantRead::Malformed;
    };
    quint32 type = 0;
    qint8 isNull = 0;
    s >> type >> isNull;
    if (s.status() == QDataStream::ReadPastEnd)
        return VariantRead::Incomplete;
    // Lists are decoded by hand so that depth and count are checked before any element is read or
    // room reserved. The null flag was read only to step over it.
    if (type == QMetaType::QVariantList) {
        if (depth >= kMaxVariantDepth)
            return unreadable();
        quint32 count = 0;
        s >> count;
        if (s.status() == QDataStream::ReadPastEnd)
            return VariantRead::Incomplete;
        // Positions count from the start of the data, as boundLength does. With a bound of 64 and
        // the position at 17, 47 bytes remain, so nine elements could fit and a count of ten is
        // malformed.
        if (qint64(count) > (boundLength - device->pos()) / kMinVariantBytes)
            return VariantRead::Malformed;
        QVariantList list;
        list.reserve(reservableElements(count, device->size() - device->pos()));
        for (quint32 i = 0; i < count; ++i) {
            QVariant element;
            // A failure inside is passed up unchanged and without a seek, so the device stays
            // where the innermost call left it and the caller can take that as the end of the
            // readable part.
            const VariantRead read = readBoundedVariant(s, boundLength, &element, depth + 1);
            if (read != VariantRead::Complete)
                return read;
            list.append(element);
        }
        *out = list;
        return VariantRead::Complete;
    }
    if (!isPlainVariantType(type))
        return unreadable();
    // Strings and byte arrays are read by Qt in bounded steps, so the stock reader is safe here.
    if (!device->seek(start))
        return VariantRead::Malformed;
    // The stock operator parses type id and null flag itself, which is why the device had to go
    // back to the start.
    s >> *out;
    switch (s.status()) {
    case QDataStream::Ok:
        return VariantRead::Complete;
    case QDataStream::ReadPastEnd:
        return VariantRead::Incomplete;
    default:
        return unreadable();
    }
}

} // namespace

namespace CameraMessages {

// Layout is the four-byte identifier followed directly by the fields, with no size. The fields are
// appended behind the stream's back, so nothing may be streamed after that append.
QByteArray encodeBare(quint32 id, const QByteArray& fields)
{
    QByteArray message;
    QDataStream s(&message, QIODevice::WriteOnly);
    s << qint32(id);
    message.append(fields);
    return message;
}

// The size field counts the header as well as the fields; a request without fields therefore
// carries exactly kHeaderLength.
QByteArray encodeSized(quint32 id, const QByteArray& fields)
{
    QByteArray message;
    QDataStream s(&message, QIODevice::WriteOnly);
    s << qint32(id) << quint32(kHeaderLength + fields.size());
    message.append(fields);
    return message;
}

QByteArray encodeVariant(quint32 id, const QVariantList& payload)
{
    // The identifier travels as a signed number, and one that is zero or negative in that form
    // yields an empty array.
    if (qint32(id) < 1)
        return {};
    // Serialises twice: the first pass, with size 0, only measures. The size field has a fixed
    // width, so the second pass has the same length and can carry it; it covers the whole message,
    // identifier and size included. The stream version is pinned because the encoding of variants
    // depends on it.
    auto serialise = [&](quint32 size) {
        QByteArray message;
        QDataStream s(&message, QIODevice::WriteOnly);
        s.setVersion(kVariantStreamVersion);
        s << qint32(id) << size << kVariantPayloadVersion << payload;
        return message;
    };
    const QByteArray scratch = serialise(0);
    return serialise(quint32(scratch.size()));
}

// True means the device accepted all the bytes, not that the peer has received them. The result of
// the flush is not looked at, and devices other than sockets are not flushed.
bool writeMessage(QIODevice* device, const QByteArray& message)
{
    if (message.isEmpty())
        return false;
    const qint64 written = device->write(message);
    if (auto* socket = qobject_cast<QAbstractSocket*>(device))
        socket->flush();
    return written == message.size();
}

// Consumes the full field width whatever the text's length, so the next field is read from the
// right place. A field cut short gives an empty string.
QString readText(QDataStream& stream, int width)
{
    QByteArray bytes(width, '\0');
    if (stream.readRawData(bytes.data(), width) != width)
        return {};
    // The text ends at the first zero byte; a text that fills the field has no terminator, and
    // then all of the width is used.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

// Width counts UTF-8 bytes, not characters. A 19-byte text in a field of 32 gets 13 zero bytes;
// one of 32 bytes or more fills the field without a terminator.
QByteArray textField(const QString& text, int width)
{
    QByteArray bytes = text.toUtf8().left(width);
    bytes.append(QByteArray(width - bytes.size(), '\0'));
    return bytes;
}

QString formatVersionWords(qint32 first, qint32 second)
{
    // The words print as unsigned, so 1 and -1 become "00000001 ffffffff".
    return QStringLiteral("%1 %2")
        .arg(quint32(first), 8, 16, QLatin1Char('0'))
        .arg(quint32(second), 8, 16, QLatin1Char('0'));
}

VariantRead readVariantPayload(const QByteArray& data, qint64 boundLength, qint32* payloadVersion, QVariantList* list,
                               qint64* consumed)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QDataStream s(&buffer);
    s.setVersion(kVariantStreamVersion);
    // Elements are appended as they are read, so after an incomplete or malformed result the list
    // still holds the top-level elements before the failure.
    list->clear();
    *consumed = 0;
    s >> *payloadVersion;
    quint32 count = 0;
    s >> count;
    if (s.status() != QDataStream::Ok)
        return VariantRead::Incomplete;
    *consumed = buffer.pos();
    // By now `consumed` is 8, version and count, and stays so if the count is refused. With a
    // bound of 100, 92 bytes remain and at most 18 elements are accepted.
    if (qint64(count) > (boundLength - buffer.pos()) / kMinVariantBytes)
        return VariantRead::Malformed;
    // The reservation goes by the bytes at hand, while the check above goes by the bytes the
    // message may still grow to.
    list->reserve(reservableElements(count, data.size() - buffer.pos()));
    for (quint32 i = 0; i < count; ++i) {
        QVariant element;
        const VariantRead read = readBoundedVariant(s, boundLength, &element, 1);
        *consumed = buffer.pos();
        if (read != VariantRead::Complete)
            return read;
        list->append(element);
    }
    return VariantRead::Complete;
}

// Serialises the message anew just to measure it. The values of id, size and version do not affect
// the result, as their fields have fixed widths; only the list does.
qint64 variantMessageLength(quint32 id, quint32 size, qint32 payloadVersion, const QVariantList& list)
{
    QByteArray message;
    QDataStream s(&message, QIODevice::WriteOnly);
    s.setVersion(kVariantStreamVersion);
    s << qint32(id) << size << payloadVersion << list;
    return message.size();
}

// Neither buffer's length is checked: `data` must hold four full planes and `image` kImageSide
// squared values.
FrameStatistics unpackFrame(const uchar* data, quint16* image)
{
    quint32 minimum = std::numeric_limits<quint32>::max();
    quint32 maximum = 0;
    quint64 sum = 0;
    for (int plane = 0; plane < 4; ++plane) {
        const uchar* planeData = data + qint64(plane) * kFramePlaneLength;
        // Each plane fills one position of every 2 x 2 block: plane 0 even row and even column, 1
        // even row and odd column, 2 odd row and even column, 3 odd row and odd column.
        const int rowOffset = plane / 2;
        const int columnOffset = plane % 2;
        for (int row = 0; row < kFrameRows; ++row) {
            const uchar* rowData = planeData + qint64(row) * kFrameRowWords * 8;
            quint16* imageRow = image + qint64(2 * row + rowOffset) * kImageSide + columnOffset;
            int column = 0;
            for (int word = 0; word < kFrameRowWords; ++word) {
                const quint64 bits = qFromLittleEndian<quint64>(rowData + word * 8);
                // The last word of a row carries four samples, the others six: 1024 samples are
                // 170 full words and 4 more.
                const int samples = word + 1 < kFrameRowWords ? 6 : 4;
                for (int k = 0; k < samples; ++k) {
                    // Each 32-bit half holds three 10-bit samples and two spare bits, so shifts
                    // run 0, 10, 20, 32, 42, 52.
                    const int shift = k < 3 ? 10 * k : 32 + 10 * (k - 3);
                    const quint32 value = quint32(bits >> shift) & 0x3FF;
                    minimum = std::min(minimum, value);
                    maximum = std::max(maximum, value);
                    sum += value;
                    // Statistics use the raw value while the image gets it scaled to the top of 16
                    // bits: 1023 is stored as 65472.
                    imageRow[2 * column] = quint16(value << 6);
                    ++column;
                }
            }
        }
    }
    constexpr quint64 kSamples = quint64(kImageSide) * kImageSide;
    // The mean is rounded down by integer division.
    return {int(minimum), int(maximum), int(sum / kSamples)};
}

QList<CameraHistogram> decodeHistograms(const uchar* data)
{
    QList<CameraHistogram> histograms;
    for (int camera = 0; camera < kHistogramCameras; ++camera) {
        CameraHistogram record;
        for (int component = 0; component < kHistogramComponents; ++component) {
            QVariantList bins;
            bins.reserve(kHistogramBins);
            // A component is 128 bins of 4 bytes, 512 in all, and a camera is four components,
            // 2048. Camera 1, component 2, bin 3 thus lies at 2048 + 1024 + 12 = 3084.
            const uchar* at = data + 2048 * camera + 512 * component;
            for (int bin = 0; bin < kHistogramBins; ++bin)
                bins.append(int(qFromLittleEndian<qint32>(at + 4 * bin)));
            record[size_t(component)] = bins;
        }
        histograms.append(record);
    }
    return histograms;
}

QMap<QString, TemperatureData0> temperatureMapFromPayload(const QVariantList& payload)
{
    QMap<QString, TemperatureData0> map;
    for (const QVariant& element : payload) {
        const QVariantList point = element.toList();
        // An element without both a name and a record carries nothing to take.
        if (point.size() < 2)
            continue;
        TemperatureData0 data;
        const QVariantList record = point.at(1).toList();
        // A record that is too short still produces an entry, with default values, so the name is
        // not lost.
        if (record.size() > 4) {
            data.label = record.at(0).toString();
            data.code = record.at(1).toInt();
            data.temperature = record.at(2).toDouble();
            data.value2 = record.at(3).toDouble();
            data.value3 = record.at(4).toDouble();
        }
        // When a name occurs twice the later element replaces the earlier one.
        map.insert(point.at(0).toString(), data);
    }
    return map;
}

QVariantList temperatureMapToPayload(const QMap<QString, TemperatureData0>& map)
{
    QVariantList payload;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const TemperatureData0& d = it.value();
        // The explicit QVariant keeps the pair together as one element; appending the bare list
        // would splice its two items into the payload.
        payload.append(
            QVariant(QVariantList{it.key(), QVariantList{d.label, d.code, d.temperature, d.value2, d.value3}}));
    }
    return payload;
}

} // namespace CameraMessages

using namespace CameraMessages;

// An identifier of unknown form gives an empty array, which writeMessage rejects.
QByteArray EmptyRequest::encode() const
{
    switch (requestDefinition(id).form) {
    case RequestForm::Bare:
        return encodeBare(id, {});
    case RequestForm::Sized:
        return encodeSized(id, {});
    case RequestForm::Variant:
        return encodeVariant(id, {});
    case RequestForm::Unknown:
        break;
    }
    return {};
}

QByteArray CameraSettingsWriteRequest::encode() const
{
    // The order of the chain is the wire order: seven int32 values, 28 bytes after the identifier.
    return encodeBare(id, fieldBytes([&](QDataStream& s) {
                          s << cameraIndex << exposureTime << gain << pgaGain << vramp1 << vramp2 << offset;
                      }));
}

QByteArray FrameRequest::encode() const
{
    return encodeBare(id, fieldBytes([&](QDataStream& s) { s << cameraIndex << exposureTime; }));
}

QByteArray SpiWriteRequest::encode() const
{
    return encodeBare(id, fieldBytes([&](QDataStream& s) { s << cameraIndex << reg << value; }));
}

QByteArray SpiReadRequest::encode() const
{
    return encodeBare(id, fieldBytes([&](QDataStream& s) { s << cameraIndex << reg; }));
}

QByteArray Int32Request::encode() const
{
    const QByteArray fields = fieldBytes([&](QDataStream& s) { s << value; });
    // Only the two fixed layouts can carry this field; an identifier of any other form gives an
    // empty array.
    switch (requestDefinition(id).form) {
    case RequestForm::Bare:
        return encodeBare(id, fields);
    case RequestForm::Sized:
        return encodeSized(id, fields);
    default:
        return {};
    }
}

QByteArray SetTimeRequest::encode() const
{
    return encodeBare(id, textField(dateTime, 32));
}

QByteArray SetQualityRequest::encode() const
{
    return encodeBare(id, fieldBytes([&](QDataStream& s) { s << pair1 << pair2 << pair3 << pair4; }));
}

QByteArray RateControlWriteRequest::encode() const
{
    // Five one-byte values plus the two reserved fields make a body of 8 bytes; the reserved ones
    // must be written to keep that length.
    return encodeSized(id, fieldBytes([&](QDataStream& s) {
                           s << topLeft << topRight << middle << bottomLeft << bottomRight << reserved8 << reserved16;
                       }));
}

QByteArray CompressionCurveWriteRequest::encode() const
{
    return encodeSized(id, fieldBytes([&](QDataStream& s) { s << aggression; }));
}

QByteArray TimelapseStartRequest::encode() const
{
    return encodeSized(
        id, fieldBytes([&](QDataStream& s) { s << framesInInterval << intervalMinusFrames << captureTime; }));
}

QByteArray ExposureSettingsWriteRequest::encode() const
{
    // The receiver can tell the values apart only by their position in the list.
    return encodeVariant(id, {exposure, exposureShift, autoexposure, autoexposureCamera1, autoexposureCamera2});
}

QByteArray WlanPassphraseWriteRequest::encode() const
{
    return encodeVariant(id, {passphrase, oldPassphrase, enable});
}

void ServerVersionResponse::read(QDataStream& s)
{
    s >> versionWord1 >> versionWord2;
    serverVersion = readText(s, 16);
}

void DeviceInfoResponse::read(QDataStream& s)
{
    s >> protocolId;
    deviceSerialNumber = readText(s, 64);
    deviceDateTime = readText(s, 32);
    hwVersion = readText(s, 8);
    // Steps over the remaining 56 bytes, which are not exposed, so that the stream ends behind
    // them.
    s.skipRawData(24 + 32);
}

void ExtendedDeviceInfoResponse::read(QDataStream& s)
{
    // Each bool takes a single byte and nothing is padded, so the first text starts at byte 18 of
    // the body.
    s >> protocolId >> legacyImage >> aesId >> encrypted >> versionWord1 >> versionWord2;
    serverVersion = readText(s, 64);
    bootloaderVersion = readText(s, 64);
    deviceSerialNumber = readText(s, 64);
    deviceDateTime = readText(s, 32);
    hwVersion = readText(s, 8);
}

void CameraSerialNumberResponse::read(QDataStream& s)
{
    s >> cameraIndex;
    serialNumber = readText(s, 64);
}

void Text64Response::read(QDataStream& s)
{
    text = readText(s, 64);
}

void SetTimeResponse::read(QDataStream& s)
{
    s >> result;
    dateTime = readText(s, 32);
}

void Int32Response::read(QDataStream& s)
{
    s >> value;
}

void CaptureStatusResponse::read(QDataStream& s)
{
    s >> captureState >> capturingTime;
}

void TimelapseSettingsResponse::read(QDataStream& s)
{
    s >> frameCount >> intervalMinusFrames >> captureTime >> elapsedTime;
}

void CameraSettingsReadResponse::read(QDataStream& s)
{
    s >> cameraIndex >> exposureTime >> gain >> pgaGain >> vramp1 >> vramp2 >> offset;
}

void FrameResponseFields::read(QDataStream& s)
{
    s >> cameraIndex >> malformedFrame >> temperature;
}

void SpiResponse::read(QDataStream& s)
{
    s >> cameraIndex >> reg >> value;
}

void BatteryInfoNotification::read(QDataStream& s)
{
    s >> powerConnected >> batteryPresent >> capacity >> timeToEmpty;
}

void SsdInfoNotification::read(QDataStream& s)
{
    // The 64-bit totals follow the four-byte status without alignment padding.
    s >> status >> totalBytes >> freeBytes;
    s.skipRawData(32);
}

int SsdInfoNotification::ssdStatus() const
{
    // Several bits may be set at once: bits 2 and 3 together (0xC) give 2, not 3. Bit 0 and bits 4
    // to 11 are left out here, since ssdPresent() and progress() read them.
    if (status & (1u << 1))
        return 1;
    if (status & (1u << 3))
        return 2;
    if (status & (1u << 2))
        return 3;
    if (status & (1u << 12))
        return 4;
    return 0;
}

void CalibrationTimestampResponse::read(QDataStream& s)
{
    // The first field has to be read even though its value is not needed, or the timestamp would
    // be taken from the wrong bytes.
    s >> unused >> timestamp;
    s.skipRawData(64);
}

void ActivationInfoResponse::read(QDataStream& s)
{
    // Numbers sit between the texts, so streamed and raw reads alternate on the same position: 64,
    // 8, 64, 4 and 36 bytes.
    deviceSerial = readText(s, 64);
    s >> activationDate;
    firmwareVersion = readText(s, 64);
    s >> calibrationTimestamp;
    magicNumber = readText(s, 36);
}

void CalibrationSupportedVersionResponse::read(QDataStream& s)
{
    s >> lowest >> highest;
}

void RateControlResponse::read(QDataStream& s)
{
    // Same field order and widths as RateControlWriteRequest; change the two together.
    s >> topLeft >> topRight >> middle >> bottomLeft >> bottomRight >> reserved8 >> reserved16;
}

void CompressionCurveResponse::read(QDataStream& s)
{
    s >> aggression;
}

void DeviceLogsResponse::read(QDataStream& s)
{
    s >> statusCode;
    filename = readText(s, 64);
}
