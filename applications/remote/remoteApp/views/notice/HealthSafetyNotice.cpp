// Draws the headset's health-and-safety notice, 1024 x 512 with alpha, and writes it as the
// run-length TGA the notice item decodes, with the resource list that compiles it in:
// remoteapp_hsw_notice <folder>.
#include "TgaWriter.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cstdio>

namespace {

constexpr int Width = 1024;
constexpr int Height = 512;

// Each entry is one drawn row, as the text is not wrapped: the second and third make one sentence.
// Rows start at 170 and step by 44, so the fifth ends at 386; a sixth would end at 430 and run
// into the hint's box, which starts at 416.
const char* const Lines[] = {
    "Read the headset maker's warnings before use.",      "Stay seated or clear the space around you:",
    "you cannot see your surroundings while wearing it.", "Take a break of at least ten minutes every half hour.",
    "Stop at once if you feel dizzy, sick or tired.",
};

// All measures scale with size. For 140 at (140, 150) the corners span x 56 to 224 and y 73 to
// 213, which keeps the sign left of the text at 240.
void drawWarningSign(QPainter& p, const QPointF& centre, qreal size)
{
    QPolygonF triangle;
    triangle << centre + QPointF(0, -size * 0.55) << centre + QPointF(size * 0.6, size * 0.45)
             << centre + QPointF(-size * 0.6, size * 0.45);
    QPainterPath path;
    path.addPolygon(triangle);
    // addPolygon leaves the outline open; unclosed, the stroke would miss the left side.
    path.closeSubpath();
    p.setPen(QPen(QColor(0x1b, 0x1b, 0x1b), size * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xf5, 0xc2, 0x18));
    p.drawPath(path);
    QFont mark(QStringLiteral("DejaVu Sans"));
    mark.setBold(true);
    mark.setPixelSize(int(size * 0.62));
    p.setFont(mark);
    p.setPen(QColor(0x1b, 0x1b, 0x1b));
    // The box reaches from 0.3 above the centre to the base, so the mark sits a little low, where
    // the triangle is wider.
    p.drawText(QRectF(centre.x() - size * 0.5, centre.y() - size * 0.3, size, size * 0.75), Qt::AlignCenter,
               QStringLiteral("!"));
}

QImage drawNotice()
{
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the margin around the panel is not painted later.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // A dark, slightly see-through panel: the picture behind it stays faintly visible.
    const QRectF panel(24, 24, Width - 48, Height - 48);
    QLinearGradient shade(panel.topLeft(), panel.bottomLeft());
    shade.setColorAt(0, QColor(0x18, 0x1c, 0x24, 235));
    shade.setColorAt(1, QColor(0x0a, 0x0c, 0x10, 235));
    // The pen is centred on the panel's edge at 24, so the border covers 21 to 27.
    p.setPen(QPen(QColor(0xf5, 0xc2, 0x18), 6));
    p.setBrush(shade);
    p.drawRoundedRect(panel, 28, 28);

    drawWarningSign(p, QPointF(140, 150), 140);

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setBold(true);
    title.setPixelSize(44);
    p.setFont(title);
    p.setPen(QColor(0xf5, 0xc2, 0x18));
    p.drawText(QRectF(240, 80, Width - 290, 70), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("HEALTH & SAFETY WARNING"));

    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPixelSize(28);
    p.setFont(body);
    p.setPen(QColor(0xf2, 0xf2, 0xf2));
    qreal y = 170;
    for (const char* line : Lines) {
        p.drawText(QRectF(240, y, Width - 290, 40), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(line));
        y += 44;
    }

    QFont hint(body);
    hint.setPixelSize(24);
    hint.setItalic(true);
    p.setFont(hint);
    p.setPen(QColor(0xa8, 0xb0, 0xbd));
    p.drawText(QRectF(48, Height - 96, Width - 96, 40), Qt::AlignCenter,
               QStringLiteral("Take the headset off whenever you want to rest your eyes."));
    // Ends painting before the image is handed out, so that no active painter still refers to it.
    p.end();
    return image;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure, just like a file that does not open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts need the application object, so it comes before any drawing.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    const QByteArray qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/views\">\n"
                           "    <file>hsw_notice.tga</file>\n</qresource>\n</RCC>\n";
    // The list names the picture relative to itself, so both go into one folder; if the picture
    // fails, the list is not written.
    const bool written =
        writeFile(folder.filePath(QStringLiteral("hsw_notice.tga")), TgaWriter::writeRunLength(drawNotice())) &&
        writeFile(folder.filePath(QStringLiteral("hsw_notice.qrc")), qrc);
    return written ? 0 : 1;
}
