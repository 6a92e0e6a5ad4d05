/*
 * Paints white vector shapes sized as fractions of the given size, so they scale with it; pen and
 * brush are left changed on the caller's painter.
 */
#include "SidePanelArtwork.h"

#include <QPainterPath>

namespace SidePanelArtwork {

void drawBattery(QPainter& p, const QSizeF& s, qreal charge, const QColor& colour, bool mark)
{
    const qreal w = s.width(), h = s.height();
    const qreal line = w / 16;
    // Body from 2/22 to 18/22 across, 6/22 to 16/22 down; the cap right of it.
    const QRectF body(w * 2 / 22, h * 6 / 22, w * 16 / 22, h * 10 / 22);
    p.setPen(QPen(Qt::white, line));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body, line * 1.5, line * 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(body.right() + line, h * 9 / 22, w * 2 / 22, h * 4 / 22));

    // The outline's stroke straddles the body edge, reaching half a line inward, so this inset
    // leaves a gap of one and a half lines.
    const QRectF inside = body.adjusted(line * 2, line * 2, -line * 2, -line * 2);
    p.setBrush(colour);
    if (mark) {
        const qreal x = inside.center().x();
        p.drawRect(QRectF(x - line, inside.top(), line * 2, inside.height() * 0.6));
        p.drawRect(QRectF(x - line, inside.bottom() - line * 2, line * 2, line * 2));
        return;
    }
    // Clamping keeps the fill inside the outline: 0.25 fills the left quarter, 1.3 fills it all.
    p.drawRect(QRectF(inside.topLeft(), QSizeF(inside.width() * qBound(0.0, charge, 1.0), inside.height())));
}

void drawListMenu(QPainter& p, const QSizeF& s)
{
    const qreal w = s.width(), h = s.height();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Rows centre at 0.33, 0.48 and 0.63 of the height; subtracting 0.03, half a bar, gives each
    // top.
    for (int row = 0; row < 3; ++row)
        p.drawRoundedRect(QRectF(w * 0.3, h * (0.33 + 0.15 * row) - h * 0.03, w * 0.4, h * 0.06), h * 0.03, h * 0.03);
}

} // namespace SidePanelArtwork
