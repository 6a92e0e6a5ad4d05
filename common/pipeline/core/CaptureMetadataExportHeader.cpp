/*
 * Builds the head by appending its fields in file order.
 */
#include "CaptureMetadataExportHeader.h"

#include <QtEndian>

QByteArray CaptureMetadataExportHeader::magicField()
{
    return QByteArray(magic, magicBytes);
}

QByteArray CaptureMetadataExportHeader::uint32Field(uint32_t value)
{
    char le[4];
    qToLittleEndian(value, le);
    return QByteArray(le, 4);
}

QByteArray CaptureMetadataExportHeader::bytes() const
{
    // The parts add up to 30 + 1 + 1 + 3 * 4 = 44 bytes, and their order must match the offset
    // constants.
    QByteArray head = magicField();
    head.append(char(version));
    head.append(char(cameraCount));
    head.append(uint32Field(rateNumerator));
    head.append(uint32Field(rateDenominator));
    head.append(uint32Field(frameCount));
    return head;
}
