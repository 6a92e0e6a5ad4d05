#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QIODevice;

// The 68 bytes at the start of every firmware image file, big-endian: an 8-byte tag, an int32, the image
// flags (uint32), 12 and 32 opaque bytes, then the size of the payload that follows (int64). Only the flags
// and the payload size mean something here; the camera gets the header's bytes unchanged.
// A plain value; read wherever its reader runs (the GUI thread in the program).
class FirmwareImageHeader
{
public:
    static constexpr int kLength = 68;

    // The header as it stands in the file, sent to the camera as it is.
    QByteArray bytes;
    quint32 imageFlags = 0;
    qint64 payloadSize = 0;

    // Bits 16 to 23 of the flags mark an image for cameras that take encrypted images.
    bool encryptedImage() const { return (imageFlags & 0x00ff0000u) != 0; }

    // The fields of the first kLength bytes; nothing when there are fewer.
    static std::optional<FirmwareImageHeader> parse(const QByteArray& bytes);

    // Reads the header at the device's current position (the start of an image file) and checks that the
    // device holds the header and exactly the payload it declares. Empty text when it does, with header
    // filled and the device positioned at the payload; otherwise why not, header untouched.
    static QString read(QIODevice& image, FirmwareImageHeader& header);
};
