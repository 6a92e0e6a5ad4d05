#pragma once

#include <QColor>
#include <QPainter>
#include <QSizeF>

// The drawings of the side panel's status pictures, for the artwork table. Each draws into a
// painter whose coordinates are the picture's own size, whatever the scale it is drawn at.
namespace SidePanelArtwork {

// The power group's battery: an outlined battery lying on its side with its cap at the right,
// filled to the given share (0 to 1) in the given colour; with a mark, an exclamation mark in the
// colour stands in the empty body instead of a fill.
void drawBattery(QPainter& painter, const QSizeF& size, qreal charge, const QColor& colour, bool mark);

// A menu button's sign: three short white lines one under the other.
void drawListMenu(QPainter& painter, const QSizeF& size);

} // namespace SidePanelArtwork
