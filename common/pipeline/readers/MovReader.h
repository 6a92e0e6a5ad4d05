#pragma once

#include "OpenedClip.h"
#include "SdiReaderBase.h"

class Ticket;

// Reads a camera MOV clip (or a raw SDI capture, through FFmpeg's raw video) whose video packets
// are whole SDI frames. The clip is opened by the first load and kept until the reader goes; a
// forward read costs one packet, any other frame a seek first. Runs on the clip selector's thread.
class MovReader : public SdiReaderBase
{
public:
    MovReader();
    ~MovReader() override;

    static bool canRead(const Ticket& ticket);
    QString loadFrame(Ticket& ticket) override;
    // The clip's first frame as a frame count, from its "timecode" tag ("HH:MM:SS:FF") at rate;
    // 0 when there is no such tag, it does not parse or its count does not fit an int.
    static int timecodeFrames(const char* tag, AVRational rate);

    OpenedClip clip;
    AVStream* videoStream = nullptr; // in clip, not owned
    // The clip frame the next video packet is, or -1 when that is not known.
    int nextFrame = 1;
    // Products of the clip's time base and frame rate, each of two 32-bit numbers from the file:
    // 64 bits hold them.
    int64_t timestampMultiplier = 1;
    int64_t timestampDivisor = 1;
    // The file name the clip was opened with, as the tickets give it.
    QByteArray clipPath;

private:
    QString openVideo(const QByteArray& path);
};
