/*
 * Reads still images through FFmpeg and delivers them as uploaded frames. Each clip path has one
 * stream, opened on first use and kept. A read queues its ticket and frame on that stream and then
 * takes a single decode step; a picture that comes out goes to the oldest queued entry, which need
 * not be the one just added. The first stream opened decides between a direct copy and a
 * conversion, and that choice then serves every stream. At the end, finish drains the pictures the
 * decoders still hold.
 */
#include "StillReader.h"

#include "Dimensions.h"
#include "ErrorMessage.h"
#include "OpenedClip.h"
#include "StillReaderTicketSection.h"
#include "WritableFrame.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstring>
#include <iostream>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("StillReader", text);
}

// A target pixel format with the swscale flags to reach it. The default format, AV_PIX_FMT_NONE,
// means that no conversion exists.
struct Conversion
{
    AVPixelFormat format = AV_PIX_FMT_NONE;
    int flags = 0;
};

// The converted format for an output layout; AV_PIX_FMT_NONE where none is offered.
Conversion conversionFor(const Dimensions& d)
{
    // Any channel count other than 4 takes the three-channel format, here and in the 16-bit case
    // below.
    if (d.layout == Dimensions::Packed && d.containerBits == 8) {
        return {d.channels == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24, SWS_POINT};
    }
    if (d.layout == Dimensions::Packed && d.containerBits == 16) {
        return {d.channels == 4 ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_RGB48LE, SWS_BICUBIC};
    }
    if (d.layout == Dimensions::PlanarYUV && d.containerBits == 8) {
        return {AV_PIX_FMT_YUV444P, SWS_BICUBIC};
    }
    if (d.layout == Dimensions::PlanarYUV && d.containerBits == 16) {
        return {AV_PIX_FMT_YUV444P16LE, SWS_BICUBIC};
    }
    // The 4:2:0 picture has 8-bit samples; a wider container would be copied past its rows.
    if (d.layout == Dimensions::PlanarYUV420 && d.containerBits == 8) {
        return {AV_PIX_FMT_YUV420P, SWS_BICUBIC};
    }
    // prepareConversion turns this empty result into an error before any scaling context is made.
    return {};
}

} // namespace

// Only the packet is allocated here; whatever can fail with a message is left to open.
StillReader::Stream::Stream(const QByteArray& path, StillReader* owner)
    : path(path)
    , owner(owner)
    , packet(av_packet_alloc())
{
}

// These FFmpeg calls accept pointers that are still null, so a stream whose open failed halfway
// can be destroyed the same way.
StillReader::Stream::~Stream()
{
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    av_packet_free(&packet);
}

// Opens the demuxer, then the decoder of the first stream. After an error the object may be half
// built; openStream then discards it, and the destructor releases what was made.
QString StillReader::Stream::open(int startNumber)
{
    const QString name = QString::fromUtf8(path);
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "start_number", startNumber, 0);
    // The first file must carry exactly the start number.
    av_dict_set_int(&options, "start_number_range", 1, 0);
    int code = avformat_open_input(&format, path.constData(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it has to be
    // freed on success and on failure alike.
    av_dict_free(&options);
    if (code < 0) {
        return ErrorMessage(translated("Failed to open input %1: %2")).arg(name).arg(ffmpegErrorText(code)).warning();
    }
    code = avformat_find_stream_info(format, nullptr);
    // A file without streams may come with a code that is no error, so the message below
    // substitutes AVERROR_STREAM_NOT_FOUND.
    if (code < 0 || format->nb_streams == 0) {
        return ErrorMessage(translated("Failed to load stream information from %1: %2"))
            .arg(name)
            .arg(ffmpegErrorText(code < 0 ? code : AVERROR_STREAM_NOT_FOUND))
            .warning();
    }
    // Stream 0 is the only one decoded; queueFrame seeks on the same index.
    const AVCodecParameters* parameters = format->streams[0]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) {
        return ErrorMessage(translated("Failed to find codec %1"))
            .arg(avcodec_get_name(parameters->codec_id))
            .warning();
    }
    // FFmpeg 5 has no stream codec context: the decoder is made from the stream's parameters.
    decoder = avcodec_alloc_context3(codec);
    // A failed allocation becomes ENOMEM, so the three setup steps share one error branch.
    code = decoder ? avcodec_parameters_to_context(decoder, parameters) : AVERROR(ENOMEM);
    if (code >= 0) {
        // With a single thread there is no frame threading, which would hold pictures back until
        // later packets arrive.
        decoder->thread_count = 1;
        code = avcodec_open2(decoder, codec, nullptr);
    }
    if (code < 0) {
        return ErrorMessage(translated("Failed to open codec %1: %2"))
            .arg(avcodec_get_name(parameters->codec_id))
            .arg(ffmpegErrorText(code))
            .warning();
    }
    if (owner->verbosity >= 2) {
        // The descriptor is null when the pixel format is unknown, hence the fallbacks in the
        // output.
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(decoder->pix_fmt);
        std::cout << "StillReader " << path.constData() << ":" << decoder->width << "x" << decoder->height << " "
                  << (descriptor ? descriptor->name : "none")
                  << "(=" << (descriptor ? av_get_bits_per_pixel(descriptor) : 0) << "/"
                  << (descriptor ? av_get_padded_bits_per_pixel(descriptor) : 0) << "bits)." << std::endl;
    }
    return QString();
}

// Seeks to the ticket's file and notes who is waiting for the picture; the reading itself happens
// in decodeNext. The entry is added only after the seek has worked, so a failed seek leaves
// nothing to undo.
QString StillReader::Stream::queueFrame(const Ticket& ticket, const std::shared_ptr<WritableFrame>& frame)
{
    if (owner->verbosity >= 3) {
        std::cout << "Reading frame " << ticket.frameNumber << " from " << path.constData() << "..." << std::endl;
    }
    // With the image-sequence demuxer, frame n is the n-th file after the first.
    const int code = av_seek_frame(format, 0, ticket.frameNumber, AVSEEK_FLAG_FRAME);
    if (code < 0) {
        return ErrorMessage(translated("Failed to seek %1 to frame %2: %3"))
            .arg(QString::fromUtf8(path))
            .arg(ticket.frameNumber)
            .arg(ffmpegErrorText(code))
            .warning();
    }
    pending.push_back(PendingFrame{ticket, frame});
    return QString();
}

// Takes one step: while Reading it feeds one packet, while Draining it sends the flush once, and
// either way it then asks for at most one picture. Getting no picture is not an error; gotPicture
// just stays false.
QString StillReader::Stream::decodeNext(AVFrame* picture, bool& gotPicture)
{
    gotPicture = false;
    if (state == Reading) {
        const int code = av_read_frame(format, packet);
        // The end of the input also arrives as a negative code, so it is reported as a failed
        // read.
        if (code < 0) {
            return ErrorMessage(translated("Failed to read still frame: %1")).arg(ffmpegErrorText(code)).warning();
        }
        const int sent = avcodec_send_packet(decoder, packet);
        // The decoder keeps its own reference to the data it needs, so the packet can be emptied
        // at once for the next read.
        av_packet_unref(packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            return ErrorMessage(translated("Failed to decode still frame: %1")).arg(ffmpegErrorText(sent)).warning();
        }
    } else if (!flushSent) {
        // An empty packet tells the decoder to give up what it still holds.
        const int sent = avcodec_send_packet(decoder, nullptr);
        // Later drain steps must only receive: a decoder that has been flushed answers another
        // send with AVERROR_EOF.
        flushSent = true;
        if (sent < 0 && sent != AVERROR_EOF) {
            return ErrorMessage(translated("Failed to decode still frame: %1")).arg(ffmpegErrorText(sent)).warning();
        }
    }
    const int received = avcodec_receive_frame(decoder, picture);
    if (received == 0) {
        gotPicture = true;
    } else if (received != AVERROR(EAGAIN) && received != AVERROR_EOF) {
        return ErrorMessage(translated("Failed to decode still frame: %1")).arg(ffmpegErrorText(received)).warning();
    }
    // A drain step that yields nothing proves the decoder empty. finish relies on this change of
    // state to stop.
    if (state == Draining && !gotPicture) {
        state = Drained;
    }
    return QString();
}

// Hands out entries in the order they were queued. The queue must not be empty; processDecoded
// checks hasPending first.
StillReader::PendingFrame StillReader::Stream::takePending()
{
    PendingFrame next = std::move(pending.front());
    pending.pop_front();
    return next;
}

StillReader::StillReader()
{
    initFFmpeg();
    setObjectName(QStringLiteral("StillReader"));
}

// The free calls accept null, so a reader that never prepared a conversion is destroyed the same
// way.
StillReader::~StillReader()
{
    streams.clear();
    sws_freeContext(conversion);
    av_frame_free(&convertedPicture);
    av_frame_free(&decodePicture);
}

// Goes by the end of the clip name alone, and the match is case-sensitive: "a.tiff" is accepted,
// "a.tif" and "a.PNG" are not.
bool StillReader::canRead(const Ticket& ticket)
{
    static const QRegularExpression still(QStringLiteral("\\.(dpx|tiff|png)$"));
    return still.match(QString::fromUtf8(ticket.clipName.c_str())).hasMatch();
}

// Queues the ticket and advances its stream by one step. Success does not promise that this
// ticket's frame is filled: the decoder may have returned an earlier picture or none, and the
// entry then waits for a later read or for finish.
ReadResult StillReader::read(Ticket& ticket, std::shared_ptr<WritableFrame> frame)
{
    ReadResult base = StillReaderBase::read(ticket, frame);
    if (!base.error.isEmpty()) {
        return base;
    }
    const auto section = ticket.get<StillReaderTicketSection>();
    Stream* stream = nullptr;
    // A ticket without the section starts at file number 0. The number matters only when this path
    // is opened for the first time.
    QString error = openStream(QByteArray::fromStdString(ticket.clipName), section ? section->startNumber : 0, stream);
    if (!error.isEmpty()) {
        return toResult(error);
    }
    // decodePicture also serves as the mark that the conversion is settled. A failed preparation
    // leaves it null, so the next read tries again.
    if (!decodePicture) {
        error = prepareConversion(*stream);
        if (!error.isEmpty()) {
            return toResult(error);
        }
    }
    error = stream->queueFrame(ticket, frame);
    if (!error.isEmpty()) {
        return toResult(error);
    }
    ReadResult result = processDecoded(*stream);
    // processDecoded may already have taken this entry off the queue, so the last one is removed
    // only if it still holds this very frame.
    if (!result.error.isEmpty() && stream->hasPending() && stream->pending.back().frame == frame) {
        // The clip selector hands this frame on, failed; a later picture must not land in it.
        stream->pending.pop_back();
    }
    return result;
}

// Returns the stream kept for the path, ignoring startNumber in that case, or opens a new one. A
// stream that fails to open is not stored, so a later ticket for the same path tries afresh.
QString StillReader::openStream(const QByteArray& path, int startNumber, Stream*& stream)
{
    const auto found = streams.find(path);
    if (found != streams.end()) {
        stream = found->second.get();
        return QString();
    }
    auto opened = std::make_unique<Stream>(path, this);
    const QString error = opened->open(startNumber);
    if (!error.isEmpty()) {
        return error;
    }
    // The pointer stays good after the move below, because the map takes over ownership while the
    // Stream itself stays where it is.
    stream = opened.get();
    streams.emplace(path, std::move(opened));
    return QString();
}

// Decides once how decoded pictures reach the output. If the decoded format already matches the
// output, pictures are copied directly; otherwise a target picture and a swscale context are
// built. Members are set only after the steps that can report an error, so a failure leaves them
// as they were.
QString StillReader::prepareConversion(const Stream& stream)
{
    const Dimensions d = outputDimensions();
    const AVPixelFormat decoded = AVPixelFormat(stream.decoder->pix_fmt);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(decoded);
    const int planes = d.layout == Dimensions::Packed ? 1 : d.channels;
    if (descriptor && av_pix_fmt_count_planes(decoded) == planes &&
        av_get_padded_bits_per_pixel(descriptor) == d.containerBits * d.channels &&
        av_get_bits_per_pixel(descriptor) == d.bitDepth) {
        if (verbosity >= 2) {
            std::cout << "  No need to scale the input." << std::endl;
        }
        // conversion stays null on this path, which is how copyToFrame knows to copy the decoded
        // picture itself.
        sourceFormat = decoded;
        decodePicture = av_frame_alloc();
        return QString();
    }
    const auto fail = [](const char* text) {
        const QString error = ErrorMessage(translated(text)).warning();
        std::cerr << error.toStdString() << std::endl;
        return error;
    };
    const Conversion target = conversionFor(d);
    AVFrame* converted = av_frame_alloc();
    if (!converted) {
        return fail("Could not allocate temp video frame");
    }
    if (verbosity >= 2 && target.format != AV_PIX_FMT_NONE) {
        std::cout << "  Scaling with ffmpeg to " << av_get_pix_fmt_name(target.format) << std::endl;
    }
    // av_frame_get_buffer works out the planes from these three fields, so they must be set first.
    converted->format = target.format;
    converted->width = d.width;
    converted->height = d.height;
    // The 32-byte alignment can pad the rows: a 100-pixel RGB24 row has 300 bytes, which is no
    // multiple of 32. copyToFrame therefore has to go by linesize.
    if (target.format == AV_PIX_FMT_NONE || d.width <= 0 || d.height <= 0 || av_frame_get_buffer(converted, 32) < 0) {
        av_frame_free(&converted);
        return fail("Could not allocate temp frame.");
    }
    // A file whose picture FFmpeg could not make out (an empty or cut image) leaves the decoder without
    // a format or size, which swscale would assert on rather than refuse.
    const bool knownSource =
        descriptor && stream.decoder->width > 0 && stream.decoder->height > 0 && sws_isSupportedInput(decoded) > 0;
    SwsContext* context = knownSource ? sws_getContext(stream.decoder->width, stream.decoder->height, decoded, d.width,
                                                       d.height, target.format, target.flags, nullptr, nullptr, nullptr)
                                      : nullptr;
    if (!context) {
        av_frame_free(&converted);
        return fail("Could not initialize the conversion context");
    }
    av_frame_free(&convertedPicture);
    sws_freeContext(conversion);
    convertedPicture = converted;
    conversion = context;
    // The context fits only this source size and format, so copyToFrame compares every picture
    // with these values.
    sourceWidth = stream.decoder->width;
    sourceHeight = stream.decoder->height;
    sourceFormat = decoded;
    decodePicture = av_frame_alloc();
    return QString();
}

// The step shared by read and finish: decodes, and if a picture came out, copies it into the
// oldest waiting frame and uploads that frame. A step without a picture counts as success.
ReadResult StillReader::processDecoded(Stream& stream)
{
    bool gotPicture = false;
    const QString error = stream.decodeNext(decodePicture, gotPicture);
    if (!error.isEmpty()) {
        return toResult(error);
    }
    bool uploaded = true;
    QString copyError;
    // A picture that no entry is waiting for is dropped by the unref below.
    if (gotPicture && stream.hasPending()) {
        PendingFrame next = stream.takePending();
        copyError = copyToFrame(decodePicture, *next.frame);
        if (copyError.isEmpty()) {
            // upload is given only the frame, so the ticket has to be on it beforehand.
            next.frame->ticket() = next.ticket;
            uploaded = upload(next.frame);
        }
        // On failure the clip selector fails the ticket and hands on the frame itself.
    }
    // Runs before the error returns, so the picture's buffers are released whether or not the copy
    // worked.
    av_frame_unref(decodePicture);
    if (!copyError.isEmpty()) {
        return toResult(copyError);
    }
    if (!uploaded) {
        return toResult(ErrorMessage(translated("Failed to process frame")).warning());
    }
    return ReadResult{QString(), true};
}

// Writes one picture into the frame's host memory, through the conversion if there is one. The
// source is checked first, since files of one sequence can differ in size or format.
QString StillReader::copyToFrame(AVFrame* picture, WritableFrame& frame)
{
    const Dimensions& d = frame.dimensions();
    if (conversion) {
        if (picture->width != sourceWidth || picture->height != sourceHeight || picture->format != sourceFormat) {
            return ErrorMessage(translated("Still frame of %1x%2 differs from the %3x%4 the reader converts"))
                .arg(picture->width)
                .arg(picture->height)
                .arg(sourceWidth)
                .arg(sourceHeight)
                .warning();
        }
        // The picture is converted in one call, as a single slice from row 0 over its full height.
        sws_scale(conversion, picture->data, picture->linesize, 0, picture->height, convertedPicture->data,
                  convertedPicture->linesize);
    } else if (picture->width != d.width || picture->height != d.height || picture->format != sourceFormat) {
        // Copied as it is, a picture of another size or format would run past the frame or leave it
        // part stale.
        const char* format = av_get_pix_fmt_name(AVPixelFormat(picture->format));
        return ErrorMessage(translated("Still frame of %1x%2 %3 does not fit the %4x%5 frame"))
            .arg(picture->width)
            .arg(picture->height)
            .arg(format ? format : "")
            .arg(d.width)
            .arg(d.height)
            .warning();
    }
    const AVFrame* source = conversion ? convertedPicture : picture;
    auto* destination = static_cast<uint8_t*>(frame.hostData());
    const int planes = d.layout == Dimensions::Packed ? 1 : d.channels;
    // Bytes in one row of one plane. For 1920 pixels, packed 8-bit RGB gives 3 * 1920 / 1 * 8 / 8
    // = 5760; three 16-bit planes give 3 * 1920 / 3 * 16 / 8 = 3840 each.
    const size_t rowBytes = size_t(d.channels) * size_t(d.width) / size_t(planes) * size_t(d.containerBits) / 8;
    const size_t planeBytes = rowBytes * size_t(d.height);
    // Stops at the first plane the picture lacks, so a source with fewer planes is not read
    // through a null pointer.
    for (int p = 0; p < planes && p < AV_NUM_DATA_POINTERS && source->data[p]; ++p) {
        // The 4:2:0 chroma planes are half as wide and high; each goes to the start of its frame plane.
        const bool halved = d.layout == Dimensions::PlanarYUV420 && p > 0;
        // Odd sizes round up, so the last chroma sample is kept: a row of 5 luma bytes has 3
        // chroma bytes, while 1920 by 1080 gives 960 by 540.
        const size_t bytes = halved ? (rowBytes + 1) / 2 : rowBytes;
        const int rows = halved ? (source->height + 1) / 2 : source->height;
        uint8_t* out = destination + size_t(p) * planeBytes;
        const uint8_t* in = source->data[p];
        // Without padding the rows lie end to end, and the plane can be copied in one go.
        if (size_t(source->linesize[p]) == bytes) {
            std::memcpy(out, in, bytes * size_t(rows));
            continue;
        }
        // Source rows are linesize apart but are written without gaps, which drops the padding.
        for (int y = 0; y < rows; ++y) {
            std::memcpy(out + size_t(y) * bytes, in + size_t(y) * size_t(source->linesize[p]), bytes);
        }
    }
    return QString();
}

// Gets out the pictures the decoders still hold and delivers them to the frames still queued.
void StillReader::finish()
{
    // Without a decode picture (every read failed to prepare one) nothing was queued or decoded:
    // there is nothing to flush.
    for (auto& entry : streams) {
        entry.second->state = decodePicture ? Stream::Draining : Stream::Drained;
    }
    // Each pass gives every draining stream one step. A decoder holding two pictures needs three:
    // the first sends the flush and yields one, the second yields the other, and the third finds
    // nothing and sets Drained.
    for (;;) {
        bool draining = false;
        for (auto& entry : streams) {
            if (entry.second->state != Stream::Draining) {
                continue;
            }
            draining = true;
            // A decode error leaves the stream in Draining, so carrying on could meet the same
            // error without end. The first error therefore ends the drain for all streams.
            if (!processDecoded(*entry.second).error.isEmpty()) {
                return;
            }
        }
        if (!draining) {
            return;
        }
    }
}
