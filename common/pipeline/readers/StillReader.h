#pragma once

#include "StillReaderBase.h"
#include "Ticket.h"

#include <deque>
#include <map>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

// Reads DPX, TIFF and PNG sequences (an FFmpeg file-name pattern such as "take_%04d.dpx", or one
// image) through FFmpeg's image-sequence demuxer and the format's decoder, converting the pictures
// with swscale when they are not already in the output pool's sample layout. One stream per clip
// path; each read seeks, so frames may come in any order. Everything runs on the clip selector's
// thread; the reader holds no lock.
class StillReader : public StillReaderBase
{
public:
    // A request waiting for its picture.
    struct PendingFrame
    {
        Ticket ticket;
        std::shared_ptr<WritableFrame> frame;
    };

    // One open sequence with its decoder and the requests in the order they were made.
    class Stream
    {
    public:
        enum State
        {
            Reading = 0,
            Draining = 1,
            Drained = 2,
        };

        Stream(const QByteArray& path, StillReader* owner);
        virtual ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

        QString open(int startNumber);
        QString queueFrame(const Ticket& ticket, const std::shared_ptr<WritableFrame>& frame);
        // Decodes at most one picture: a packet in state Reading, a flush otherwise. gotPicture says
        // whether one came out.
        QString decodeNext(AVFrame* picture, bool& gotPicture);
        PendingFrame takePending();
        bool hasPending() const { return !pending.empty(); }

        QByteArray path;
        AVFormatContext* format = nullptr;
        AVCodecContext* decoder = nullptr;
        State state = Reading;
        StillReader* owner;
        std::deque<PendingFrame> pending;

    private:
        AVPacket* packet = nullptr;
        bool flushSent = false;
    };

    StillReader();
    ~StillReader() override;

    static bool canRead(const Ticket& ticket);
    ReadResult read(Ticket& ticket, std::shared_ptr<WritableFrame> frame) override;
    // Flushes every decoder and delivers the pictures they still hold.
    void finish() override;

    QString openStream(const QByteArray& path, int startNumber, Stream*& stream);
    QString prepareConversion(const Stream& stream);
    ReadResult processDecoded(Stream& stream);
    QString copyToFrame(AVFrame* picture, WritableFrame& frame);

    std::map<QByteArray, std::unique_ptr<Stream>> streams;
    AVFrame* decodePicture = nullptr;
    AVFrame* convertedPicture = nullptr;
    SwsContext* conversion = nullptr;

private:
    // What the pictures were prepared for (the conversion context's source, or the format copied
    // as it is), so that a picture of another shape is refused.
    int sourceWidth = 0;
    int sourceHeight = 0;
    int sourceFormat = -1;
};
