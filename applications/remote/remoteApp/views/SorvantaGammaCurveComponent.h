#pragma once

#include <QList>
#include <QPolygonF>
#include <QQuickPaintedItem>
#include <array>

// The tone curves of a colour correction: for all channels together and for red, green and blue a
// white level, a black level and a gamma, and the curve each gives, painted over the item. A curve
// maps x in 0..1 to clamp((x - black) / (1 + white - black), 0, 1) ^ (1 / gamma), the identity at
// white 0, black 0 and gamma 1; a colour channel's curve follows the all-channels curve. GUI
// thread; paint runs on the render thread while the GUI thread waits.
class SorvantaGammaCurveComponent : public QQuickPaintedItem
{
    Q_OBJECT

public:
    enum CurrentColor
    {
        RGB = 0,
        Red = 1,
        Green = 2,
        Blue = 3,
    };
    Q_ENUM(CurrentColor)

    // Points per curve: enough for a smooth bend at the panel's size.
    static constexpr int kCurvePoints = 64;

    explicit SorvantaGammaCurveComponent(QQuickItem* parent = nullptr);

    // A channel outside RGB..Blue keeps the selection, so that no list is read past its four
    // entries.
    Q_INVOKABLE void setColor(int value);
    Q_INVOKABLE void handleWhiteLevelChange(double value);
    Q_INVOKABLE void handleBlackLevelChange(double value);
    Q_INVOKABLE void handleGammaChange(double value);
    Q_INVOKABLE void render();

    // (all-channels gamma - 1, all-channels white level, all-channels black level); a list of any
    // other length changes nothing.
    Q_INVOKABLE void setRGBGammaWhiteBlack(const QList<double>& gammaWhiteBlack);
    // Red, green and blue in this order; the all-channels entry stays.
    Q_INVOKABLE void setWhiteLevel(const QList<double>& levels);
    Q_INVOKABLE void setBlackLevel(const QList<double>& levels);
    Q_INVOKABLE void setGamma(const QList<double>& gammas);

    Q_INVOKABLE double whiteLevel() const { return whiteLevels[selected]; }
    Q_INVOKABLE double blackLevel() const { return blackLevels[selected]; }
    Q_INVOKABLE double gamma() const;
    Q_INVOKABLE QList<double> whiteLevelsList() const;
    Q_INVOKABLE QList<double> blackLevelsList() const;
    // The all-channels gamma minus 1, then red, green and blue.
    Q_INVOKABLE QList<double> gammaList() const;

    int color() const { return selected; }
    // The curve's value at x for a channel, after the all-channels curve for a colour channel.
    double curveValue(int channel, double x) const;

    void paint(QPainter* painter) override;

private:
    static double levels(double x, double white, double black, double gamma);
    static void replaceColourEntries(std::array<double, 4>& target, const QList<double>& values);
    void recompute();

    std::array<double, 4> whiteLevels{{0, 0, 0, 0}};
    std::array<double, 4> blackLevels{{0, 0, 0, 0}};
    std::array<double, 4> gammas{{1, 1, 1, 1}};
    int selected = RGB;
    // Curve points in 0..1 both ways, per channel.
    std::array<QPolygonF, 4> curves;
};

// Registers the module "SorvantaGammaCurveComponent" 1.0. The program's start-up does not call it:
// only the colour correction imports the module, and a host of it registers it first.
void registerGammaCurveComponentType();
