#include "KitArtwork.h"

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

} // namespace KitArtwork
