#include "TgaWriter.h"

namespace {

constexpr int MaxPacket = 128;
constexpr quint8 RunLengthTrueColour = 10;
constexpr quint8 EightAlphaBits = 0x08;
constexpr char Signature[] = "TRUEVISION-XFILE.";

void put16(QByteArray& out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void putPixel(QByteArray& out, QRgb pixel)
{
    out.append(char(qBlue(pixel)));
    out.append(char(qGreen(pixel)));
    out.append(char(qRed(pixel)));
    out.append(char(qAlpha(pixel)));
}

// Equal neighbours from x on, at most one packet's worth.
int runFrom(const QRgb* row, int x, int width)
{
    int n = 1;
    while (x + n < width && n < MaxPacket && row[x + n] == row[x]) {
        ++n;
    }
    return n;
}

void encodeRow(QByteArray& out, const QRgb* row, int width)
{
    int x = 0;
    while (x < width) {
        const int run = runFrom(row, x, width);
        if (run >= 2) {
            out.append(char(0x80 | (run - 1)));
            putPixel(out, row[x]);
            x += run;
            continue;
        }
        // Literal pixels up to the next pair of equal ones.
        int n = 1;
        while (x + n < width && n < MaxPacket && runFrom(row, x + n, width) < 2) {
            ++n;
        }
        out.append(char(n - 1));
        for (int i = 0; i < n; ++i) {
            putPixel(out, row[x + i]);
        }
        x += n;
    }
}

} // namespace

QByteArray TgaWriter::writeRunLength(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray out;
    out.reserve(18 + image.width() * image.height() + 26);
    out.append(char(0)); // no image id
    out.append(char(0)); // no colour map
    out.append(char(RunLengthTrueColour));
    out.append(5, char(0)); // colour map specification
    put16(out, 0);          // x origin
    put16(out, 0);          // y origin
    put16(out, image.width());
    put16(out, image.height());
    out.append(char(32));
    out.append(char(EightAlphaBits)); // bottom-left origin
    for (int y = image.height() - 1; y >= 0; --y) {
        encodeRow(out, reinterpret_cast<const QRgb*>(image.constScanLine(y)), image.width());
    }
    // TGA 2.0 footer: no extension area, no developer directory, then the signature with its NUL.
    out.append(8, char(0));
    out.append(Signature, sizeof(Signature));
    return out;
}
