// Any bytes as a camera clip or raw SDI capture, opened through the FFmpeg clip layer, inspected by
// every probe and read frame by frame by the MOV reader. A clip's SDI frames are 5,529,600 bytes
// each, far beyond what a fuzzer mutates, so the input names them: each "IXAFS" followed by a
// variant byte becomes a whole camera frame (clean, without its signature, or with metadata past
// correction), and "IXAFP" followed by a 24-bit length becomes that many bytes of a fixed pattern
// (the audio between the frames). The first byte picks the file name's extension, whether the path
// forms of the probes run too and the stream index they ask for; the next two the frames read.
// Every probe and read gives its value or an error text, never both and never a crash.
#include "ClipProbe.h"
#include "CmptoEngine.h"
#include "FuzzQtSupport.h"
#include "J2IConversionEngine.h"
#include "MovReader.h"
#include "OpenedClip.h"
#include "SdiMetadata.h"
#include "SdiMetadataCodec.h"
#include "Ticket.h"

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QSharedPointer>
#include <QTemporaryDir>
#include <QtGlobal>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using Codec = SdiMetadataCodec;
constexpr char frameToken[] = "IXAFS";
constexpr char patternToken[] = "IXAFP";
constexpr size_t tokenBytes = 5;
// Beyond a few frames an input only costs time: FFmpeg reads them all alike.
constexpr int maxFrames = 4;
constexpr size_t maxPatternBytes = size_t(1) << 20;

// The three camera frames an input may name, and one file per name extension, all made once.
struct Clips
{
    QByteArray frames[3];
    QByteArray pattern = QByteArray(int(maxPatternBytes), 0);
    QTemporaryDir folder{fuzzScratchFolderTemplate()};
    struct File
    {
        QByteArray path;
        int fd = -1;
    };
    // The raw extensions open as raw video; ".MOV" is probed like ".mov" but not checked as a camera MOV.
    File files[4];

    Clips()
    {
        SdiMetadata record;
        record.clear();
        record.blockStart[0] = 1;
        SdiDeviceBlock device = SdiDeviceBlock::create();
        device.setU32(4, 2);
        device.setU32(8, 1000);
        record.appendBlock(device);
        record.appendBlock(SdiCameraBlock::create(0));
        const QByteArray clean = Codec::encodeFrame(record, {});
        if (std::size_t(clean.size()) != Codec::frameBytes) {
            std::abort();
        }
        frames[0] = clean;
        // Every bit of the signature inverted: not a camera frame.
        frames[1] = clean;
        auto* foreign = reinterpret_cast<uint32_t*>(frames[1].data());
        for (int i = 0; i < 3; ++i) {
            foreign[Codec::signatureIndex + i] ^= 0xFFFFFFFFu;
        }
        // Two symbols of the last metadata chunk changed: beyond what its parity corrects. The header
        // rows carry 16 words each before a row's payload.
        frames[2] = clean;
        auto* damaged = reinterpret_cast<uint32_t*>(frames[2].data());
        constexpr int rowPayload = Codec::rowWords - Codec::headerWordsPerRow;
        for (const int j : {2 + 8 * 5, 2 + 8 * 9}) {
            const int k = Codec::chunkWords * 3 + j / 3;
            damaged[k / rowPayload * Codec::rowWords + Codec::headerWordsPerRow + k % rowPayload] ^=
                1u << (10 * (j % 3) + 3);
        }
        for (int b = 0; b < pattern.size(); ++b) {
            pattern[b] = char((b * 7) & 0xFF);
        }
        const char* extensions[] = {".mov", ".ixaraw", ".ixaexb", ".MOV"};
        for (int i = 0; i < 4; ++i) {
            files[i].path = folder.filePath(QStringLiteral("clip%1").arg(QLatin1String(extensions[i]))).toUtf8();
            files[i].fd = ::open(files[i].path.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
            if (files[i].fd < 0) {
                std::abort();
            }
        }
    }
    ~Clips()
    {
        for (const File& file : files) {
            ::close(file.fd);
        }
    }
};

Clips& clips()
{
    static Clips c;
    return c;
}

// Writes the input's file: its bytes with every token replaced by what it names, piece by piece
// (a frame is written from where it is kept, never copied).
void writeExpanded(const Clips::File& file, const uint8_t* data, size_t size)
{
    const Clips& c = clips();
    if (::ftruncate(file.fd, 0) != 0) {
        std::abort();
    }
    off_t end = 0;
    const auto put = [&](const char* bytes, size_t count) {
        if (count > 0 && ::pwrite(file.fd, bytes, count, end) != ssize_t(count)) {
            std::abort();
        }
        end += off_t(count);
    };
    int frames = 0;
    size_t plain = 0;
    size_t i = 0;
    while (i < size) {
        const char* at = reinterpret_cast<const char*>(data + i);
        const size_t left = size - i;
        const bool frame = left >= tokenBytes + 1 && std::memcmp(at, frameToken, tokenBytes) == 0 && frames < maxFrames;
        const bool pattern = left >= tokenBytes + 3 && std::memcmp(at, patternToken, tokenBytes) == 0;
        if (!frame && !pattern) {
            ++i;
            continue;
        }
        put(reinterpret_cast<const char*>(data + plain), i - plain);
        if (frame) {
            const QByteArray& bytes = c.frames[data[i + tokenBytes] % 3];
            put(bytes.constData(), size_t(bytes.size()));
            ++frames;
            i += tokenBytes + 1;
        } else {
            const size_t length = std::min<size_t>(maxPatternBytes, size_t(data[i + 5]) | size_t(data[i + 6]) << 8 |
                                                                        size_t(data[i + 7]) << 16);
            put(c.pattern.constData(), length);
            i += tokenBytes + 3;
        }
        plain = i;
    }
    put(reinterpret_cast<const char*>(data + plain), size - plain);
}

// A probe's value stands only without an error.
void checkFrame(const ClipFrame& frame, bool mayBeEmpty)
{
    if (!frame.error.isEmpty() && frame.bytes) {
        std::abort();
    }
    if (frame.error.isEmpty() && !frame.bytes && !mayBeEmpty) {
        std::abort();
    }
    if (frame.bytes) {
        // The whole frame is there to read.
        volatile uint8_t last = frame.bytes.get()[sdiFrameBytes - 1];
        (void)last;
    }
}

void probeOpened(const OpenedClip& clip, int index)
{
    for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_DATA}) {
        const auto found = findStream(clip, type, index);
        if (found.first.isEmpty() != (found.second != nullptr)) {
            std::abort();
        }
        clipStreamLength(clip, type, index);
        const Probed<AVRational> rate = clipRate(clip, type, index);
        if (rate.error.isEmpty() && type == AVMEDIA_TYPE_VIDEO && rate.value.num == 0) {
            std::abort();
        }
    }
    if (clip.context) {
        checkCameraMov(clip.context);
    }
    checkFrame(readFirstVideoFrame(clip), false);
    checkFrame(firstMetadataFrame(clip), true);
    seekToStart(clip);
    verifyCameraClip(clip);
}

void probePaths(const QByteArray& path, int index)
{
    clipStreamLength(path, AVMEDIA_TYPE_VIDEO, index);
    clipRateValue(path, AVMEDIA_TYPE_AUDIO, index);
    clipFrameSize(path, AVMEDIA_TYPE_VIDEO, index);
    clipAudioChannelCount(path);
    checkFrame(readFirstVideoFrame(path), false);
    verifyCameraClip(path);
}

// The frames a player asks for: one, the next (read without a seek), the same again, one far off, and
// one before the start.
void readFrames(const QByteArray& path, uint8_t first, uint8_t far)
{
    Ticket ticket;
    ticket.clipName = path.toStdString();
    if (!MovReader::canRead(ticket)) {
        return;
    }
    MovReader reader;
    const int farFrames[] = {0, 7, 100000, INT_MAX - 1};
    const int numbers[] = {first % 4, first % 4 + 1, first % 4 + 1, far & 0x80 ? farFrames[far & 3] : far % 16, -1};
    for (const int n : numbers) {
        ticket.frameNumber = n;
        const QString error = reader.loadFrame(ticket);
        // A loaded frame is a whole one with its metadata opened; a refused one that was read
        // leaves no codec behind, so that asking again fails too.
        if (error.isEmpty() && (!reader.metadataCodec || reader.frameData.size() != sdiFrameBytes)) {
            std::abort();
        }
        if (!error.isEmpty() && n >= 0 && reader.loadedFrame == n && reader.metadataCodec) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    dropQtMessages();
    clips();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    // The decode engines stay for the whole run, as they do while the clip selector's readers come and go.
    static const QSharedPointer<J2IConversionEngine> converter = J2IConversionEngine::instance();
    static const QSharedPointer<CmptoEngine> decoder = CmptoEngine::instance();
    const uint8_t control = data[0];
    const Clips::File& file = clips().files[control & 3];
    const int indices[] = {-1, 0, 1, 5};
    const int index = indices[control >> 3 & 3];
    writeExpanded(file, data + 3, size - 3);

    {
        const OpenedClip clip = openClip(file.path);
        if (clip.error.isEmpty() != (clip.context != nullptr)) {
            std::abort();
        }
        probeOpened(clip, index);
    }
    if (control & 4) {
        probePaths(file.path, index);
    }
    readFrames(file.path, data[1], data[2]);
    return 0;
}
