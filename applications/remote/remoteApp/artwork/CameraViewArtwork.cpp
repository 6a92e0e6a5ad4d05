/*
 * Paints the camera views' pictures in the picture's own coordinates, with the caller's transform
 * deciding how many pixels they cover. Arrows and the reset sign are placed by fractions of the
 * size, the channel buttons by fixed margins. The zebra tile differs: it reads the painter's scale
 * back and works in device pixels. Nothing here saves or restores the painter, so its pen, brush
 * and hints stay changed after a call.
 */
#include "CameraViewArtwork.h"

#include "KitArtwork.h"

#include <QFont>

namespace CameraViewArtwork {

void drawDropDownArrow(QPainter& painter, const QSizeF& size)
{
    const qreal w = size.width(), h = size.height();
    KitArtwork::fillTriangle(painter, {0, h * 0.2}, {w, h * 0.2}, {w / 2, h * 0.85}, Qt::white);
}

void drawZebraTile(QPainter& painter, const QSizeF& size)
{
    // Pixels are filled whole, so that no smoothing changes a level.
    const qreal scale = painter.transform().m11();
    const int pixels = qRound(size.width() * scale);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::black);
    for (int y = 0; y < pixels; ++y) {
        for (int x = 0; x < pixels; ++x) {
            // Wrapping at the tile's edge lets copies join into unbroken stripes. At 6 pixels, (0,
            // 0) and (5, 1) both give 0 and get EF, while 1 gets 30 and 5 gets 9F.
            const int diagonal = (x + y) % pixels;
            int level = 0;
            if (scale < 1.5)
                level = diagonal == 0 ? 0xef : diagonal == 1 ? 0x30 : diagonal == pixels - 1 ? 0x9f : 0;
            else
                level = diagonal <= 1 ? 0xff : diagonal >= pixels - 2 ? 0x9f : 0;
            if (level)
                painter.fillRect(QRectF(x / scale, y / scale, 1 / scale, 1 / scale), QColor(level, level, level));
        }
    }
}

void drawChannelButton(QPainter& painter, const QSizeF& size, const QString& label, const QColor& colour, bool on)
{
    // The half pixels put the one-pixel line on whole pixels; a 34 by 34 button gets a frame of 27
    // by 23.
    const QRectF frame = QRectF(QPointF(0, 0), size).adjusted(3.5, 5.5, -3.5, -5.5);
    painter.setPen(QPen(on ? colour : QColor(255, 255, 255, 0x80), 1));
    painter.setBrush(on ? QColor(colour.red(), colour.green(), colour.blue(), 0x40) : Qt::transparent);
    painter.drawRoundedRect(frame, 4, 4);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setBold(on);
    painter.setFont(font);
    painter.setPen(on ? Qt::white : QColor(255, 255, 255, 0xbf));
    painter.drawText(frame, Qt::AlignCenter, label);
}

void drawResetIcon(QPainter& painter, const QSizeF& size, bool pressed)
{
    const qreal w = size.width();
    const QColor colour = pressed ? QColor(255, 255, 255, 0x66) : QColor(255, 255, 255, 0xd9);
    const QRectF ring(w * 0.28, w * 0.28, w * 0.44, w * 0.44);
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    // Three quarters of a circle, open at the top right, with the arrow head at its end.
    painter.drawArc(ring, 60 * 16, 270 * 16);
    // The arc's 60-degree end lies at about (0.61 w, 0.31 w), and the head is set around that
    // point.
    KitArtwork::fillTriangle(painter, {w * 0.61, w * 0.22}, {w * 0.73, w * 0.33}, {w * 0.58, w * 0.37}, colour);
}

} // namespace CameraViewArtwork
