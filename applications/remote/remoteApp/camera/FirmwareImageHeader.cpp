/*
 * Decodes the fixed-length image header into host-order fields and checks a file's real size
 * against the payload size it declares.
 */
#include "FirmwareImageHeader.h"

#include <QIODevice>
#include <QtEndian>

namespace {

constexpr int kFlagsOffset = 12;
// The eight bytes from here end at 68, exactly kLength, so the single length check in parse()
// covers both field reads.
constexpr int kPayloadSizeOffset = 60;

} // namespace

std::optional<FirmwareImageHeader> FirmwareImageHeader::parse(const QByteArray& bytes)
{
    if (bytes.size() < kLength)
        return std::nullopt;
    FirmwareImageHeader header;
    header.bytes = bytes.left(kLength);
    header.imageFlags = qFromBigEndian<quint32>(header.bytes.constData() + kFlagsOffset);
    header.payloadSize = qFromBigEndian<qint64>(header.bytes.constData() + kPayloadSizeOffset);
    return header;
}

QString FirmwareImageHeader::read(QIODevice& image, FirmwareImageHeader& header)
{
    // For a file this counts from its start, whatever the current position, so a 100-byte image
    // must declare a payload of 32.
    const qint64 size = image.size();
    const std::optional<FirmwareImageHeader> read = parse(image.read(kLength));
    if (!read)
        return QStringLiteral("firmware image shorter than its header");
    if (read->payloadSize < 0)
        return QStringLiteral("firmware image with a negative payload size");
    // Compared without a sum, so that no declared size can overflow into a match.
    if (read->payloadSize != size - kLength)
        return QStringLiteral("firmware image whose size disagrees with its header");
    header = *read;
    return QString();
}
