/*
 * Decodes one EXR file into the host memory of a frame and uploads it. The pool's layout decides
 * which channels are wanted, the file's header is checked against the reader's limits, and only
 * then does the converter provide the half buffer that OpenEXR fills. The converter afterwards
 * turns the halves into frame samples. OpenEXR and the stream report failures by exceptions, which
 * are caught here and returned as text. The two probes at the end work on the header alone and
 * need no reader, so they set the header limits themselves.
 */
#include "ExrReader.h"

#include "Dimensions.h"
#include "ErrorMessage.h"
#include "ExrInputStream.h"
#include "ExrReaderTicketSection.h"
#include "HalfConverter.h"
#include "WritableFrame.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfRgbaFile.h>
#include <OpenEXR/ImfThreading.h>
#include <QCoreApplication>
#include <QRegularExpression>
#include <exception>
#include <mutex>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("ExrReader", text);
}

constexpr int decodeThreads = 3;
// Beyond any camera or rendered frame. The half buffer is made from the header before any pixel is
// read, so its size is bounded by what the reader can use, an 8192 x 8192 image of four channels
// (512 MiB), not by the header alone: a file of a few kilobytes could otherwise claim gigabytes.
constexpr int64_t maxImageSide = 32768;
constexpr int64_t maxImageSamples = int64_t(8192) * 8192 * 4;

// OpenEXR makes its line buffers and offset tables from a header's data window before the reader
// sees the window, so that a header of a few bytes could make it allocate gigabytes. It refuses, while
// it reads the header, windows and tiles beyond twice the reader's own bound; those in between get the
// reader's own text.
void limitExrHeaders()
{
    // The limits are static in OpenEXR and hold for the whole process. The constructor and both
    // probes come through here, possibly on different threads, so they are set under call_once.
    static std::once_flag once;
    std::call_once(once, [] {
        // This lets sides up to 65536 through. Sides of 32769 to 65536 are then refused in read()
        // with its own message.
        Imf::Header::setMaxImageSize(int(2 * maxImageSide), int(2 * maxImageSide));
        Imf::Header::setMaxTileSize(int(2 * maxImageSide), int(2 * maxImageSide));
    });
}

QString readFailed(const QString& name, const char* what)
{
    return ErrorMessage(translated("Reading %1 failed: %2")).arg(name).arg(QString::fromUtf8(what)).warning();
}

} // namespace

ExrReader::ExrReader()
    : converter(std::make_unique<HalfConverter>())
{
    setObjectName(QStringLiteral("ExrReader"));
    // This sizes OpenEXR's global pool, which other users of the library in the process share.
    Imf::setGlobalThreadCount(decodeThreads);
    limitExrHeaders();
}

ExrReader::~ExrReader() = default;

bool ExrReader::canRead(const Ticket& ticket)
{
    // The match is case-sensitive and tied to the end of the name, so "a.EXR" is not taken.
    static const QRegularExpression exr(QStringLiteral("\\.(exr)$"));
    return exr.match(QString::fromUtf8(ticket.clipName.c_str())).hasMatch();
}

// Splices the formatted number into the text around the first conversion: "shot_%04d.exr" with 12
// gives "shot_0012.exr". A pattern without a conversion comes back unchanged, so each number names
// the same file. An overlong name gives an empty string, and error may be null.
QString ExrReader::fileName(const QByteArray& pattern, int number, QString* error)
{
    // The path is never handed to a printf-style formatter: only this one conversion is filled.
    static const QRegularExpression conversion(QStringLiteral("%(0?)(\\d{0,4})d"));
    // At most four width digits are accepted after the optional zero, which bounds the padding
    // asprintf can produce. "%12345d" does not match and stays in the name as text.
    const QString text = QString::fromUtf8(pattern);
    const QRegularExpressionMatch match = conversion.match(text);
    QString name = text;
    if (match.hasMatch()) {
        const bool zeros = !match.captured(1).isEmpty();
        const int width = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
        const QString digits = QString::asprintf(zeros ? "%0*d" : "%*d", width, number);
        name = text.left(match.capturedStart()) + digits + text.mid(match.capturedEnd());
    }
    // Counted in UTF-8 bytes, since a character outside ASCII takes more than one.
    if (name.toUtf8().size() > maxFileNameBytes) {
        if (error) {
            *error = ErrorMessage(translated("EXR file name for frame %1 is longer than %2 bytes"))
                         .arg(number)
                         .arg(maxFileNameBytes)
                         .warning();
        }
        return QString();
    }
    return name;
}

ReadResult ExrReader::read(Ticket& ticket, std::shared_ptr<WritableFrame> frame)
{
    ReadResult base = StillReaderBase::read(ticket, frame);
    if (!base.error.isEmpty()) {
        return base;
    }
    QString error;
    const QString name = fileName(QByteArray::fromStdString(ticket.clipName), fileNumber(ticket), &error);
    if (!error.isEmpty()) {
        return toResult(error);
    }
    const Dimensions& d = frame->dimensions();
    std::vector<std::string> channels;
    // Depth keeps this factor of 1; only packed frames are scaled to the pool's range.
    float scale = 1.0f;
    if (d.layout == singleChannelLayout) {
        channels = {"Z"};
    } else if (d.layout == Dimensions::Packed) {
        const auto section = ticket.get<ExrReaderTicketSection>();
        // The lower bound keeps a zero or negative full scale from giving a division by zero or a
        // negative factor. With a maxValue() of 65535 and a full scale of 2.0 the factor is
        // 32767.5, so an EXR value of 2.0 becomes 65535.
        const float fullScale = std::max(section ? section->fullScale : 1.0f, 0.000001f);
        scale = float(d.maxValue()) / fullScale;
        // Other channel counts leave the list empty and are refused below.
        if (d.channels == 3) {
            channels = {"R", "G", "B"};
        } else if (d.channels == 4) {
            channels = {"R", "G", "B", "A"};
        }
    }
    if (channels.empty()) {
        // Uploading the host memory as it was would show another frame's picture.
        return toResult(ErrorMessage(translated("No EXR channels are read into a %1 pool of %2 channels"))
                            .arg(QString::fromLatin1(Dimensions::layoutName(d.layout)))
                            .arg(d.channels)
                            .warning());
    }
    try {
        ExrInputStream stream(name);
        Imf::InputFile file(stream, decodeThreads);
        const Imath::Box2i window = file.header().dataWindow();
        // OpenEXR addresses a slice by absolute pixel coordinates, and the converter's slices
        // start at pixel (0, 0). A window with another origin would be written at the wrong place
        // in the buffer.
        if (window.min.x != 0 || window.min.y != 0) {
            return toResult(ErrorMessage(translated("EXR with nonzero min x/y is not supported")).warning());
        }
        // The window's maximum is inclusive, hence the 1, and it is widened first because it may
        // be the largest int.
        const int64_t width = int64_t(window.max.x) + 1;
        const int64_t height = int64_t(window.max.y) + 1;
        // The sides are tested before the product, which therefore stays within 64 bits. One
        // channel of 16384 x 16384 is exactly the limit of 268435456 samples and passes; three
        // channels of that size do not.
        if (width < 1 || height < 1 || width > maxImageSide || height > maxImageSide ||
            width * height * int64_t(channels.size()) > maxImageSamples) {
            return toResult(ErrorMessage(translated("EXR data window of %1x%2 is not supported"))
                                .arg(QString::number(width))
                                .arg(QString::number(height))
                                .warning());
        }
        Imf::FrameBuffer frameBuffer;
        // This allocates the half buffer, so it has to follow the size checks above.
        error = converter->setupFrameBuffer(file, frameBuffer, int(width), int(height), channels);
        if (!error.isEmpty()) {
            return toResult(error);
        }
        int step = 1;
        bool scaling = false;
        // Exactly this pair of sizes is halved by taking every second pixel without filtering. Any
        // other difference in size goes through resampling.
        if (d.width == 1024 && d.height == 1024 && width == 2048 && height == 2048) {
            step = 2;
        } else {
            scaling = d.width != width || d.height != height;
        }
        // The frame buffer has to be set before readPixels, which writes through its slices into
        // the converter's buffer. convert() then reads that buffer.
        file.setFrameBuffer(frameBuffer);
        file.readPixels(window.min.y, window.max.y);
        error = converter->convert(frame, step, scaling, scale);
        if (!error.isEmpty()) {
            return toResult(error);
        }
    } catch (const std::exception& e) {
        return toResult(readFailed(name, e.what()));
    }
    frame->ticket() = ticket;
    return ReadResult{QString(), upload(frame)};
}

// Stops at the first letter that is missing or not HALF and returns its message; an empty text
// means that all passed. With no letters it still opens the file and so reports one that cannot be
// read.
QString exrCheckChannels(const QString& fileName, const QString& letters)
{
    limitExrHeaders();
    try {
        ExrInputStream stream(fileName);
        Imf::InputFile file(stream, Imf::globalThreadCount());
        const Imf::ChannelList& list = file.header().channels();
        for (const QChar letter : letters) {
            const Imf::Channel* channel = list.findChannel(QString(letter).toStdString());
            if (!channel) {
                return ErrorMessage(translated("Channel %1 is missing from %2."))
                    .arg(QString(letter))
                    .arg(fileName)
                    .warning();
            }
            if (channel->type != Imf::HALF) {
                return ErrorMessage(translated("Currently only EXR with half values are supported")).warning();
            }
        }
    } catch (const std::exception& e) {
        return readFailed(fileName, e.what());
    }
    return QString();
}

// Unlike read(), this accepts a window that does not start at zero. On failure error is set and
// both sides stay 0.
ExrImageSize exrImageSize(const QString& fileName)
{
    ExrImageSize size;
    limitExrHeaders();
    try {
        ExrInputStream stream(fileName);
        Imf::RgbaInputFile file(stream, decodeThreads);
        const Imath::Box2i window = file.dataWindow();
        // Both ends of the window are inclusive: 10 to 1929 is 1920 pixels.
        size.width = window.max.x - window.min.x + 1;
        size.height = window.max.y - window.min.y + 1;
    } catch (const std::exception& e) {
        size.error = readFailed(fileName, e.what());
    }
    return size;
}
