/*
 * Draws the icons and the level pictures with QPainter. drawIcon scales the painter to the 34-unit
 * square, sets a rounded pen and no brush, and passes on to the helper for the glyph, so the
 * helpers work in fixed coordinates and take their line colour from the pen. Helpers that fill a
 * small shape set the brush after the hollow shapes are drawn. The scale, pen and brush stay
 * changed on return, so a caller that draws more must save and restore the painter. drawLevelDot
 * and drawLevelRing work in the picture's own size instead.
 */
#include "ViewControlsArtwork.h"

#include "KitArtwork.h"

#include <QFont>
#include <QPainterPath>
#include <cmath>

namespace ViewControlsArtwork {

namespace {

// Glyphs are drawn on a 34-unit square, whatever the icon's size.
constexpr qreal kUnits = 34;

// tip and back must differ, because their distance is a divisor. Only the direction of back
// counts, not how far away it is.
void arrowHead(QPainter& p, const QPointF& tip, const QPointF& back, const QColor& colour)
{
    // A small triangle from tip towards back, 4 units long and 6 wide.
    const QPointF along = back - tip;
    const qreal length = std::hypot(along.x(), along.y());
    const QPointF unit = along / length;
    // The unit vector turned by a quarter, so that 3 units to either side give the base its width
    // of 6.
    const QPointF across(-unit.y(), unit.x());
    KitArtwork::fillTriangle(p, tip, tip + unit * 4 + across * 3, tip + unit * 4 - across * 3, colour);
}

void drawWifi(QPainter& p)
{
    const QPointF base(17, 24);
    for (int arc = 1; arc <= 3; ++arc) {
        const qreal r = 4.5 * arc;
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: from
        // 45 over 90 degrees is the top quarter. The radii are 4.5, 9 and 13.5, so the largest arc
        // peaks at y = 10.5.
        p.drawArc(QRectF(base.x() - r, base.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    }
    p.setBrush(p.pen().color());
    p.drawEllipse(base, 1.6, 1.6);
}

void drawLabelled(QPainter& p, const QString& label)
{
    p.drawRoundedRect(QRectF(5.5, 10.5, 23, 13), 3, 3);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A pixel here is one of the 34 units, since the painter is already scaled, so the text grows
    // with the icon.
    font.setPixelSize(8);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(5.5, 10.5, 23, 13), Qt::AlignCenter, label);
}

void drawSpiritLevel(QPainter& p)
{
    p.drawEllipse(QPointF(17, 17), 10, 10);
    p.drawEllipse(QPointF(17, 17), 3.5, 3.5);
    p.setBrush(p.pen().color());
    // The dot's centre lies about 5.7 units from the middle, between the circles of radius 3.5 and
    // 10.
    p.drawEllipse(QPointF(21, 13), 1.8, 1.8);
}

void drawRotate(QPainter& p, const QColor& colour)
{
    p.drawLine(QPointF(6, 17), QPointF(28, 17));
    // The arcs span 30 to 150 and 210 to 330 degrees, which leaves gaps at both sides where the
    // axis line passes through.
    p.drawArc(QRectF(9, 7, 16, 20), 30 * 16, 120 * 16);
    p.drawArc(QRectF(9, 7, 16, 20), 210 * 16, 120 * 16);
    arrowHead(p, QPointF(24.2, 10.5), QPointF(20, 7.5), colour);
    // This head is the first one turned half round (17, 17): 34 - 24.2 = 9.8 and 34 - 10.5 = 23.5.
    // Move both together.
    arrowHead(p, QPointF(9.8, 23.5), QPointF(14, 26.5), colour);
}

void drawStill(QPainter& p)
{
    p.drawRect(QRectF(7.5, 9.5, 19, 15));
    QPainterPath hills;
    hills.moveTo(8, 24);
    hills.lineTo(14, 16);
    hills.lineTo(18, 21);
    hills.lineTo(21, 18);
    hills.lineTo(26, 24);
    p.drawPath(hills);
    // Set only now: with a brush, drawPath would close and fill the open line of the hills.
    p.setBrush(p.pen().color());
    p.drawEllipse(QPointF(22, 13.5), 1.5, 1.5);
}

void drawIlluminant(QPainter& p)
{
    p.drawEllipse(QPointF(17, 17), 5, 5);
    for (int ray = 0; ray < 8; ++ray) {
        const qreal angle = ray * M_PI / 4;
        const QPointF dir(std::cos(angle), std::sin(angle));
        // Eight rays, 45 degrees apart, from 8 to 11 units out, which leaves a gap of 3 around the
        // circle of radius 5.
        p.drawLine(QPointF(17, 17) + dir * 8, QPointF(17, 17) + dir * 11);
    }
}

void drawClipping(QPainter& p, bool high, const QColor& colour)
{
    // The low form mirrors the high one about y = 17: the line at 9.5 becomes 24.5, and the
    // triangle's tip at 13 becomes 21.
    const qreal line = high ? 9.5 : 24.5;
    p.drawLine(QPointF(7, line), QPointF(27, line));
    if (high)
        KitArtwork::fillTriangle(p, {17, 13}, {11, 24}, {23, 24}, colour);
    else
        KitArtwork::fillTriangle(p, {17, 21}, {11, 10}, {23, 10}, colour);
}

void drawZebra(QPainter& p)
{
    const QRectF frame(7.5, 7.5, 19, 19);
    p.drawRect(frame);
    p.save();
    p.setClipRect(frame);
    // The stripes start and end beyond the frame, the first at 7.5 - 12 = -4.5, and the clip cuts
    // them off at its edge. The restore afterwards lifts the clip again.
    for (qreal x = -12; x < 30; x += 6)
        p.drawLine(QPointF(7.5 + x, 26.5), QPointF(26.5 + x, 7.5));
    p.restore();
}

void drawRectilinear(QPainter& p)
{
    const QRectF frame(4.5, 10.5, 25, 13);
    p.drawRect(frame);
    // The two lines split the width of 25 into thirds of about 8.3.
    p.drawLine(QPointF(12.8, 10.5), QPointF(12.8, 23.5));
    p.drawLine(QPointF(21.2, 10.5), QPointF(21.2, 23.5));
}

void drawFisheye(QPainter& p)
{
    p.drawEllipse(QPointF(17, 17), 11, 11);
    // Both ellipses share the circle's centre and are 22 units long, so they touch it at 6 and 28
    // like a meridian and an equator.
    p.drawEllipse(QRectF(12, 6, 10, 22));
    p.drawEllipse(QRectF(6, 12, 22, 10));
}

void drawHmd(QPainter& p)
{
    QPainterPath goggles;
    goggles.addRoundedRect(QRectF(5.5, 11.5, 23, 12), 4, 4);
    QPainterPath nose;
    nose.addEllipse(QPointF(17, 23.5), 3, 3);
    // The nose circle is centred on the lower edge, so subtracting it cuts a notch 3 units deep.
    // Subtracting paths, not drawing two shapes, gives one unbroken outline.
    p.drawPath(goggles.subtracted(nose));
    p.drawLine(QPointF(5.5, 15), QPointF(3, 15));
    p.drawLine(QPointF(28.5, 15), QPointF(31, 15));
}

void drawEye(QPainter& p, const QString& side)
{
    QPainterPath eye;
    eye.moveTo(5, 14);
    // A quadratic curve reaches halfway to its control point, so the lids peak at y = 9 and y =
    // 19, and the iris from 11 to 17 fits between.
    eye.quadTo(17, 4, 29, 14);
    eye.quadTo(17, 24, 5, 14);
    p.drawPath(eye);
    p.drawEllipse(QPointF(17, 14), 3, 3);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(8);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, 21, kUnits, 10), Qt::AlignCenter, side);
}

void drawSeams(QPainter& p)
{
    QPen pen = p.pen();
    // Dash lengths count in pen widths: at 1.6 units a dash is 3.2 and a gap 2.4, and the round
    // caps take 0.8 from either end of the gap.
    pen.setDashPattern({2, 1.5});
    p.setPen(pen);
    for (qreal x : {9.5, 17.0, 24.5})
        p.drawLine(QPointF(x, 7), QPointF(x, 27));
}

void drawStep(QPainter& p, bool next)
{
    p.drawEllipse(QPointF(17, 17), 12, 12);
    // The sign mirrors the chevron about x = 17: next runs 14, 20, 14 and previous 20, 14, 20.
    const qreal dir = next ? 1 : -1;
    QPainterPath chevron;
    chevron.moveTo(17 - 3 * dir, 11);
    chevron.lineTo(17 + 3 * dir, 17);
    chevron.lineTo(17 - 3 * dir, 23);
    p.drawPath(chevron);
}

// Four corner arrows, pointing out of the square or into it.
void drawCorners(QPainter& p, bool outwards, const QColor& colour)
{
    const QPointF centre(17, 17);
    for (int corner = 0; corner < 4; ++corner) {
        // The low bit of corner picks left or right and the next bit top or bottom: 0 is (-1, -1),
        // 1 is (1, -1), 2 is (-1, 1).
        const QPointF dir(corner % 2 ? 1 : -1, corner / 2 ? 1 : -1);
        const QPointF inner = centre + dir * 3.5;
        const QPointF outer = centre + dir * 11;
        p.drawLine(inner, outer);
        if (outwards)
            arrowHead(p, outer + dir * 1.2, inner, colour);
        else
            arrowHead(p, inner - dir * 1.2, outer, colour);
    }
}

} // namespace

void drawIcon(QPainter& p, const QSizeF& size, Glyph glyph, bool selected)
{
    const QColor colour = selected ? kIconSelected : kIconNormal;
    // Width and height scale separately, so a size that is not square stretches the glyph and its
    // lines.
    p.scale(size.width() / kUnits, size.height() / kUnits);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::WifiPreview:
        return drawWifi(p);
    case Glyph::SdiPreview:
        return drawLabelled(p, QStringLiteral("SDI"));
    case Glyph::SpiritLevel:
        return drawSpiritLevel(p);
    case Glyph::RotateHorizontal:
        return drawRotate(p, colour);
    case Glyph::StillImage:
        return drawStill(p);
    case Glyph::Illuminant:
        return drawIlluminant(p);
    case Glyph::ClippingHigh:
        return drawClipping(p, true, colour);
    case Glyph::ClippingLow:
        return drawClipping(p, false, colour);
    case Glyph::Zebra:
        return drawZebra(p);
    case Glyph::Rectilinear:
        return drawRectilinear(p);
    case Glyph::Fisheye:
        return drawFisheye(p);
    case Glyph::Hmd:
        return drawHmd(p);
    case Glyph::LeftEye:
        return drawEye(p, QStringLiteral("L"));
    case Glyph::RightEye:
        return drawEye(p, QStringLiteral("R"));
    case Glyph::Seams:
        return drawSeams(p);
    case Glyph::PrevCamera:
        return drawStep(p, false);
    case Glyph::NextCamera:
        return drawStep(p, true);
    case Glyph::Contract:
        return drawCorners(p, false, colour);
    case Glyph::Expand:
        return drawCorners(p, true, colour);
    }
}

void drawLevelDot(QPainter& p, const QSizeF& size, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Half a unit is kept free on each side, so a size of 20 gives a disc 19 wide.
    p.drawEllipse(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5));
}

void drawLevelRing(QPainter& p, const QSizeF& size)
{
    const qreal line = size.width() / 17;
    p.setPen(QPen(kLevelRing, line));
    p.setBrush(Qt::NoBrush);
    // A stroke lies half on either side of its path, so the inset of one line width leaves half a
    // line free at the edge. For a width of 34 the line is 2, the path runs from 2 to 32 and the
    // stroke from 1 to 33.
    p.drawEllipse(QRectF(QPointF(0, 0), size).adjusted(line, line, -line, -line));
}

} // namespace ViewControlsArtwork
