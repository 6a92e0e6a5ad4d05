#pragma once

#include <QQuickWindow>
#include <QStringList>

// A window that moves itself full-screen onto the headset's screen when the headset runs as an
// extended desktop display, keeping the pointer off it. GUI thread only.
class HMDWindow : public QQuickWindow
{
    Q_OBJECT

public:
    explicit HMDWindow(QWindow* parent = nullptr);
    ~HMDWindow() override;

    Q_INVOKABLE void moveToHmd();
    Q_INVOKABLE void hide();

    // The index of the headset's screen among the names ("Rift DK2", exact; the last of several),
    // else the primary's.
    static int headsetScreenIndex(const QStringList& names, int primary);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};
