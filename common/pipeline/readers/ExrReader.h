#pragma once

#include "StillReaderBase.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

class HalfConverter;

// Reads half-float EXR images, one file per frame named by the clip path's frame-number
// conversion, into the output pool: depth "Z" for one-channel frames, "R", "G", "B" (and "A") for
// packed ones, scaled by the full scale of the ticket, 2048 x 2048 images halved to 1024 x 1024
// frames, other sizes resampled. Runs on the clip selector's thread; OpenEXR decodes each file on
// 3 threads of its own pool.
class ExrReader : public StillReaderBase
{
public:
    // The layout value of one-channel frames (depth).
    static constexpr int32_t singleChannelLayout = 8;
    // Longest file name a frame may have, in bytes.
    static constexpr int maxFileNameBytes = 1023;

    ExrReader();
    ~ExrReader() override;

    static bool canRead(const Ticket& ticket);
    ReadResult read(Ticket& ticket, std::shared_ptr<WritableFrame> frame) override;

    // The file of a frame: the first "%d", "%<w>d" or "%0<w>d" of pattern takes number and nothing
    // else is interpreted; a name longer than maxFileNameBytes is an error.
    static QString fileName(const QByteArray& pattern, int number, QString* error);

private:
    std::unique_ptr<HalfConverter> converter;
};

// Probes offered with the reader: every one-letter channel of letters is there and HALF.
QString exrCheckChannels(const QString& fileName, const QString& letters);
struct ExrImageSize
{
    QString error;
    int width = 0;
    int height = 0;
};
ExrImageSize exrImageSize(const QString& fileName);
