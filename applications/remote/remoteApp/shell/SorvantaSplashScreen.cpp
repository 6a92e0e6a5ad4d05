/*
 * Loads the picture named after the application, so that name must be set before construction, and
 * scales it to the primary screen.
 */
#include "SorvantaSplashScreen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

SorvantaSplashScreen::SorvantaSplashScreen(Qt::WindowFlags flags)
    : QSplashScreen(QPixmap(), flags)
{
    // Given without suffix: the image reader tries the formats it knows ("Ixa-Remote.png").
    QPixmap picture;
    if (!picture.load(QStringLiteral(":/") + QCoreApplication::applicationName()))
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    setPixmap(scaledPicture(picture, screen->geometry().width()));
}

QPixmap SorvantaSplashScreen::scaledPicture(const QPixmap& picture, int screenWidth)
{
    // A screen 1920 wide gives a picture 640 wide, its height in proportion.
    return picture.scaledToWidth(pictureWidth(screenWidth), Qt::SmoothTransformation);
}

void SorvantaSplashScreen::closeAndDeleteSplashScreen()
{
    close();
    // Deferred, because this slot is called from within the engine's objectCreated signal.
    deleteLater();
}
