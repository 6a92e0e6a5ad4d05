#include "KitArtwork.h"

#include <QPainterPath>
#include <QPen>

namespace KitArtwork {

void drawLedDot(QPainter& painter, const QSizeF& size, const QColor& colour)
{
    const QRectF dot(QPointF(0, 0), size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour.darker(130));
    painter.drawEllipse(dot);
    // The flat centre covers all but the outer fifth of the radius.
    const qreal inset = size.width() / 10;
    painter.setBrush(colour);
    painter.drawEllipse(dot.adjusted(inset, inset, -inset, -inset));
}

void drawButton(QPainter& painter, const QSizeF& size, const QColor& fill, const QColor& edge)
{
    const QRectF pill = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = pill.height() / 2;
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(pill, radius, radius);
}

void drawSliderRail(QPainter& painter, const QSizeF& size, const QColor& fill)
{
    // The groove is a third of the picture's height, centred, so the rail reads as a thin line.
    const qreal groove = size.height() / 3;
    const QRectF rail(0.5, (size.height() - groove) / 2, size.width() - 1, groove);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rail, groove / 2, groove / 2);
}

void drawSliderHandle(QPainter& painter, const QSizeF& size, const QColor& colour)
{
    const QPointF centre(size.width() / 2, size.height() / 2);
    const qreal outer = size.width() * 0.25;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(centre, outer, outer);
    painter.setBrush(QColor(0x20, 0x20, 0x20));
    painter.drawEllipse(centre, outer * 0.55, outer * 0.55);
}

void drawValueLine(QPainter& painter, const QSizeF& size, const QColor& colour)
{
    painter.fillRect(QRectF(QPointF(0, 0), size), colour);
}

void drawGroupHeaderArrow(QPainter& painter, const QSizeF& size, bool open)
{
    const qreal w = size.width(), h = size.height();
    QPainterPath arrow;
    if (open) {
        arrow.moveTo(w * 0.3, h * 0.4);
        arrow.lineTo(w * 0.7, h * 0.4);
        arrow.lineTo(w * 0.5, h * 0.65);
    } else {
        arrow.moveTo(w * 0.4, h * 0.3);
        arrow.lineTo(w * 0.65, h * 0.5);
        arrow.lineTo(w * 0.4, h * 0.7);
    }
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGroupHeaderArrow);
    painter.drawPath(arrow);
}

void drawGaugeRing(QPainter& painter, const QSizeF& size, qreal thickness, qreal inset, qreal tickLength)
{
    const QPointF centre(size.width() / 2, size.height() / 2);
    const qreal radius = size.width() / 2 - inset - thickness / 2;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, thickness, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(centre, radius, radius);
    // Two pixels wide, so that it covers whole pixels either side of the centre line.
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(centre.x(), inset), QPointF(centre.x(), inset + tickLength));
}

void drawDialogCheckMark(QPainter& painter, const QSizeF& size)
{
    const qreal w = size.width(), h = size.height();
    QPainterPath tick;
    tick.moveTo(w * 0.22, h * 0.52);
    tick.lineTo(w * 0.42, h * 0.72);
    tick.lineTo(w * 0.78, h * 0.3);
    painter.setPen(QPen(kDialogTick, w * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

void drawDialogRadioRing(QPainter& painter, const QSizeF& size, bool selected)
{
    const qreal pen = size.width() / 16;
    const QRectF ring = QRectF(QPointF(0, 0), size).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    painter.setPen(QPen(selected ? kDialogActive : kDialogRing, pen));
    painter.setBrush(kDialogRingFill);
    painter.drawEllipse(ring);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kDialogActive);
        painter.drawEllipse(QPointF(size.width() / 2, size.height() / 2), size.width() * 0.25, size.height() * 0.25);
    }
}

void drawDialogDropDownArrow(QPainter& painter, const QSizeF& size)
{
    const qreal w = size.width(), h = size.height();
    QPainterPath arrow;
    arrow.moveTo(w * 0.3, h * 0.4);
    arrow.lineTo(w * 0.7, h * 0.4);
    arrow.lineTo(w * 0.5, h * 0.62);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDialogArrow);
    painter.drawPath(arrow);
}

void drawDialogRemove(QPainter& painter, const QSizeF& size)
{
    const qreal w = size.width(), h = size.height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kDialogRing);
    painter.drawEllipse(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QPen(kDialogRingFill, w / 9, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(w * 0.33, h * 0.33), QPointF(w * 0.67, h * 0.67));
    painter.drawLine(QPointF(w * 0.67, h * 0.33), QPointF(w * 0.33, h * 0.67));
}

} // namespace KitArtwork
