/*
 * Paints the controls, icons and notices of the kit, each function turning a picture size and a
 * few colours or states into shapes on the painter it is handed. Coordinates are the picture's
 * own, and the caller's transform decides how many pixels they cover. Half-pixel insets recur
 * because a one-pixel line is centred on its path and would otherwise straddle two pixel rows. Pen
 * and brush are left as the last shape needed them, so a caller that goes on drawing must set its
 * own again.
 */
#include "KitArtwork.h"

#include <QFont>
#include <QPainterPath>
#include <QPen>
#include <algorithm>

namespace KitArtwork {

// The pen is switched off so that the corners stay exactly where they are given; an outline would
// widen the shape by half its width. Afterwards the pen is still off and the brush still holds the
// colour.
void fillTriangle(QPainter& painter, const QPointF& a, const QPointF& b, const QPointF& c, const QColor& colour)
{
    QPainterPath triangle;
    triangle.moveTo(a);
    triangle.lineTo(b);
    triangle.lineTo(c);
    triangle.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(triangle);
}

void drawLedDot(QPainter& painter, const QSizeF& size, const QColor& colour)
{
    const QRectF dot(QPointF(0, 0), size);
    painter.setPen(Qt::NoPen);
    // The whole disc goes down first in the darker shade, and the smaller flat centre then covers
    // it and leaves a rim. A factor of 130 divides the brightness by 1.3. On a 6-pixel dot the
    // inset is 0.6, so the centre is 4.8 across.
    painter.setBrush(colour.darker(130));
    painter.drawEllipse(dot);
    // The flat centre covers all but the outer fifth of the radius.
    const qreal inset = size.width() / 10;
    painter.setBrush(colour);
    painter.drawEllipse(dot.adjusted(inset, inset, -inset, -inset));
}

void drawButton(QPainter& painter, const QSizeF& size, const QColor& fill, const QColor& edge)
{
    // Half a pixel inside, so that the one-pixel edge ends exactly at the border. A button 34 high
    // gives a pill 33 high with a radius of 16.5, which makes both ends half circles.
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
    // In a 44-pixel picture the coloured disc has a radius of 11. The dark centre is painted over
    // it with a radius of 6.05, which leaves a ring nearly 5 wide.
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
    if (open)
        fillTriangle(painter, {w * 0.3, h * 0.4}, {w * 0.7, h * 0.4}, {w * 0.5, h * 0.65}, kGroupHeaderArrow);
    else
        fillTriangle(painter, {w * 0.4, h * 0.3}, {w * 0.65, h * 0.5}, {w * 0.4, h * 0.7}, kGroupHeaderArrow);
}

void drawGaugeRing(QPainter& painter, const QSizeF& size, qreal thickness, qreal inset, qreal tickLength)
{
    const QPointF centre(size.width() / 2, size.height() / 2);
    // The pen spreads half its thickness to either side of the path, so the path lies that much
    // further in and the outer edge lands at the inset. Width 120, thickness 3 and inset 0 give a
    // radius of 58.5, and the line covers 57 to 60; 92, 2 and 2 give 43, covering 42 to 44.
    const qreal radius = size.width() / 2 - inset - thickness / 2;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, thickness, Qt::SolidLine, Qt::FlatCap));
    painter.drawEllipse(centre, radius, radius);
    // Two pixels wide, so that it covers whole pixels either side of the centre line.
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::FlatCap));
    // Flat caps end the tick exactly at its two points: y = 0 to 8 in the 120-pixel gauge, 2 to 11
    // in the 92-pixel one. The picture's width has to be even, or the centre line would fall in
    // the middle of a pixel column.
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
    // The pen grows with the picture, one pixel at 16, and the ring moves in by half of it so that
    // the border does not cut the line.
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
    fillTriangle(painter, {w * 0.3, h * 0.4}, {w * 0.7, h * 0.4}, {w * 0.5, h * 0.62}, kDialogArrow);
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

void drawCloseIcon(QPainter& painter, const QSizeF& size)
{
    const qreal w = size.width(), h = size.height();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kCloseIcon, w / 20));
    // Inset by a full pen width, so that half a pen width stays free outside the ring: at 26
    // pixels the pen is 1.3 and the gap 0.65.
    painter.drawEllipse(QRectF(QPointF(0, 0), size).adjusted(w / 20, h / 20, -w / 20, -h / 20));
    painter.setPen(QPen(kCloseIcon, w / 13, Qt::SolidLine, Qt::RoundCap));
    // Both coordinates of the cross come from the width, so the picture has to be square for it to
    // be centred.
    const qreal near = w * 0.34, far = w * 0.66;
    painter.drawLine(QPointF(near, near), QPointF(far, far));
    painter.drawLine(QPointF(far, near), QPointF(near, far));
}

void drawCheckbox(QPainter& painter, const QSizeF& size, bool ticked)
{
    const qreal w = size.width(), h = size.height();
    const QRectF box = QRectF(QPointF(0, 0), size).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(ticked ? kButtonActive : kCheckboxEdge, 1));
    painter.setBrush(ticked ? kButtonActive : QColor(0, 0, 0, 0x40));
    painter.drawRoundedRect(box, w / 8, h / 8);
    if (!ticked)
        return;
    QPainterPath tick;
    tick.moveTo(w * 0.27, h * 0.52);
    tick.lineTo(w * 0.43, h * 0.68);
    tick.lineTo(w * 0.74, h * 0.33);
    painter.setPen(QPen(Qt::white, w / 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
}

void drawPreviewIcon(QPainter& painter, const QSizeF& size, bool on)
{
    const qreal w = size.width(), h = size.height();
    const QColor colour = on ? kLedActive : kGroupHeaderArrow;
    QPainterPath eye;
    eye.moveTo(w * 0.08, h * 0.5);
    // A quadratic curve passes halfway between its chord and its control point. With control
    // points at 0.1 and 0.9 of the height the lids reach 0.3 and 0.7, clear of the pupil, which
    // spans 0.36 to 0.64.
    eye.quadTo(w * 0.5, h * 0.1, w * 0.92, h * 0.5);
    eye.quadTo(w * 0.5, h * 0.9, w * 0.08, h * 0.5);
    painter.setPen(QPen(colour, w / 14));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(eye);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(w / 2, h / 2), w * 0.14, h * 0.14);
    if (on)
        return;
    painter.setPen(QPen(colour, w / 12, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(w * 0.18, h * 0.85), QPointF(w * 0.82, h * 0.15));
}

void drawAutoIcon(QPainter& painter, const QSizeF& size, bool selected)
{
    const qreal w = size.width(), h = size.height();
    const QColor colour = selected ? kLedActive : kGroupHeaderArrow;
    painter.setPen(QPen(colour, w / 24));
    painter.setBrush(selected ? QColor(kButtonActive.red(), kButtonActive.green(), kButtonActive.blue(), 0x59)
                              : QColor(0, 0, 0, 0));
    painter.drawEllipse(QRectF(QPointF(0, 0), size).adjusted(w * 0.12, h * 0.12, -w * 0.12, -h * 0.12));
    QFont letter(QStringLiteral("DejaVu Sans"));
    // Pixel sizes are whole numbers, so 0.42 of 34 is rounded to 14. The painter's scale enlarges
    // the letter along with the rest.
    letter.setPixelSize(qRound(h * 0.42));
    letter.setBold(true);
    painter.setFont(letter);
    painter.setPen(colour);
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, QStringLiteral("A"));
}

void drawDialogTitlebarClose(QPainter& painter, const QSizeF& size, bool pressed)
{
    const qreal w = size.width(), h = size.height();
    if (pressed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 0x26));
        painter.drawEllipse(QPointF(w / 2, h / 2), w * 0.3, h * 0.3);
    }
    painter.setPen(
        QPen(pressed ? kDialogCloseIcon.darker(160) : kDialogCloseIcon, w / 15, Qt::SolidLine, Qt::RoundCap));
    const qreal near = w * 0.38, far = w * 0.62;
    painter.drawLine(QPointF(near, near), QPointF(far, far));
    painter.drawLine(QPointF(far, near), QPointF(near, far));
}

void drawDialogStatusIcon(QPainter& painter, const QSizeF& size, DialogStatus status)
{
    const qreal w = size.width(), h = size.height();
    // A status added to the enum later would get the red of Critical here and no mark, since the
    // switch below has no default.
    const QColor colour = status == DialogStatus::Success   ? QColor(0x5d, 0x8f, 0x3a)
                          : status == DialogStatus::Warning ? QColor(0xe8, 0xa3, 0x17)
                                                            : QColor(0xc5, 0x39, 0x31);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(QPointF(0, 0), size).adjusted(w * 0.1, h * 0.1, -w * 0.1, -h * 0.1));
    painter.setPen(QPen(Qt::white, w / 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (status) {
    case DialogStatus::Success: {
        QPainterPath tick;
        tick.moveTo(w * 0.32, h * 0.52);
        tick.lineTo(w * 0.45, h * 0.65);
        tick.lineTo(w * 0.69, h * 0.38);
        painter.drawPath(tick);
        break;
    }
    case DialogStatus::Warning:
        painter.drawLine(QPointF(w / 2, h * 0.3), QPointF(w / 2, h * 0.56));
        // A point takes the pen's width and round cap, so it becomes a dot, 5 across at 60 pixels,
        // with a gap to the bar above.
        painter.drawPoint(QPointF(w / 2, h * 0.7));
        break;
    case DialogStatus::Critical:
        painter.drawLine(QPointF(w * 0.38, h * 0.38), QPointF(w * 0.62, h * 0.62));
        painter.drawLine(QPointF(w * 0.62, h * 0.38), QPointF(w * 0.38, h * 0.62));
        break;
    }
}

void drawDetailsTriangle(QPainter& painter, const QSizeF& size, bool open)
{
    const qreal w = size.width(), h = size.height();
    if (open)
        fillTriangle(painter, {w * 0.1, h * 0.25}, {w * 0.9, h * 0.25}, {w * 0.5, h * 0.8}, QColor(0x41, 0x41, 0x41));
    else
        fillTriangle(painter, {w * 0.25, h * 0.1}, {w * 0.8, h * 0.5}, {w * 0.25, h * 0.9}, kDialogCloseIcon);
}

void drawPill(QPainter& painter, const QSizeF& size, qreal margin, const QColor& fill)
{
    // The margin is the whole inset, because no line is drawn. A 23 by 13 picture with margin 2
    // gives a pill of 19 by 9 with a radius of 4.5.
    const QRectF pill = QRectF(QPointF(0, 0), size).adjusted(margin, margin, -margin, -margin);
    const qreal radius = pill.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(pill, radius, radius);
}

void drawPillOutline(QPainter& painter, const QSizeF& size, const QColor& line)
{
    // Half a pixel in, so that the line covers the outermost pixels.
    const QRectF pill = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = pill.height() / 2;
    painter.setPen(QPen(line, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(pill, radius, radius);
}

void drawCircle(QPainter& painter, const QSizeF& size, qreal margin, const QColor& line, const QColor& fill,
                qreal centreLine)
{
    const qreal inset = margin + 0.5;
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset));
    if (centreLine <= 0)
        return;
    // An odd width puts the centre in the middle of a pixel column, so the line fills just that
    // column. At 43 pixels it stands at x = 21.5, and a length of 9 runs from y = 17 to 26.
    const QPointF centre(size.width() / 2, size.height() / 2);
    painter.setPen(QPen(line, 1, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(centre - QPointF(0, centreLine / 2), centre + QPointF(0, centreLine / 2));
}

void drawWarningTriangle(QPainter& painter, const QSizeF& size)
{
    const qreal w = size.width(), h = size.height();
    // Thin at 16 pixels and still an outline at 70.
    const qreal pen = 1.2 + w / 50;
    // Half the pen plus a thirty-second of the width, so that the rounded corners stay inside the
    // picture. At 16 pixels the pen is 1.52 and the margin 1.26, which leaves a side of 13.48.
    const qreal margin = pen / 2 + w / 32;
    const qreal side = w - 2 * margin;
    // 0.866 is half the square root of 3, the height of an equilateral triangle with side 1. At 16
    // pixels the triangle runs from y = 2.16 to 13.84.
    const qreal height = side * 0.866;
    const qreal top = (h - height) / 2;
    QPainterPath triangle;
    triangle.moveTo(w / 2, top);
    triangle.lineTo(w - margin, top + height);
    triangle.lineTo(margin, top + height);
    triangle.closeSubpath();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kNoticeWarning, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(triangle);
    // The mark at least two pixels wide, so that at 16 pixels it covers the two middle columns;
    // bar and dot kept apart, and the dot clear of the base.
    const qreal mark = std::max(2.0, pen);
    painter.setPen(QPen(kNoticeWarning, mark, Qt::SolidLine, Qt::FlatCap));
    // At 16 pixels the bar runs from about 6.4 to 9.4 and the dot from 10.3 to 12.3, above the
    // base line's inner edge at 13.1.
    painter.drawLine(QPointF(w / 2, top + height * 0.36), QPointF(w / 2, top + height * 0.62));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kNoticeWarning);
    painter.drawEllipse(QPointF(w / 2, top + height * 0.78), mark / 2, mark / 2);
}

void drawExcludeHatching(QPainter& painter, const QSizeF& size, const QColor& colour)
{
    const qreal w = size.width();
    painter.setPen(QPen(colour, 1, Qt::SolidLine, Qt::FlatCap));
    // Each line follows x + y = offset. In a 6-pixel tile x + y = 6 runs from corner to corner,
    // while 0 and 12 just touch the top-left and bottom-right corners and add the part of the
    // pen's width that the neighbouring lines spread into this tile. The height is not used, so
    // the tile has to be square.
    for (const qreal offset : {0.0, w, 2 * w})
        painter.drawLine(QPointF(offset - w, w), QPointF(offset + w, -w));
}

} // namespace KitArtwork
