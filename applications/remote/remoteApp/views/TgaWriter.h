#pragma once

#include <QByteArray>
#include <QImage>

// Writes a picture as a run-length-encoded true-colour TGA: image type 10, 32 bits per pixel with 8
// alpha bits, rows from the bottom up, no image id and no colour map, packets kept within a row,
// followed by the TGA 2.0 footer (no extension or developer area). A plain function object.
class TgaWriter
{
public:
    static QByteArray writeRunLength(const QImage& image);
};
