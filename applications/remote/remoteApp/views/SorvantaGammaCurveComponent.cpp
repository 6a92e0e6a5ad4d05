/*
 * Keeps the levels and gammas of four channels and turns them into polylines to paint. The
 * single-value handlers change the selected channel and redraw at once. The list setters only
 * store values, so a caller sets what it needs and then calls render(). Points are computed in
 * unit coordinates and scaled in paint(), so a resize needs no new computation.
 */
#include "SorvantaGammaCurveComponent.h"

#include <QPainter>
#include <QtQml>
#include <algorithm>
#include <cmath>

namespace {

// Indexed by channel: white for all channels, then red, green and blue.
const QColor kCurveColours[4] = {QColor(255, 255, 255), QColor(0xed, 0x1f, 0x24), QColor(0x94, 0xd8, 0x2a),
                                 QColor(0x46, 0xbe, 0xe9)};

// Gammas near 0 would make the exponent unbounded; the curve then is a step.
constexpr double kSmallestGamma = 1e-3;

} // namespace

SorvantaGammaCurveComponent::SorvantaGammaCurveComponent(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    recompute();
}

void SorvantaGammaCurveComponent::setColor(int value)
{
    if (value < RGB || value > Blue || value == selected)
        return;
    selected = value;
    render();
}

void SorvantaGammaCurveComponent::handleWhiteLevelChange(double value)
{
    whiteLevels[selected] = value;
    render();
}

void SorvantaGammaCurveComponent::handleBlackLevelChange(double value)
{
    blackLevels[selected] = value;
    render();
}

void SorvantaGammaCurveComponent::handleGammaChange(double value)
{
    gammas[selected] = value;
    render();
}

void SorvantaGammaCurveComponent::render()
{
    recompute();
    update();
}

void SorvantaGammaCurveComponent::setRGBGammaWhiteBlack(const QList<double>& gammaWhiteBlack)
{
    if (gammaWhiteBlack.size() != 3)
        return;
    // The caller's value is an offset from the neutral gamma: 0.2 is stored as 1.2, and
    // gammaList() takes the 1 off again.
    gammas[RGB] = gammaWhiteBlack[0] + 1;
    whiteLevels[RGB] = gammaWhiteBlack[1];
    blackLevels[RGB] = gammaWhiteBlack[2];
}

// Entry i of the list goes to channel i + 1, which leaves the all-channels value at 0 alone. A
// list of two sets red and green and keeps blue; entries after the third are ignored.
void SorvantaGammaCurveComponent::replaceColourEntries(std::array<double, 4>& target, const QList<double>& values)
{
    for (int i = 0; i < values.size() && i < 3; ++i)
        target[i + 1] = values[i];
}

void SorvantaGammaCurveComponent::setWhiteLevel(const QList<double>& levels)
{
    replaceColourEntries(whiteLevels, levels);
}

void SorvantaGammaCurveComponent::setBlackLevel(const QList<double>& levels)
{
    replaceColourEntries(blackLevels, levels);
}

void SorvantaGammaCurveComponent::setGamma(const QList<double>& values)
{
    replaceColourEntries(gammas, values);
}

double SorvantaGammaCurveComponent::gamma() const
{
    // The sign is dropped as in levels(), so the reported gamma is the one the curve uses.
    return std::abs(gammas[selected]);
}

QList<double> SorvantaGammaCurveComponent::whiteLevelsList() const
{
    return QList<double>{whiteLevels[0], whiteLevels[1], whiteLevels[2], whiteLevels[3]};
}

QList<double> SorvantaGammaCurveComponent::blackLevelsList() const
{
    return QList<double>{blackLevels[0], blackLevels[1], blackLevels[2], blackLevels[3]};
}

QList<double> SorvantaGammaCurveComponent::gammaList() const
{
    return QList<double>{gammas[0] - 1, gammas[1], gammas[2], gammas[3]};
}

// With white 0, black 0.2 and gamma 2 the span is 0.8, so x = 0.6 scales to 0.5 and gives 0.5 ^
// 0.5, about 0.71. Clamping comes before the power because a negative base with a fractional
// exponent gives NaN.
double SorvantaGammaCurveComponent::levels(double x, double white, double black, double gamma)
{
    const double span = 1 + white - black;
    // A white level at or below the black level leaves no span: everything above black is white.
    const double scaled = span > 0 ? (x - black) / span : (x > black ? 1.0 : 0.0);
    const double g = std::max(std::abs(gamma), kSmallestGamma);
    return std::pow(std::clamp(scaled, 0.0, 1.0), 1 / g);
}

double SorvantaGammaCurveComponent::curveValue(int channel, double x) const
{
    if (channel < RGB || channel > Blue)
        return 0;
    // The all-channels result is the input of the colour channel's own curve, so a change to the
    // all-channels values reshapes all four curves.
    const double all = levels(x, whiteLevels[RGB], blackLevels[RGB], gammas[RGB]);
    if (channel == RGB)
        return all;
    return levels(all, whiteLevels[channel], blackLevels[channel], gammas[channel]);
}

void SorvantaGammaCurveComponent::recompute()
{
    for (int channel = RGB; channel <= Blue; ++channel) {
        QPolygonF points;
        points.reserve(kCurvePoints + 1);
        // 64 steps need 65 points, so that both x = 0 and x = 1 are on the curve.
        for (int i = 0; i <= kCurvePoints; ++i) {
            const double x = double(i) / kCurvePoints;
            points << QPointF(x, curveValue(channel, x));
        }
        curves[channel] = points;
    }
}

void SorvantaGammaCurveComponent::paint(QPainter* painter)
{
    const double w = width(), h = height();
    painter->setRenderHint(QPainter::Antialiasing);
    // The colour channels first, the all-channels curve on top.
    for (int channel : {Red, Green, Blue, RGB}) {
        QPolygonF line;
        line.reserve(curves[channel].size());
        // Item coordinates grow downwards, so y is flipped: in an item of 200 x 100 the point
        // (0.25, 0.75) lands at (50, 25).
        for (const QPointF& p : curves[channel])
            line << QPointF(p.x() * w, (1 - p.y()) * h);
        painter->setPen(QPen(kCurveColours[channel], 1.5));
        painter->drawPolyline(line);
    }
}

void registerGammaCurveComponentType()
{
    qmlRegisterType<SorvantaGammaCurveComponent>("SorvantaGammaCurveComponent", 1, 0, "SorvantaGammaCurveComponent");
}
