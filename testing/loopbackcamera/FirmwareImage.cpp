/*
 * Assembles a test firmware image in one chain of field writes, whose order and widths are the
 * format: 8 + 4 + 4 + 12 + 32 + 8 gives the 68 header bytes ahead of the payload.
 */
#include "FirmwareImage.h"

#include "CameraWireWriter.h"

#include <QRandomGenerator>
#include <QString>

QByteArray FirmwareImage::make(const QByteArray& payload, qint64 declaredPayload, quint32 flags)
{
    return CameraWireWriter()
        .raw("IXAFWIMG")
        .i32(-7)
        .u32(flags)
        .text(QStringLiteral("PC01-rev-B"), 12)
        .raw(randomBytes(32, 99))
        .i64(declaredPayload == kOwnSize ? payload.size() : declaredPayload)
        .raw(payload)
        .bytes();
}

QByteArray FirmwareImage::randomBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    for (char& b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}
