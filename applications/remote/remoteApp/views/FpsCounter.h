#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>

// Turns the frames a provider counts into a frames-per-second figure once per interval. Lives on
// its provider's thread (the GUI thread), where its timer reports; countFrame comes from any
// thread, so frames is atomic and the report takes it with one exchange.
class FpsCounter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int fps READ fps NOTIFY fpsChanged FINAL)

public:
    FpsCounter(int interval, QObject* parent);

    void start();
    void countFrame() { frames.fetch_add(1, std::memory_order_relaxed); }
    int fps() const { return currentFps; }

signals:
    void fpsChanged();

private slots:
    void reportFps();

private:
    QTimer timer;
    std::atomic<int> frames{0};
    int currentFps = 0;
};
