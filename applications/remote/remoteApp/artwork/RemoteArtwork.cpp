// Draws the program's pictures into a folder and writes the resource list that compiles them in:
// remoteapp_artwork <folder>. Each picture of the table is drawn at its size and, where the table
// asks, at twice the size under Qt's "@2x" name for high-density screens.
// remoteapp_artwork --application-icon <folder> <name> <size>... draws the icon of the desktop entry
// instead, as an icon theme lays it out: <folder>/<size>x<size>/apps/<name>.png.
#include "CameraViewArtwork.h"
#include "KitArtwork.h"
#include "SidePanelArtwork.h"
#include "ViewControlsArtwork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <QtMath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Draws into a painter whose coordinates are the picture's own size, whatever the scale.
using Draw = std::function<void(QPainter&, const QSizeF&)>;

// One row of the artwork tables: where the file goes, the coordinate space it is drawn in and the
// function that draws it. The fields with defaults stand last so that a row can end after its draw
// function. Width and height must be above zero, since writePicture divides by them.
struct Picture
{
    QString path; // the resource path below ":/"
    int width;
    int height;
    bool doubleSize; // also drawn as "<name>@2x.<suffix>"
    Draw draw;
    // The "@2x" picture's pixels where they are not twice the picture's size.
    int doubleWidth = 0;
    // Set together with doubleWidth: writePicture looks at the width alone to decide and then
    // takes both. The dialog radio button gives 30 by 30 for a 16 by 16 picture.
    int doubleHeight = 0;
};

const QColor kOutline(0, 0, 0, 230);
const QColor kFill(255, 255, 255);

// Everything is placed as a fraction of the picture, the camera on the left and the text from the
// middle on. Each layer covers the one before, so the order matters: background, glow, body,
// lenses, text. At 2480 by 1200 the camera's centre lies at about (670, 600) and its ring has a
// radius of 360.
void drawSplash(QPainter& p, const QSizeF& size)
{
    QLinearGradient background(0, 0, 0, size.height());
    background.setColorAt(0, QColor(0x1d, 0x22, 0x2b));
    background.setColorAt(1, QColor(0x07, 0x09, 0x0c));
    p.fillRect(QRectF(QPointF(0, 0), size), background);

    // The camera seen from above: eight lenses on a ring, in stereo pairs.
    const QPointF centre(size.width() * 0.27, size.height() * 0.5);
    const qreal ring = size.height() * 0.3;
    // The glow reaches 1.6 times the ring's radius, 576 of the 600 pixels between centre and
    // border. It ends at alpha 0 of the same blue, so it fades out without a visible edge.
    QRadialGradient glow(centre, ring * 1.6);
    glow.setColorAt(0, QColor(0x2f, 0x8f, 0xd8, 90));
    glow.setColorAt(1, QColor(0x2f, 0x8f, 0xd8, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, ring * 1.6, ring * 1.6);
    p.setBrush(QColor(0x30, 0x35, 0x3f));
    p.setPen(QPen(QColor(0x8a, 0x93, 0xa3), size.height() * 0.008));
    p.drawEllipse(centre, ring, ring);
    // The lenses sit at 22.5, 67.5, 112.5 degrees and so on, so none lies on an axis. At 0.72 of
    // the ring's radius, with a radius of 0.17, they reach 0.89 of it and stay inside the body.
    // The pen set for the body is still in force and gives each lens a grey rim.
    for (int lens = 0; lens < 8; ++lens) {
        const qreal angle = qDegreesToRadians(45.0 * lens + 22.5);
        const QPointF at = centre + QPointF(qCos(angle), qSin(angle)) * ring * 0.72;
        QRadialGradient glass(at, ring * 0.17);
        glass.setColorAt(0, QColor(0x6c, 0xc4, 0xff));
        glass.setColorAt(0.55, QColor(0x12, 0x3a, 0x5c));
        glass.setColorAt(1, QColor(0x05, 0x0a, 0x10));
        p.setBrush(glass);
        p.drawEllipse(at, ring * 0.17, ring * 0.17);
    }

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(int(size.height() * 0.16));
    title.setWeight(QFont::Light);
    p.setFont(title);
    p.setPen(QColor(0xf2, 0xf4, 0xf7));
    // At a height of 1200 the title's box spans y = 360 to 660. The subtitle's box starts at its
    // bottom edge, so moving the title moves both.
    const QRectF text(size.width() * 0.5, size.height() * 0.3, size.width() * 0.48, size.height() * 0.25);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Ixa Remote"));
    QFont subtitle(title);
    subtitle.setPixelSize(int(size.height() * 0.045));
    p.setFont(subtitle);
    p.setPen(QColor(0x9b, 0xa6, 0xb5));
    p.drawText(QRectF(text.left(), text.bottom(), text.width(), size.height() * 0.1), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Stereoscopic 360\u00b0 camera control"));
}

// The desktop's icon of the program: the splash's camera seen from above, its eight lenses on a dark
// ring, filling the square so that it reads at 16 pixels too.
void drawApplicationIcon(QPainter& p, const QSizeF& size)
{
    const qreal side = qMin(size.width(), size.height());
    const QPointF centre(size.width() / 2, size.height() / 2);
    // A radius of 0.46 leaves room for half the line around it: 0.46 + 0.015 = 0.475 of the side,
    // within the 0.5 to the border.
    const qreal body = side * 0.46;
    // The light comes from the top left: the gradient's centre is shifted up and left of the
    // middle, and each lens below shifts its highlight the same way.
    QRadialGradient shade(centre - QPointF(body, body) * 0.35, body * 1.6);
    shade.setColorAt(0, QColor(0x4a, 0x52, 0x60));
    shade.setColorAt(1, QColor(0x1d, 0x22, 0x2b));
    p.setBrush(shade);
    // The line is kept at least one pixel wide. At 16 pixels 0.03 of the side would be 0.48, so 1
    // is used; body and line then reach 7.36 + 0.5 = 7.86 of the 8 available.
    p.setPen(QPen(QColor(0x8a, 0x93, 0xa3), qMax(1.0, side * 0.03)));
    p.drawEllipse(centre, body, body);
    p.setPen(Qt::NoPen);
    const qreal lensRadius = body * 0.2;
    for (int lens = 0; lens < 8; ++lens) {
        const qreal angle = qDegreesToRadians(45.0 * lens + 22.5);
        const QPointF at = centre + QPointF(qCos(angle), qSin(angle)) * body * 0.68;
        QRadialGradient glass(at - QPointF(lensRadius, lensRadius) * 0.3, lensRadius * 1.2);
        glass.setColorAt(0, QColor(0x6c, 0xc4, 0xff));
        glass.setColorAt(0.6, QColor(0x1b, 0x5a, 0x8c));
        glass.setColorAt(1, QColor(0x05, 0x0a, 0x10));
        p.setBrush(glass);
        p.drawEllipse(at, lensRadius, lensRadius);
    }
    p.setBrush(QColor(0x2f, 0x8f, 0xd8));
    p.drawEllipse(centre, body * 0.16, body * 0.16);
}

// The maker's mark for the About window: a ring of four dots beside the name, in the dialogs' dark grey.
void drawMakerLogo(QPainter& p, const QSizeF& size)
{
    // Ring, dots and letters follow the height, so a wider picture just gives the name more room.
    // At 120 by 30 the ring has a radius of 12, the dots sit 6 from its centre and the text starts
    // at x = 34.5.
    const QColor ink(0x41, 0x41, 0x41);
    const qreal h = size.height();
    const QPointF centre(h / 2, h / 2);
    p.setPen(QPen(ink, h * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, h * 0.4, h * 0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5d, 0x8f, 0x3a));
    for (int dot = 0; dot < 4; ++dot) {
        const qreal angle = qDegreesToRadians(90.0 * dot + 45.0);
        p.drawEllipse(centre + QPointF(qCos(angle), qSin(angle)) * h * 0.2, h * 0.08, h * 0.08);
    }
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(int(h * 0.6));
    // 100 percent leaves the spacing as the font has it; 120 adds a fifth of each character's
    // width after it.
    name.setLetterSpacing(QFont::PercentageSpacing, 120);
    p.setFont(name);
    p.setPen(ink);
    p.drawText(QRectF(h * 1.15, 0, size.width() - h * 1.15, h), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("QUELM"));
}

// One closed outline, followed clockwise from the left tip. At 25 by 9 the middle is 4.5, the
// heads end at x = 5 and x = 20, and the shaft between them runs from y = 3 to 6. The tips lie
// half a pixel inside the border to leave room for the line.
void drawMoveCursor(QPainter& p, const QSizeF& size)
{
    // A horizontal double arrow.
    const qreal w = size.width(), h = size.height(), mid = h / 2;
    QPainterPath arrow;
    arrow.moveTo(0.5, mid);
    arrow.lineTo(h / 2 + 0.5, 0.5);
    arrow.lineTo(h / 2 + 0.5, mid - 1.5);
    arrow.lineTo(w - h / 2 - 0.5, mid - 1.5);
    arrow.lineTo(w - h / 2 - 0.5, 0.5);
    arrow.lineTo(w - 0.5, mid);
    arrow.lineTo(w - h / 2 - 0.5, h - 0.5);
    arrow.lineTo(w - h / 2 - 0.5, mid + 1.5);
    arrow.lineTo(h / 2 + 0.5, mid + 1.5);
    arrow.lineTo(h / 2 + 0.5, h - 0.5);
    arrow.closeSubpath();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kFill);
    p.drawPath(arrow);
}

// A hand seen from the back: open with spread fingers, or closed to a fist.
void drawHand(QPainter& p, const QSizeF& size, bool closed)
{
    // The hand is laid out on a grid of 24 units and scaled to the picture, line width included.
    // The scale stays on the painter, so later drawing would no longer be in picture coordinates.
    const qreal s = size.width() / 24.0;
    p.scale(s, s);
    p.setPen(QPen(kOutline, 1.0));
    p.setBrush(kFill);
    QPainterPath hand;
    hand.addRoundedRect(QRectF(5.5, 10.5, 13, 11), 4, 4);
    // Closed, the fingers start at y = 8.5 rather than 2.5 and are shorter, so that just their
    // knuckles stand above the palm, whose top is at 10.5.
    const qreal fingerTop = closed ? 8.5 : 2.5;
    const qreal lengths[4] = {closed ? 5.0 : 10.0, closed ? 5.5 : 11.5, closed ? 5.5 : 11.0, closed ? 4.5 : 8.5};
    // The fingers are 3 units wide and start at x = 5.5, 8.75, 12 and 15.25, so the last ends at
    // 18.25, just inside the palm's right edge at 18.5. The two outer ones start 1.5 lower than
    // the middle ones.
    for (int finger = 0; finger < 4; ++finger) {
        const qreal x = 5.5 + finger * 3.25;
        const qreal top = fingerTop + (finger == 0 || finger == 3 ? 1.5 : 0);
        hand.addRoundedRect(QRectF(x, top, 3, lengths[finger] + 1), 1.5, 1.5);
    }
    QPainterPath thumb;
    if (closed)
        thumb.addRoundedRect(QRectF(2.5, 12.5, 5, 3), 1.5, 1.5);
    else
        thumb.addRoundedRect(QRectF(1.5, 10.5, 6, 3), 1.5, 1.5);
    p.drawPath(hand.united(thumb).simplified());
}

// The status bar's connecting sign: a strip of five 16-pixel frames, each a ring of five dots in the
// remote blue, one of them lit; the lit dot steps round the ring from frame to frame.
void drawAttemptingSprite(QPainter& p, const QSizeF& size)
{
    // Counts the frames and also the dots in a ring, since each frame lights the dot of its own
    // number. Changing it changes both, and with them the width that each frame gets.
    const int frames = 5;
    // At 80 pixels wide each frame is 16, with centres at 8, 24, 40, 56 and 72. The camera list's
    // still sign passes five times its own width, so that the first frame fills the picture and
    // the others fall outside it.
    const qreal side = size.width() / frames;
    p.setPen(Qt::NoPen);
    for (int frame = 0; frame < frames; ++frame) {
        const QPointF centre(side * (frame + 0.5), size.height() / 2);
        for (int dot = 0; dot < frames; ++dot) {
            // Starts at the top and, as y grows downwards, goes clockwise in steps of 72 degrees.
            // Dots reach 0.32 + 0.12 = 0.44 of the side from the centre, so they stay within their
            // own frame.
            const qreal angle = qDegreesToRadians(-90.0 + 72.0 * dot);
            const QPointF at = centre + QPointF(qCos(angle), qSin(angle)) * side * 0.32;
            QColor colour(KitArtwork::kLedRemote);
            colour.setAlphaF(dot == frame ? 1.0 : 0.35);
            p.setBrush(colour);
            p.drawEllipse(at, side * 0.12, side * 0.12);
        }
    }
}

// The column's edge shadow: black at the edge it lies on, gone at the other.
void drawScrollShadow(QPainter& p, const QSizeF& size, bool atTop)
{
    // Swapping the end points turns the gradient round, so both forms share the same stops: alpha
    // 150, about 59 percent, at the edge and 0 at the far side.
    QLinearGradient shade(0, atTop ? 0 : size.height(), 0, atTop ? size.height() : 0);
    shade.setColorAt(0, QColor(0, 0, 0, 150));
    shade.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(QPointF(0, 0), size), shade);
}

// Like the factories after it, turns a drawing function with extra parameters into the plain
// signature of the table. Captures are by value because the result lives in a static table long
// after the arguments, some of them temporaries such as lighter(140), have gone.
Draw led(const QColor& colour)
{
    return [colour](QPainter& p, const QSizeF& s) { KitArtwork::drawLedDot(p, s, colour); };
}

Draw button(const QColor& fill, const QColor& edge)
{
    return [fill, edge](QPainter& p, const QSizeF& s) { KitArtwork::drawButton(p, s, fill, edge); };
}

Draw rail(const QColor& fill)
{
    return [fill](QPainter& p, const QSizeF& s) { KitArtwork::drawSliderRail(p, s, fill); };
}

Draw handle(const QColor& colour)
{
    return [colour](QPainter& p, const QSizeF& s) { KitArtwork::drawSliderHandle(p, s, colour); };
}

Draw line(const QColor& colour)
{
    return [colour](QPainter& p, const QSizeF& s) { KitArtwork::drawValueLine(p, s, colour); };
}

Draw arrow(bool open)
{
    return [open](QPainter& p, const QSizeF& s) { KitArtwork::drawGroupHeaderArrow(p, s, open); };
}

Draw channel(const char* label, const QColor& colour, bool on)
{
    const QString text = QString::fromLatin1(label);
    return [text, colour, on](QPainter& p, const QSizeF& s) {
        CameraViewArtwork::drawChannelButton(p, s, text, colour, on);
    };
}

// Sets the alpha outright instead of multiplying it, so a colour that is already translucent loses
// its former alpha. Opacity runs from 0 to 1.
QColor translucent(const QColor& colour, qreal opacity)
{
    QColor result(colour);
    result.setAlphaF(opacity);
    return result;
}

Draw circle(qreal margin, const QColor& line, const QColor& fill, qreal centreLine = 0)
{
    return [margin, line, fill, centreLine](QPainter& p, const QSizeF& s) {
        KitArtwork::drawCircle(p, s, margin, line, fill, centreLine);
    };
}

// The capture toggles' icons, drawn like the automatic-exposure toggle: a ring, white when off and
// green on a green glow when on, around the sign of the kind of recording.
void drawCaptureToggleRing(QPainter& p, const QSizeF& size, bool selected)
{
    // Has to come first in an icon: it lays down glow and ring and leaves a round-capped pen and
    // an empty brush for the sign that follows. At 34 pixels the ring's line is about 1.4 wide and
    // the pen it leaves is 2.
    const qreal w = size.width(), h = size.height();
    const QColor colour = selected ? KitArtwork::kLedActive : KitArtwork::kGroupHeaderArrow;
    const QColor glow = KitArtwork::kButtonActive;
    p.setPen(QPen(colour, w / 24));
    p.setBrush(selected ? QColor(glow.red(), glow.green(), glow.blue(), 0x59) : QColor(0, 0, 0, 0));
    p.drawEllipse(QRectF(QPointF(0, 0), size).adjusted(w * 0.12, h * 0.12, -w * 0.12, -h * 0.12));
    p.setPen(QPen(colour, w / 17, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
}

// A time-lapse: a clock face with its hand and the ticks of the shots around it.
void drawTimelapseIcon(QPainter& p, const QSizeF& size, bool selected)
{
    drawCaptureToggleRing(p, size, selected);
    const qreal w = size.width();
    const QPointF centre(w / 2, size.height() / 2);
    // The longer hand points to 12 o'clock and the shorter one to about 4 o'clock, drawn with the
    // pen that the ring leaves behind.
    p.drawLine(centre, centre + QPointF(0, -w * 0.2));
    p.drawLine(centre, centre + QPointF(w * 0.14, w * 0.08));
    for (int tick = 0; tick < 8; ++tick) {
        const qreal angle = qDegreesToRadians(45.0 * tick);
        const QPointF direction(qCos(angle), qSin(angle));
        // A point drawn with a round-capped pen is a dot as wide as the pen. The dots lie at 0.27
        // of the width, between the long hand's tip at 0.2 and the ring at 0.38.
        p.drawPoint(centre + direction * w * 0.27);
    }
}

// A bracketing: three frames of rising brightness, stacked.
void drawBracketingIcon(QPainter& p, const QSizeF& size, bool selected)
{
    drawCaptureToggleRing(p, size, selected);
    const qreal w = size.width(), h = size.height();
    const QColor colour = selected ? KitArtwork::kLedActive : KitArtwork::kGroupHeaderArrow;
    p.setPen(QPen(colour, w / 24));
    // Each frame moves 0.07 to the right and up and is painted over the one before. Opacity goes
    // 0.2, 0.55, 0.9, so the front frame is the brightest. Together they span 0.30 to 0.70 across
    // and 0.30 to 0.64 down.
    for (int frame = 0; frame < 3; ++frame) {
        const QRectF box(w * (0.3 + 0.07 * frame), h * (0.44 - 0.07 * frame), w * 0.26, h * 0.2);
        QColor fill = colour;
        fill.setAlphaF(0.2 + 0.35 * frame);
        p.setBrush(fill);
        p.drawRect(box);
    }
}

// The main table, built on the first call and kept for the whole run, so main can hold a pointer
// to it. Building it inside a function, first called from main, also puts it after the
// initialisation of the colour constants it copies. Paths have to be unique here and in
// viewControlPictures, because a second row with the same path would overwrite the first one's
// file.
const std::vector<Picture>& pictures()
{
    using namespace KitArtwork;
    // Functions that already have the table's signature stand here by name; those that need a
    // state or a colour go through a factory or a lambda. Two rows are written at single size
    // alone, the splash and the tray icon.
    static const std::vector<Picture> table = {
        {QStringLiteral("Ixa-Remote.png"), 2480, 1200, false, drawSplash},
        {QStringLiteral("images/button-dot-off.png"), 6, 6, true, led(KitArtwork::kLedOff)},
        {QStringLiteral("images/button-dot-active.png"), 6, 6, true, led(KitArtwork::kLedActive)},
        {QStringLiteral("images/button-dot-attention.png"), 6, 6, true, led(KitArtwork::kLedAttention)},
        {QStringLiteral("images/button-dot-remote.png"), 6, 6, true, led(KitArtwork::kLedRemote)},
        {QStringLiteral("images/button-overlay-dot.png"), 6, 6, true, led(KitArtwork::kLedOverlay)},
        {QStringLiteral("images/button.png"), 74, 34, true, button(kButtonDefault, kButtonDefault.lighter(140))},
        {QStringLiteral("images/button-active.png"), 74, 34, true, button(kButtonActive, kButtonActive)},
        {QStringLiteral("images/button-attention.png"), 74, 34, true, button(kButtonAttention, kButtonAttention)},
        {QStringLiteral("images/button-remote.png"), 74, 34, true, button(kButtonRemote, kButtonRemote)},
        {QStringLiteral("images/button-normal.png"), 74, 34, true, button(kButtonNormal, kButtonNormal.darker(115))},
        {QStringLiteral("images/button-overlay.png"), 74, 34, true, button(kButtonOverlayFill, kLedOverlay)},
        {QStringLiteral("images/button-overlay-active.png"), 74, 34, true, button(kButtonOverlayFill, kButtonActive)},
        {QStringLiteral("images/button-overlay-attention.png"), 74, 34, true,
         button(kButtonOverlayFill, kButtonAttention)},
        {QStringLiteral("images/button-overlay-remote.png"), 74, 34, true, button(kButtonOverlayFill, kButtonRemote)},
        {QStringLiteral("images/slider-rail-12.png"), 22, 12, true, rail(kSliderRail)},
        {QStringLiteral("images/slider-overlay-rail-12.png"), 22, 12, true, rail(kSliderOverlayRail)},
        {QStringLiteral("images/slider-handle.png"), 44, 44, true, handle(kLedActive)},
        {QStringLiteral("images/slider-remote-handle.png"), 44, 44, true, handle(kLedRemote)},
        {QStringLiteral("images/slider-overlay-handle.png"), 44, 44, true, handle(kLedOverlay)},
        {QStringLiteral("images/slider-value-current.png"), 6, 6, true, led(kLedActive)},
        {QStringLiteral("images/slider-remote-value-current.png"), 6, 6, true, led(kLedRemote)},
        {QStringLiteral("images/slider-overlay-value-current.png"), 6, 6, true, led(kLedOverlay)},
        {QStringLiteral("images/slider-value-new.png"), 1, 10, true, line(kLedActive)},
        {QStringLiteral("images/slider-remote-value-new.png"), 1, 10, true, line(kLedRemote)},
        {QStringLiteral("images/slider-overlay-value-new.png"), 1, 10, true, line(kLedOverlay)},
        {QStringLiteral("images/slider-value-old.png"), 1, 10, true, line(kSliderOldValue)},
        {QStringLiteral("images/icon-groupheader-closed.png"), 16, 16, true, arrow(false)},
        {QStringLiteral("images/icon-groupheader-open.png"), 16, 16, true, arrow(true)},
        {QStringLiteral("images/circle-bar-background.png"), 120, 120, true,
         [](QPainter& p, const QSizeF& s) { KitArtwork::drawGaugeRing(p, s, 3, 0, 8); }},
        {QStringLiteral("images/circle-bar-background-small.png"), 92, 92, true,
         [](QPainter& p, const QSizeF& s) { KitArtwork::drawGaugeRing(p, s, 2, 2, 9); }},
        // The dialogs' form controls: the check box's tick, the radio button's rings (their
        // double-size pictures are 30 pixels), the combo box's arrow, the file chooser's reset.
        {QStringLiteral("images/icon-dialog-checkbox-on.png"), 14, 14, true, drawDialogCheckMark},
        {QStringLiteral("images/icon-dialog-radiobutton.png"), 16, 16, true,
         [](QPainter& p, const QSizeF& s) { drawDialogRadioRing(p, s, false); }, 30, 30},
        {QStringLiteral("images/icon-dialog-radiobutton-on.png"), 16, 16, true,
         [](QPainter& p, const QSizeF& s) { drawDialogRadioRing(p, s, true); }, 30, 30},
        {QStringLiteral("images/icon-dialog-dropdown.png"), 20, 20, true, drawDialogDropDownArrow},
        {QStringLiteral("images/icon-dialog-remove.png"), 18, 18, true, drawDialogRemove},
        {QStringLiteral("images/icon-dialog-close.png"), 26, 26, true, drawCloseIcon},
        {QStringLiteral("images/checkbox.png"), 20, 20, true,
         [](QPainter& p, const QSizeF& s) { drawCheckbox(p, s, false); }},
        {QStringLiteral("images/checkbox-selected.png"), 20, 20, true,
         [](QPainter& p, const QSizeF& s) { drawCheckbox(p, s, true); }},
        {QStringLiteral("images/icon-preview-on.png"), 20, 20, true,
         [](QPainter& p, const QSizeF& s) { drawPreviewIcon(p, s, true); }},
        {QStringLiteral("images/icon-preview-off.png"), 20, 20, true,
         [](QPainter& p, const QSizeF& s) { drawPreviewIcon(p, s, false); }},
        {QStringLiteral("images/icon-auto-34.png"), 34, 34, true,
         [](QPainter& p, const QSizeF& s) { drawAutoIcon(p, s, false); }},
        {QStringLiteral("images/icon-auto-34-selected.png"), 34, 34, true,
         [](QPainter& p, const QSizeF& s) { drawAutoIcon(p, s, true); }},
        {QStringLiteral("images/icon-bracketing-34.png"), 34, 34, true,
         [](QPainter& p, const QSizeF& s) { drawBracketingIcon(p, s, false); }},
        {QStringLiteral("images/icon-bracketing-34-selected.png"), 34, 34, true,
         [](QPainter& p, const QSizeF& s) { drawBracketingIcon(p, s, true); }},
        {QStringLiteral("images/icon-timelapse-34.png"), 34, 34, true,
         [](QPainter& p, const QSizeF& s) { drawTimelapseIcon(p, s, false); }},
        {QStringLiteral("images/icon-timelapse-34-selected.png"), 34, 34, true,
         [](QPainter& p, const QSizeF& s) { drawTimelapseIcon(p, s, true); }},
        {QStringLiteral("images/icon-dialog-titlebar-close.png"), 30, 30, true,
         [](QPainter& p, const QSizeF& s) { drawDialogTitlebarClose(p, s, false); }},
        {QStringLiteral("images/icon-dialog-titlebar-close-on.png"), 30, 30, true,
         [](QPainter& p, const QSizeF& s) { drawDialogTitlebarClose(p, s, true); }},
        {QStringLiteral("images/icon-dialog-success-60.png"), 60, 60, true,
         [](QPainter& p, const QSizeF& s) { drawDialogStatusIcon(p, s, DialogStatus::Success); }},
        {QStringLiteral("images/icon-dialog-warning-60.png"), 60, 60, true,
         [](QPainter& p, const QSizeF& s) { drawDialogStatusIcon(p, s, DialogStatus::Warning); }},
        // The firmware window's line that warns before flashing.
        {QStringLiteral("images/icon-dialog-warning-16.png"), 16, 16, true,
         [](QPainter& p, const QSizeF& s) { drawDialogStatusIcon(p, s, DialogStatus::Warning); }},
        {QStringLiteral("images/icon-dialog-critical-60.png"), 60, 60, true,
         [](QPainter& p, const QSizeF& s) { drawDialogStatusIcon(p, s, DialogStatus::Critical); }},
        // The connected camera's mark (known-cameras table, status bar) and the About window's logo.
        {QStringLiteral("images/icon-notification-success-16.png"), 16, 16, true,
         [](QPainter& p, const QSizeF& s) { drawDialogStatusIcon(p, s, DialogStatus::Success); }},
        {QStringLiteral("images/logo-dialog-quelm.png"), 120, 30, true, drawMakerLogo},
        {QStringLiteral("images/icon-dialog-show.png"), 10, 10, true,
         [](QPainter& p, const QSizeF& s) { drawDetailsTriangle(p, s, false); }},
        {QStringLiteral("images/icon-dialog-hide-on.png"), 10, 10, true,
         [](QPainter& p, const QSizeF& s) { drawDetailsTriangle(p, s, true); }},
        {QStringLiteral("images/cursor-move-horizontal.png"), 25, 9, true, drawMoveCursor},
        {QStringLiteral("images/icon-hand-pan-34.png"), 24, 24, true,
         [](QPainter& p, const QSizeF& s) { drawHand(p, s, false); }},
        {QStringLiteral("images/icon-hand-grab-34.png"), 24, 24, true,
         [](QPainter& p, const QSizeF& s) { drawHand(p, s, true); }},
        // The older kit's icon placeholder and its display slider's rail and handles; the large
        // handles' double-size pictures are 88 pixels, not 86.
        {QStringLiteral("images/icon-placeholder-34.png"), 34, 34, true, circle(1, kLedOverlay, Qt::transparent)},
        {QStringLiteral("images/icon-placeholder-34-selected.png"), 34, 34, true,
         circle(1, kLedOverlay, translucent(kLedOverlay, 0.3))},
        {QStringLiteral("images/slider-rail.png"), 23, 13, true,
         [](QPainter& p, const QSizeF& s) { drawPill(p, s, 2, kButtonDefault); }},
        {QStringLiteral("images/slider-overlay-rail.png"), 23, 13, true,
         [](QPainter& p, const QSizeF& s) { drawPillOutline(p, s, kLedOverlay); }},
        {QStringLiteral("images/slider-handle-current.png"), 5, 5, true, led(kLedActive)},
        {QStringLiteral("images/slider-overlay-handle-current.png"), 5, 5, true, led(kLedOverlay)},
        {QStringLiteral("images/slider-handle-new.png"), 43, 43, true,
         circle(0, kLedActive, translucent(kLedActive, 0.1), 9), 88, 88},
        {QStringLiteral("images/slider-overlay-handle-new.png"), 43, 43, true,
         circle(0, kLedOverlay, translucent(kLedOverlay, 0.3), 9), 88, 88},
        // The system notices' warning signs and the excluded area's hatching tile.
        {QStringLiteral("images/icon-notification-warning-16.png"), 16, 16, true, drawWarningTriangle},
        {QStringLiteral("images/icon-notification-warning.png"), 70, 70, true, drawWarningTriangle},
        // The side panel's notification cards: connected, connecting (a ring of dots in the remote
        // blue, one lit) and playing back over SDI (a play sign in a remote-blue ring).
        {QStringLiteral("images/icon-notification-success.png"), 70, 70, true,
         [](QPainter& p, const QSizeF& s) { drawDialogStatusIcon(p, s, DialogStatus::Success); }},
        {QStringLiteral("images/icon-notification-attempting.png"), 70, 70, true,
         [](QPainter& p, const QSizeF& s) {
             p.setPen(Qt::NoPen);
             const QPointF centre(s.width() / 2, s.height() / 2);
             // Eight dots 45 degrees apart, clockwise from the top, with the first one lit. At 70
             // pixels they lie 25.2 from the centre with a radius of 4.9, reaching 30.1 of the 35
             // available.
             for (int dot = 0; dot < 8; ++dot) {
                 const qreal angle = qDegreesToRadians(-90.0 + 45.0 * dot);
                 QColor colour(KitArtwork::kLedRemote);
                 colour.setAlphaF(dot == 0 ? 1.0 : 0.35);
                 p.setBrush(colour);
                 p.drawEllipse(centre + QPointF(qCos(angle), qSin(angle)) * s.width() * 0.36, s.width() * 0.07,
                               s.height() * 0.07);
             }
         }},
        {QStringLiteral("images/icon-notification-remote.png"), 70, 70, true,
         [](QPainter& p, const QSizeF& s) {
             const qreal w = s.width(), h = s.height();
             p.setPen(QPen(KitArtwork::kLedRemote, w / 24));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(QPointF(0, 0), s).adjusted(w * 0.1, h * 0.1, -w * 0.1, -h * 0.1));
             // The corners average (0.41 + 0.41 + 0.69) / 3 = 0.503 across and 0.5 down, so the
             // sign looks centred in the ring although its bounding box is set to the right.
             KitArtwork::fillTriangle(p, QPointF(w * 0.41, h * 0.33), QPointF(w * 0.41, h * 0.67),
                                      QPointF(w * 0.69, h * 0.5), KitArtwork::kLedRemote);
         }},
        {QStringLiteral("images/pattern-exclude.png"), 6, 6, true,
         [](QPainter& p, const QSizeF& s) { drawExcludeHatching(p, s); }},
        {QStringLiteral("images/pattern-exclude-dark.png"), 6, 6, true,
         [](QPainter& p, const QSizeF& s) { drawExcludeHatching(p, s, Qt::black); }},
        // The camera views: the extending button's arrow, the middle zebra's tile, the colour
        // correction's channel and reset buttons.
        {QStringLiteral("images/icon-dropdown-arrow.png"), 10, 6, true, CameraViewArtwork::drawDropDownArrow},
        {QStringLiteral("images/pattern-exclude-zebra.png"), 6, 6, true, CameraViewArtwork::drawZebraTile},
        {QStringLiteral("images/icon-rgb.png"), 66, 34, true, channel("RGB", Qt::white, false)},
        {QStringLiteral("images/icon-rgb-on.png"), 66, 34, true, channel("RGB", Qt::white, true)},
        {QStringLiteral("images/icon-red.png"), 34, 34, true, channel("R", QColor(0xed, 0x1f, 0x24), false)},
        {QStringLiteral("images/icon-red-on.png"), 34, 34, true, channel("R", QColor(0xed, 0x1f, 0x24), true)},
        {QStringLiteral("images/icon-green.png"), 34, 34, true, channel("G", QColor(0x94, 0xd8, 0x2a), false)},
        {QStringLiteral("images/icon-green-on.png"), 34, 34, true, channel("G", QColor(0x94, 0xd8, 0x2a), true)},
        {QStringLiteral("images/icon-blue.png"), 34, 34, true, channel("B", QColor(0x46, 0xbe, 0xe9), false)},
        {QStringLiteral("images/icon-blue-on.png"), 34, 34, true, channel("B", QColor(0x46, 0xbe, 0xe9), true)},
        {QStringLiteral("images/icon-seams-reset-34.png"), 34, 34, true,
         [](QPainter& p, const QSizeF& s) { CameraViewArtwork::drawResetIcon(p, s, false); }},
        {QStringLiteral("images/icon-seams-reset-34-pressed.png"), 34, 34, true,
         [](QPainter& p, const QSizeF& s) { CameraViewArtwork::drawResetIcon(p, s, true); }},
        // The status bar's connecting sign: five frames side by side.
        {QStringLiteral("images/icon-notification-attempting-sprite-16.png"), 80, 16, true, drawAttemptingSprite},
        // The camera list's status signs: a new camera's plus in the active green, a camera in
        // reach but not joined as an empty ring, and the connecting sign's first frame standing still.
        {QStringLiteral("images/icon-notification-add-device-16.png"), 16, 16, true,
         [](QPainter& p, const QSizeF& s) {
             // The factory's result is called on the spot to draw the ring, 13 across in a
             // 16-pixel picture. It leaves a one-pixel pen, so the plus sets its own, 1.6 wide.
             circle(1, KitArtwork::kLedActive, Qt::transparent)(p, s);
             p.setPen(QPen(KitArtwork::kLedActive, s.width() / 10, Qt::SolidLine, Qt::FlatCap));
             const QPointF centre(s.width() / 2, s.height() / 2);
             const qreal arm = s.width() * 0.25;
             p.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
             p.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
         }},
        {QStringLiteral("images/icon-notification-notconnected-16.png"), 16, 16, true,
         circle(1, translucent(kFill, 0.75), Qt::transparent)},
        {QStringLiteral("images/icon-notification-attempting-16.png"), 16, 16, true,
         [](QPainter& p, const QSizeF& s) { drawAttemptingSprite(p, QSizeF(s.width() * 5, s.height())); }},
        // The side panel's soft edges over a column that scrolls on beyond them: dark at the edge,
        // fading out towards the middle; stretched to the column's width.
        {QStringLiteral("images/scroll-shadow-up.png"), 310, 20, true,
         [](QPainter& p, const QSizeF& s) { drawScrollShadow(p, s, true); }},
        {QStringLiteral("images/scroll-shadow-down.png"), 310, 20, true,
         [](QPainter& p, const QSizeF& s) { drawScrollShadow(p, s, false); }},
        // The notifications' tray icon: a lens on the camera's dark ring.
        {QStringLiteral("ixa-kestrova-icon.png"), 32, 32, false,
         [](QPainter& p, const QSizeF& s) {
             // A sixteenth of the width is 2 pixels at 32, and the inset of 1 below is half of
             // that, so the line's outer edge meets the border. The inset is fixed and fits this
             // size alone.
             p.setPen(QPen(QColor(0x8a, 0x93, 0xa3), s.width() / 16));
             p.setBrush(QColor(0x30, 0x35, 0x3f));
             p.drawEllipse(QRectF(QPointF(0, 0), s).adjusted(1, 1, -1, -1));
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0x2f, 0x8f, 0xd8));
             p.drawEllipse(QPointF(s.width() / 2, s.height() / 2), s.width() / 4, s.height() / 4);
         }},
        // The power group's header sign on external power, by battery level; the storage group's menu button.
        {QStringLiteral("images/icon-power-battery-good.png"), 22, 22, true,
         [](QPainter& p, const QSizeF& s) { SidePanelArtwork::drawBattery(p, s, 1, KitArtwork::kLedActive, false); }},
        {QStringLiteral("images/icon-power-battery-low.png"), 22, 22, true,
         [](QPainter& p, const QSizeF& s) { SidePanelArtwork::drawBattery(p, s, 0.3, QColor(0xe0, 0xe0, 0x20), false); }},
        {QStringLiteral("images/icon-power-battery-attention.png"), 22, 22, true,
         [](QPainter& p, const QSizeF& s) { SidePanelArtwork::drawBattery(p, s, 0, KitArtwork::kLedAttention, true); }},
        {QStringLiteral("images/icon-list-menu.png"), 34, 34, true, SidePanelArtwork::drawListMenu},
    };
    return table;
}

// The view-control bar's icons, 34 pixels, each in its plain and its lit form, and the spirit
// level's dots and ring.
const std::vector<Picture>& viewControlPictures()
{
    using ViewControlsArtwork::Glyph;
    // Both file names are spelled out because they follow no common rule: some pairs end in off
    // and on, others add selected, and the rotation pair uses back for its lit form.
    struct Icon
    {
        const char* plain;
        const char* lit;
        Glyph glyph;
    };
    // Nineteen glyphs with two pictures each; the three of the spirit level below bring the table
    // to 41 rows. The array is static, so the lambda below can use it without a capture.
    static const Icon icons[] = {
        {"icon-wifi-preview-off", "icon-wifi-preview-on", Glyph::WifiPreview},
        {"icon-sdi-preview-off", "icon-sdi-preview-on", Glyph::SdiPreview},
        {"icon-spirit-level-34", "icon-spirit-level-34-selected", Glyph::SpiritLevel},
        {"icon-rotate-horizontal", "icon-rotate-horizontal-back", Glyph::RotateHorizontal},
        {"icon-stillimage-34", "icon-stillimage-34-selected", Glyph::StillImage},
        {"icon-illuminant-34", "icon-illuminant-34-selected", Glyph::Illuminant},
        {"icon-clipping-high-34", "icon-clipping-high-34-selected", Glyph::ClippingHigh},
        {"icon-clipping-low-34", "icon-clipping-low-34-selected", Glyph::ClippingLow},
        {"icon-zebra-34", "icon-zebra-34-selected", Glyph::Zebra},
        {"icon-rectilinear-34", "icon-rectilinear-34-selected", Glyph::Rectilinear},
        {"icon-fisheye-34", "icon-fisheye-34-selected", Glyph::Fisheye},
        {"icon-hmd-off", "icon-hmd-on", Glyph::Hmd},
        {"icon-lefteye-34", "icon-lefteye-34-selected", Glyph::LeftEye},
        {"icon-righteye-34", "icon-righteye-34-selected", Glyph::RightEye},
        {"icon-seams-34", "icon-seams-34-selected", Glyph::Seams},
        {"icon-prev-camera-34", "icon-prev-camera-34-selected", Glyph::PrevCamera},
        {"icon-next-camera-34", "icon-next-camera-34-selected", Glyph::NextCamera},
        {"icon-contract-34", "icon-contract-34-selected", Glyph::Contract},
        {"icon-expand-34", "icon-expand-34-selected", Glyph::Expand},
    };
    // A lambda called at once fills the table, so it can be const and still be built in a loop. It
    // runs once, on the first call.
    static const std::vector<Picture> table = [] {
        std::vector<Picture> rows;
        for (const Icon& icon : icons) {
            for (const bool lit : {false, true}) {
                const Glyph glyph = icon.glyph;
                rows.push_back(
                    {QStringLiteral("images/%1.png").arg(QLatin1String(lit ? icon.lit : icon.plain)), 34, 34, true,
                     [glyph, lit](QPainter& p, const QSizeF& s) { ViewControlsArtwork::drawIcon(p, s, glyph, lit); }});
            }
        }
        const auto dot = [](const QColor& colour) {
            return [colour](QPainter& p, const QSizeF& s) { ViewControlsArtwork::drawLevelDot(p, s, colour); };
        };
        // The 34 in this name and the next is not the size: both dots are drawn at 12 by 12, and
        // the grey ring after them is the one that measures 34.
        rows.push_back({QStringLiteral("images/circle-spirit-level-green-34.png"), 12, 12, true,
                        dot(ViewControlsArtwork::kLevelGreen)});
        rows.push_back({QStringLiteral("images/circle-spirit-level-purple-34.png"), 12, 12, true,
                        dot(ViewControlsArtwork::kLevelPurple)});
        rows.push_back({QStringLiteral("images/circle-spirit-level-grey-34.png"), 34, 34, true,
                        ViewControlsArtwork::drawLevelRing});
        return rows;
    }();
    return table;
}

// Draws one picture on a canvas of its own and saves it as PNG below the folder. Scale is 1 for
// the plain file and 2 for the @2x one, whose name is not in the row, so the path is passed
// separately. Returns false when the file cannot be saved.
bool writePicture(const QString& folder, const QString& path, const Picture& picture, int scale)
{
    // The row's own double size counts for scale 2 alone. The radio button's 16 by 16 picture then
    // gets 30 by 30 pixels instead of 32 by 32, and the large slider handle's 43 by 43 gets 88 by
    // 88 instead of 86 by 86.
    const bool ownDoubleSize = scale == 2 && picture.doubleWidth > 0;
    const int width = ownDoubleSize ? picture.doubleWidth : picture.width * scale;
    const int height = ownDoubleSize ? picture.doubleHeight : picture.height * scale;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and many drawings leave parts of the picture untouched,
    // so it has to be cleared before painting.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved. A fresh painter for each
        // picture also means that no drawing sees the pen, scale or hints left by another.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Maps the picture's coordinates onto the pixels, so one drawing serves both resolutions;
        // drawZebraTile reads the factor back from the transform. The cast keeps the fraction: 30
        // / 16 is 1.875, where integers would give 1.
        painter.scale(qreal(width) / picture.width, qreal(height) / picture.height);
        picture.draw(painter, QSizeF(picture.width, picture.height));
    }
    const QString file = folder + QLatin1Char('/') + path;
    // The path can hold folders, such as images, and these have to exist before the save. If they
    // cannot be made, it is the save that fails and tells the caller.
    QDir().mkpath(QFileInfo(file).absolutePath());
    return image.save(file, "PNG");
}

// Each size on a canvas of its own, so that the small icons are drawn for their pixels rather than
// scaled down from a large one.
int writeApplicationIcons(const QString& folder, const QString& name, const QStringList& sizes)
{
    // Sizes are handled in the order given. The first bad one ends the run with 2 and the first
    // failed save with 1; icons written before that stay in place.
    for (const QString& text : sizes) {
        bool valid = false;
        // The whole text has to be a number: 48 is accepted, 48x48 is not. Zero and negative
        // values are refused as well, since no image can have such a size.
        const int size = text.toInt(&valid);
        if (!valid || size <= 0) {
            std::fprintf(stderr, "remoteapp_artwork: not a size: %s\n", qPrintable(text));
            return 2;
        }
        // The first arg fills both %1 marks, and the name goes in last, so a percent sign in it is
        // not taken for a mark. Size 48 and name app give 48x48/apps/app.png.
        const Picture icon{QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(name), size, size, false,
                           drawApplicationIcon};
        if (!writePicture(folder, icon.path, icon, 1))
            return 1;
    }
    return 0;
}

QString doubleSizeName(const QString& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before anything is drawn, because Qt's fonts need a QGuiApplication. Its
    // constructor also takes the options that Qt itself understands, such as -platform, out of
    // argc and argv, so the counts below see the program's own arguments.
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Tested before the plain form, which insists on a single argument. Five stands for the
    // program's name, the option, the folder, the icon's name and at least one size.
    if (arguments.size() >= 5 && arguments.at(1) == QLatin1String("--application-icon"))
        return writeApplicationIcons(arguments.at(2), arguments.at(3), arguments.mid(4));
    if (argc != 2) {
        std::fprintf(stderr, "usage: remoteapp_artwork <folder>\n"
                             "       remoteapp_artwork --application-icon <folder> <name> <size>...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QStringList files;
    // Both tables are written the same way, in row order, and the first failure ends the run
    // before the list is opened.
    for (const std::vector<Picture>* table : {&pictures(), &viewControlPictures()}) {
        for (const Picture& picture : *table) {
            if (!writePicture(folder, picture.path, picture, 1))
                return 1;
            // Kept relative to the folder, since rcc resolves file names from the place of the
            // list and uses them as resource names: with the prefix /, images/button.png is
            // reached as :/images/button.png.
            files << picture.path;
            // The @2x file needs an entry of its own, or it would not be compiled in. Qt finds it
            // by its name when the plain picture is asked for on a high-density screen.
            if (picture.doubleSize) {
                if (!writePicture(folder, doubleSizeName(picture.path), picture, 2))
                    return 1;
                files << doubleSizeName(picture.path);
            }
        }
    }
    // Written last: the build takes its presence as "every picture is there".
    QFile list(folder + QStringLiteral("/artwork.qrc"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return 1;
    QTextStream out(&list);
    out << "<RCC>\n    <qresource prefix=\"/\">\n";
    // Paths go in without XML escaping, so the tables have to keep to names without ampersands or
    // angle brackets.
    for (const QString& file : files)
        out << "        <file>" << file << "</file>\n";
    out << "    </qresource>\n</RCC>\n";
    return out.status() == QTextStream::Ok ? 0 : 1;
}
