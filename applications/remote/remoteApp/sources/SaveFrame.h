#pragma once

#include "ReadableTextureFrame.h"

#include <QRunnable>
#include <QSemaphore>
#include <QString>
#include <memory>

// Writes one frame of a saved set as a PNG file on the user's desktop. Runs on a thread of the
// global pool while the delivering thread waits on done, so the frame cannot be recycled meanwhile;
// done is released whatever happens.
class SaveFrame : public QRunnable
{
public:
    // time is the set's time text, taken once for all its frames.
    SaveFrame(std::shared_ptr<ReadableTextureFrame> frame, QSemaphore* done, QString time);

    void run() override;

    // "<folder>/<device>_sensor<camera>_<time>.png", or with "_<n>" before ".png" when that exists.
    static QString pathFor(const QString& folder, const std::string& device, int camera, const QString& time);
    // The device text as it may name a file: letters and digits only, else empty.
    static QString fileSafeDevice(const std::string& device);
    // Empty on success, else the reason.
    static QString save(ReadableFrame& frame, const QString& folder, const QString& time, QString* writtenPath);

private:
    std::shared_ptr<ReadableTextureFrame> frame;
    QSemaphore* done;
    QString time;
};
