#pragma once

#include <QColor>
#include <QPainter>
#include <QSizeF>

// The drawings of the camera views' pictures, for the artwork table. Each draws into a painter
// whose coordinates are the picture's own size, whatever the scale it is drawn at.
namespace CameraViewArtwork {

// The extending button's arrow: a small white chevron pointing down; the button turns it.
void drawDropDownArrow(QPainter& painter, const QSizeF& size);

// The middle zebra's stripe tile, pixel for pixel: one diagonal light stripe on black rising from
// bottom left to top right. At the picture's size the grey levels are EF on the diagonal, 30 right
// of it and 9F left of it; at twice the size a two-pixel band of FF with a two-pixel band of 9F
// before it. The shader samples it unsmoothed, so the levels are exact.
void drawZebraTile(QPainter& painter, const QSizeF& size);

// The colour-correction panel's channel buttons: a rounded frame with the channel's name, lit in
// the channel's colour while chosen.
void drawChannelButton(QPainter& painter, const QSizeF& size, const QString& label, const QColor& colour, bool on);

// The reset button: a circular arrow, dimmed while pressed.
void drawResetIcon(QPainter& painter, const QSizeF& size, bool pressed);

} // namespace CameraViewArtwork
