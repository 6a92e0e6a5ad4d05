#pragma once

#include "Reader.h"

#include <QSharedPointer>
#include <cstdint>
#include <map>
#include <string>

class CmptoDecodeJob;
class CmptoEngine;
class J2IConversionEngine;

// The reader of JPEG 2000 coded tickets: live camera frames (an SDI or a J2K section) and
// recorded clips of one code-stream file per plane. It turns each ticket into a decode job for
// the shared engine and returns at once; the engine completes the frame. Every read runs on the
// clip selector's thread, which alone touches the sequences' sizes; the reader has no lock.
class CmptoReader : public Reader
{
public:
    CmptoReader();
    ~CmptoReader() override;

    static bool canRead(const Ticket& ticket);

    ReadResult read(Ticket& ticket, std::shared_ptr<WritableFrame> frame) override;
    // Lets go of the engines; jobs already submitted still complete their frames.
    void finish() override;

    // Reads the plane file of the ticket's frame into the job's part.
    bool loadPlaneFile(const Ticket& ticket, CmptoDecodeJob& job, const char* plane, int part);

    // The plane file's name from the clip's pattern: text, one "%s" for the plane, then one
    // integer conversion "%d" with an optional "0" flag and width for the frame, then text, and
    // nothing else. false for any other pattern or a name longer than 1023 bytes.
    static bool planeFileName(const std::string& pattern, const char* plane, int frameIndex, std::string& name);

    // A plane sequence keeps the image size of the first of its files the reader loaded: a file
    // of another size fails its frame instead of changing what the sequence is.
    struct ImageSize
    {
        uint32_t width = 0;
        uint32_t height = 0;
        bool operator!=(const ImageSize& other) const { return width != other.width || height != other.height; }
    };
    std::map<std::string, ImageSize> sequenceSizes;

    QSharedPointer<CmptoEngine> engine;
    // Keeps the shared J2I converter (and its reusable jobs) alive for the SDI decode, which
    // reaches it through the installed J2IEngine; the reader does not use it itself.
    QSharedPointer<J2IConversionEngine> j2iEngine;
};
