#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Decodes a true-colour TGA picture (raw or run-length encoded, 24 or 32 bits per pixel) of a size
// the caller expects. The output is the caller's size, never the header's, and every packet is
// checked against what is left of the input and of the output, so a damaged or hostile file gives
// an error and no more. A plain function object; any thread.
class TgaDecoder
{
public:
    struct Result
    {
        // RGBA8888, top row first; null on failure.
        QImage image;
        // Empty on success.
        QString error;
    };

    static Result decode(const QByteArray& data, const QSize& expected);
};
