#pragma once

#include "Reader.h"
#include "SdiMetadataCodec.h"

#include <QByteArray>
#include <QFile>
#include <QSharedPointer>
#include <QString>

class CmptoEngine;
class J2IConversionEngine;

// The common part of the readers of recorded camera frames: once a subclass has loaded a frame's
// bytes, it opens the metadata, stamps the timecode, attaches the frame to the ticket, cuts out
// the ticket camera's code-streams and hands them to the decode engine, which completes the
// output frame. Every call runs on the clip selector's thread; the reader has no lock of its own.
class SdiReaderBase : public Reader
{
public:
    SdiReaderBase();
    ~SdiReaderBase() override;

    ReadResult read(Ticket& ticket, std::shared_ptr<WritableFrame> frame) override;
    // Lets go of the engines; jobs already submitted still complete their frames.
    void finish() override;

    // Loads the ticket's frame into frameData (and sets loadedFrame), then opens it with openSdiFrame.
    virtual QString loadFrame(Ticket& ticket) = 0;

    // Opens a new codec on frameData; on an uncorrectable frame the reader is left without one.
    QString openSdiFrame();
    // The clip frame of the ticket: its frame number, moved by its exposure bracket.
    static int fileFrameNumber(const Ticket& ticket);

    QFile file;
    int loadedFrame = -1;
    QByteArray frameData;
    QSharedPointer<SdiMetadataCodec> metadataCodec;
    // Keeps the shared J2I converter alive for the frames' decode, which reaches it through the
    // installed J2IEngine.
    QSharedPointer<J2IConversionEngine> j2iEngine;
    QSharedPointer<CmptoEngine> decodeEngine;
    int timecodeStart = 0;
    FrameRate frameRate{30, 1};
};
