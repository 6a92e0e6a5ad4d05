#pragma once

#include <QColor>
#include <QPainter>
#include <QSizeF>

// The drawings of the QML kit's pictures, for the artwork table. Each draws into a painter whose
// coordinates are the picture's own size, whatever the scale it is drawn at.
namespace KitArtwork {

// A filled triangle without an outline, for the pictures' arrows and arrow heads.
void fillTriangle(QPainter& painter, const QPointF& a, const QPointF& b, const QPointF& c, const QColor& colour);

// The light colours of the status dots: what a lit dot shows at its centre.
inline const QColor kLedOff(0x1a, 0x1a, 0x1a);
inline const QColor kLedActive(0x94, 0xd8, 0x2a);
inline const QColor kLedAttention(0xed, 0x1f, 0x24);
inline const QColor kLedRemote(0x46, 0xbe, 0xe9);
inline const QColor kLedOverlay(0xff, 0xff, 0xff);

// A round status dot filling the picture: a flat centre in its colour, an edge a little darker,
// so that it reads as a light at six pixels and stays crisp at twelve.
void drawLedDot(QPainter& painter, const QSizeF& size, const QColor& colour);

// The button's pill: a flat fill with a one-pixel edge, rounded so that its ends fit the 16-pixel
// caps the button keeps when it stretches.
inline const QColor kButtonDefault(0x41, 0x41, 0x41);
inline const QColor kButtonActive(0x7a, 0xaf, 0x26);
inline const QColor kButtonAttention(0xc5, 0x39, 0x31);
inline const QColor kButtonRemote(0x36, 0x89, 0xa8);
inline const QColor kButtonNormal(0xe4, 0xe4, 0xe4);
// Over pictures: a dark glass in the mode's colour at the edge.
inline const QColor kButtonOverlayFill(0, 0, 0, 0x99);
void drawButton(QPainter& painter, const QSizeF& size, const QColor& fill, const QColor& edge);

// The slider's rail: a rounded groove whose 7-pixel ends keep their shape when it stretches.
inline const QColor kSliderRail(0x20, 0x20, 0x20);
inline const QColor kSliderOverlayRail(0xff, 0xff, 0xff, 0x59);
void drawSliderRail(QPainter& painter, const QSizeF& size, const QColor& fill);
// The handle: a ring in the mode's colour around a dark centre, in the middle of its 44 pixels.
void drawSliderHandle(QPainter& painter, const QSizeF& size, const QColor& colour);
// The value marks: a line the width of the picture, in one colour.
inline const QColor kSliderOldValue(0x9e, 0x9e, 0x9f);
void drawValueLine(QPainter& painter, const QSizeF& size, const QColor& colour);

// The group header's arrow: pointing right while the group is closed, down while it is open.
inline const QColor kGroupHeaderArrow(0xff, 0xff, 0xff, 0xbf);
void drawGroupHeaderArrow(QPainter& painter, const QSizeF& size, bool open);

// The ring of a circular gauge: a white circle line of the given thickness whose outer edge lies
// inset pixels inside the border, centred in the picture, with a radial tick pointing inwards at
// 12 o'clock from the outer edge. The gauges rotate copies of it to mark their levels, so the
// circle must stay centred and the tick must stand exactly on the vertical centre line.
void drawGaugeRing(QPainter& painter, const QSizeF& size, qreal thickness, qreal inset, qreal tickLength);
// The dialogs' form controls. The check box's tick is white on the box's green, which the box
// itself draws; the radio ring is grey, with the active green dot when selected.
inline const QColor kDialogTick(0xff, 0xff, 0xff);
inline const QColor kDialogRing(0x99, 0x97, 0x9d);
inline const QColor kDialogRingFill(0xff, 0xff, 0xff);
inline const QColor kDialogActive(0x5d, 0x8f, 0x3a);
inline const QColor kDialogArrow(0x41, 0x41, 0x41);
void drawDialogCheckMark(QPainter& painter, const QSizeF& size);
void drawDialogRadioRing(QPainter& painter, const QSizeF& size, bool selected);
// A downward chevron in the middle of the picture.
void drawDialogDropDownArrow(QPainter& painter, const QSizeF& size);
// A cross in a grey disc.
void drawDialogRemove(QPainter& painter, const QSizeF& size);

// The dialogs' close icon: a thin cross in a ring, light for the dark frames it sits on.
inline const QColor kCloseIcon(0xff, 0xff, 0xff, 0xd9);
void drawCloseIcon(QPainter& painter, const QSizeF& size);

// The check box: an empty rounded box, or the box filled in the active colour with a tick.
inline const QColor kCheckboxEdge(0xff, 0xff, 0xff, 0xa6);
void drawCheckbox(QPainter& painter, const QSizeF& size, bool ticked);

// The section header's preview switch: an open eye, or the same eye struck through.
void drawPreviewIcon(QPainter& painter, const QSizeF& size, bool on);

// The audio slider's automatic gain button: an "A" in a ring, lit in the active colour when chosen.
void drawAutoIcon(QPainter& painter, const QSizeF& size, bool selected);

// The dialog window's title-strip close icon: a dark cross on the light dialog, inside a faint
// disc while it is pressed.
inline const QColor kDialogCloseIcon(0x99, 0x97, 0x9d);
void drawDialogTitlebarClose(QPainter& painter, const QSizeF& size, bool pressed);

// The message dialog's status icons: a disc in the status colour with a white mark (a tick, an
// exclamation mark, a cross), leaving a transparent rim around it.
enum class DialogStatus
{
    Success,
    Warning,
    Critical
};
void drawDialogStatusIcon(QPainter& painter, const QSizeF& size, DialogStatus status);

// The details toggle's triangle: pointing right while the details are hidden, down (dark) when shown.
void drawDetailsTriangle(QPainter& painter, const QSizeF& size, bool open);

// The older kit's pictures. A pill filling the picture but for the margin, flat, or as a one-pixel
// line; the ends stay semicircles at any width.
void drawPill(QPainter& painter, const QSizeF& size, qreal margin, const QColor& fill);
void drawPillOutline(QPainter& painter, const QSizeF& size, const QColor& line);
// A one-pixel circle line filling the picture but for the margin, over a fill (transparent for
// none); a centre line of that length, one pixel wide, marks the slider's value (0 for none).
void drawCircle(QPainter& painter, const QSizeF& size, qreal margin, const QColor& line, const QColor& fill,
                qreal centreLine = 0);

// The system notices' warning sign: the outline of a triangle standing on its base, with an
// exclamation mark inside, in the attention red.
inline const QColor kNoticeWarning(0xed, 0x1f, 0x24);
void drawWarningTriangle(QPainter& painter, const QSizeF& size);

// One tile of the excluded-area hatching: a line (white on the pictures, black on the timeline) from the bottom-left to
// the top-right corner, with the corners of the neighbouring tiles' lines, so that tiles join into unbroken diagonals
// whose period is the tile's width.
void drawExcludeHatching(QPainter& painter, const QSizeF& size, const QColor& colour = Qt::white);

} // namespace KitArtwork
