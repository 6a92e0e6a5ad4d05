#pragma once

#include <QColor>
#include <QPainter>
#include <QSizeF>

// The drawings of the QML kit's pictures, for the artwork table. Each draws into a painter whose
// coordinates are the picture's own size, whatever the scale it is drawn at.
namespace KitArtwork {

// The light colours of the status dots: what a lit dot shows at its centre.
inline const QColor kLedOff(0x1a, 0x1a, 0x1a);
inline const QColor kLedActive(0x94, 0xd8, 0x2a);
inline const QColor kLedAttention(0xed, 0x1f, 0x24);
inline const QColor kLedRemote(0x46, 0xbe, 0xe9);
inline const QColor kLedOverlay(0xff, 0xff, 0xff);

// A round status dot filling the picture: a flat centre in its colour, an edge a little darker,
// so that it reads as a light at six pixels and stays crisp at twelve.
void drawLedDot(QPainter& painter, const QSizeF& size, const QColor& colour);

// The ring of a circular gauge: a white circle line of the given thickness whose outer edge lies
// inset pixels inside the border, centred in the picture, with a radial tick pointing inwards at
// 12 o'clock from the outer edge. The gauges rotate copies of it to mark their levels, so the
// circle must stay centred and the tick must stand exactly on the vertical centre line.
void drawGaugeRing(QPainter& painter, const QSizeF& size, qreal thickness, qreal inset, qreal tickLength);

} // namespace KitArtwork
