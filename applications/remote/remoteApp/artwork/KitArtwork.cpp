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

} // namespace KitArtwork
