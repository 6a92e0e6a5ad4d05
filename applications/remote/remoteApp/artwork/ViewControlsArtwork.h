#pragma once

#include <QColor>
#include <QPainter>
#include <QSizeF>

// The drawings of the view-control bar's icons and of the spirit level, for the artwork table. Each
// draws into a painter whose coordinates are the picture's own size, whatever the scale.
namespace ViewControlsArtwork {

// What an icon shows. Every glyph is drawn in the bar's light grey, or in the active green when
// the icon stands for a state that is on (or hovered).
enum class Glyph
{
    WifiPreview,
    SdiPreview,
    SpiritLevel,
    RotateHorizontal,
    StillImage,
    Illuminant,
    ClippingHigh,
    ClippingLow,
    Zebra,
    Rectilinear,
    Fisheye,
    Hmd,
    LeftEye,
    RightEye,
    Seams,
    PrevCamera,
    NextCamera,
    Contract,
    Expand,
};

inline const QColor kIconNormal(0xff, 0xff, 0xff, 0xbf);
inline const QColor kIconSelected(0x94, 0xd8, 0x2a);

void drawIcon(QPainter& painter, const QSizeF& size, Glyph glyph, bool selected);

// The spirit level: its dot (green while inside the ring, purple outside), a full disc so that its
// centre pixel is the colour itself, and the grey ring it has to sit in.
inline const QColor kLevelGreen(0x94, 0xd8, 0x2a);
inline const QColor kLevelPurple(0xa0, 0x3c, 0xd2);
inline const QColor kLevelRing(0x9e, 0x9e, 0x9f);
void drawLevelDot(QPainter& painter, const QSizeF& size, const QColor& colour);
void drawLevelRing(QPainter& painter, const QSizeF& size);

} // namespace ViewControlsArtwork
