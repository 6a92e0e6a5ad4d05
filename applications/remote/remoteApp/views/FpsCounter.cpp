/*
 * Each timer tick takes the frame count, resets it to zero and divides by the interval in seconds,
 * dropping the fraction: 25 frames in 2000 ms report 12.
 */
#include "FpsCounter.h"

FpsCounter::FpsCounter(int interval, QObject* parent)
    : QObject(parent)
{
    timer.setInterval(interval);
    connect(&timer, &QTimer::timeout, this, &FpsCounter::reportFps);
}

void FpsCounter::start()
{
    timer.start();
}

void FpsCounter::reportFps()
{
    const int counted = frames.exchange(0);
    const double seconds = timer.interval() / 1000.0;
    currentFps = seconds > 0 ? static_cast<int>(counted / seconds) : 0;
    emit fpsChanged();
}
