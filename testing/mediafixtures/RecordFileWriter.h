#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// Files of records written byte by byte: raw SDI captures (frames back to back) and raw frame files
// (an 8-byte header of frame number and 4 reserved bytes before each frame's bytes).
class RecordFileWriter
{
public:
    // The frames back to back, then tailBytes bytes of 0x5A. An empty text on success.
    static QString writeCapture(const QString& path, const std::vector<QByteArray>& frames, int tailBytes = 0);
    // One record per frame, numbered as numbers gives (the same length as frames), then tailBytes.
    static QString writeRawFrames(const QString& path, const std::vector<int>& numbers,
                                  const std::vector<QByteArray>& frames, int tailBytes = 0);
};
