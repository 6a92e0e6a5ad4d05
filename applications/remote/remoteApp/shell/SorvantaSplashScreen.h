#pragma once

#include <QPixmap>
#include <QSplashScreen>

// The start-up splash screen: the application's picture (the resource named after the
// application) at one third of the primary screen's width, centred on the screen. Without the
// picture it stays empty. GUI thread.
class SorvantaSplashScreen : public QSplashScreen
{
    Q_OBJECT

public:
    explicit SorvantaSplashScreen(Qt::WindowFlags flags = {});

    // The picture width for a screen width: a third, the remainder dropped.
    static int pictureWidth(int screenWidth) { return screenWidth / 3; }
    static QPixmap scaledPicture(const QPixmap& picture, int screenWidth);

public slots:
    void closeAndDeleteSplashScreen();
};
