#pragma once

#include <QByteArray>
#include <limits>

// Firmware image files as the camera maker writes them, for tests: the 68-byte header (an 8-byte tag,
// an int32, the image flags, 12 and 32 opaque bytes, then the payload size, all big-endian) and the
// payload. Written byte by byte with the camera's own encoder, sharing no code with the readers.
class FirmwareImage
{
public:
    // Bits 16 to 23 of the flags mark an image for cameras that take encrypted images.
    static constexpr quint32 kEncryptedFlags = 0x00ff0000u;
    static constexpr quint32 kPlainFlags = 0x0000beefu;

    // The header declares the payload's own size unless told another (which may be negative).
    static constexpr qint64 kOwnSize = std::numeric_limits<qint64>::min();
    static QByteArray make(const QByteArray& payload, qint64 declaredPayload = kOwnSize, quint32 flags = 0xDEADBEEFu);
    // Deterministic bytes from a seed.
    static QByteArray randomBytes(int size, quint32 seed);
};
