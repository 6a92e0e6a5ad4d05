/*
 * Turns a shape name into a picture resource and makes that picture the application-wide override
 * cursor, taking down the previous override first.
 */
#include "CursorHelper.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>

CursorHelper::CursorHelper(QObject* parent)
    : QObject(parent)
{
}

QString CursorHelper::pictureFor(const QString& shape)
{
    if (shape == QLatin1String("MoveCursor"))
        return QStringLiteral(":/images/cursor-move-horizontal.png");
    if (shape == QLatin1String("HandPan"))
        return QStringLiteral(":/images/icon-hand-pan-34.png");
    if (shape == QLatin1String("HandGrab"))
        return QStringLiteral(":/images/icon-hand-grab-34.png");
    return QString();
}

void CursorHelper::setApplicationCursor(QString shape)
{
    // Popping comes before the early returns, so an empty or unknown name, or a picture that fails
    // to load, ends with no new override pushed.
    QGuiApplication::restoreOverrideCursor();
    if (shape.isEmpty())
        return;
    const QString path = pictureFor(shape);
    if (path.isEmpty())
        return;
    QPixmap picture;
    if (!picture.load(path))
        return;
    // -1, -1: the hot spot in the middle of the picture.
    QGuiApplication::setOverrideCursor(QCursor(picture, -1, -1));
}
