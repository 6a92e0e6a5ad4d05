// Draws the editorial overlays of the stitched preview: for a loudspeaker layout of n speakers
// around the horizon, a marker per speaker and a guide line through it, on a transparent
// 1921 x 960 equirectangular canvas. Run at build time; writes editorial-overlay-<n>.png into
// the given directory for every speaker count named.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int overlayWidth = 1921;
constexpr int overlayHeight = 960;

QImage drawOverlay(int speakers)
{
    QImage image(overlayWidth, overlayHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double horizon = overlayHeight / 2.0;
    // The first speaker straight ahead (yaw 0, the canvas's middle column), the others evenly
    // spaced clockwise.
    for (int k = 0; k < speakers; ++k) {
        double yaw = 360.0 * k / speakers;
        if (yaw >= 180.0) {
            yaw -= 360.0;
        }
        const double column = (yaw + 180.0) * overlayWidth / 360.0;
        const QColor colour = QColor::fromHsv((k * 360 / speakers) % 360, 200, 255, 110);
        painter.setPen(QPen(colour, 2.0, Qt::DashLine));
        painter.drawLine(QPointF(column, 0.0), QPointF(column, overlayHeight));
        QColor marker = colour;
        marker.setAlpha(200);
        painter.setPen(QPen(QColor(255, 255, 255, 220), 2.0));
        painter.setBrush(marker);
        painter.drawEllipse(QPointF(column, horizon), 14.0, 14.0);
    }
    painter.setPen(QPen(QColor(255, 255, 255, 80), 1.0));
    painter.drawLine(QPointF(0.0, horizon), QPointF(overlayWidth, horizon));
    painter.end();
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <directory> <speaker count>...\n", argv[0]);
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(directory);
    for (int i = 2; i < argc; ++i) {
        const int speakers = std::atoi(argv[i]);
        if (speakers <= 0) {
            std::fprintf(stderr, "not a speaker count: %s\n", argv[i]);
            return 2;
        }
        const QString path = directory + QStringLiteral("/editorial-overlay-%1.png").arg(speakers);
        if (!drawOverlay(speakers).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
