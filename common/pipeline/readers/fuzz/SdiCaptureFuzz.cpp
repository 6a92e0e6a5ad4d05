// A raw SDI capture of two camera frames, damaged and cut by arbitrary bytes, loaded by the capture
// reader and cut into the camera's code-streams as a recorded ticket is. The first byte picks the
// frame asked for (with an exposure bracket's offset when bit 2 is set) and where the file ends;
// the rest is records of (region, offset, xor mask) on the frame's words as the file holds them.
// The reader gives a frame with an opened codec, or an error and none.
#include "CmptoEngine.h"
#include "ExposureBracketingTicketSection.h"
#include "FuzzQtSupport.h"
#include "J2IConversionEngine.h"
#include "J2KTicketSection.h"
#include "SDITicketSection.h"
#include "SdiFrameReader.h"
#include "SdiMetadata.h"
#include "SdiMetadataCodec.h"
#include "Ticket.h"

#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Codec = SdiMetadataCodec;
constexpr int FrameCount = 2;
constexpr std::uint64_t FrameBytes = Codec::frameBytes;

// Two frames of one device with one camera, each of its four parts carrying 6000 made-up bytes, as
// four capture files in memory: whole, and cut where the first input byte may ask. Each input changes
// only the words it damages and puts them back afterwards, so that no input writes or cuts a whole file.
struct Capture
{
    struct File
    {
        std::string path;
        std::uint64_t bytes = 0;
        int fd = -1;
    };

    std::vector<uint32_t> frames;
    QTemporaryDir folder{fuzzScratchFolderTemplate()};
    // The whole capture, one frame and a half, one frame, or a frame cut inside its head.
    File files[4];

    Capture()
        : frames(std::size_t(FrameCount) * Codec::frameWords)
    {
        std::vector<uint8_t> bytes(6000);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = uint8_t(i * 37 + (i >> 5));
        }
        bytes[0] = 0xFF;
        bytes[1] = 0x4F;
        for (int f = 0; f < FrameCount; ++f) {
            SdiMetadata record;
            record.blockStart[0] = 1;
            SdiDeviceBlock device = SdiDeviceBlock::create();
            device.setU32(8, uint32_t(1000 + f));
            record.appendBlock(device);
            SdiCameraBlock camera = SdiCameraBlock::create(0);
            std::vector<SdiCodedPart> parts;
            const int chunks = Codec::chunksForBytes(bytes.data(), bytes.size());
            for (int letter = 0; letter < 4; ++letter) {
                const int first = 4 + letter * chunks;
                camera.setLocation(letter, first, chunks);
                parts.push_back({first, chunks, bytes.data(), bytes.size()});
            }
            record.appendBlock(camera);
            Codec::encodeFrame(frames.data() + std::size_t(f) * Codec::frameWords, FrameBytes, record, parts);
        }
        const std::uint64_t ends[] = {FrameCount * FrameBytes, FrameBytes + FrameBytes / 2, FrameBytes, 4000};
        for (int i = 0; i < 4; ++i) {
            File& file = files[i];
            file.path = folder.filePath(QStringLiteral("capture-%1.ixaraw").arg(i)).toStdString();
            file.bytes = ends[i];
            file.fd = ::open(file.path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
            restore(file, 0, file.bytes);
        }
    }
    ~Capture()
    {
        for (const File& file : files) {
            ::close(file.fd);
        }
    }
    // Puts back the file's bytes from..to as the capture has them.
    void restore(const File& file, std::uint64_t from, std::uint64_t to) const
    {
        if (::pwrite(file.fd, reinterpret_cast<const char*>(frames.data()) + from, to - from, off_t(from)) < 0) {
            std::abort();
        }
    }
};

Capture& capture()
{
    static Capture c;
    return c;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    dropQtMessages();
    capture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    Capture& c = capture();
    // The engines stay for the whole run, as they do for a reader's clip.
    static const QSharedPointer<J2IConversionEngine> converter = J2IConversionEngine::instance();
    static const QSharedPointer<CmptoEngine> decoder = CmptoEngine::instance();
    const uint8_t control = data[0];
    const int frame = control & 1;
    const int offset = control & 4 ? int(control >> 3 & 3) - 1 : 0;
    const Capture::File& file = c.files[control >> 5 & 3];

    // Words the file does not reach are cut off with its end.
    std::vector<std::uint64_t> changed;
    const std::uint64_t base = std::uint64_t(frame) * Codec::frameWords;
    for (size_t i = 1; i + 4 <= size; i += 4) {
        const int region = data[i] % 4;
        const uint32_t at = uint32_t(data[i + 1] | data[i + 2] << 8);
        const uint32_t mask = uint32_t(data[i + 3]) << (data[i] / 4 % 23);
        std::uint64_t word = 0;
        switch (region) {
        case 0: // metadata chunks and header words: rows 0 and 1
            word = at % (2 * Codec::rowWords);
            break;
        case 1: // the part chunks
            word = Codec::headerWords + Codec::chunkWords * 4 + at % (Codec::chunkWords * 24);
            break;
        case 2: // check region
            word = Codec::headerWords + Codec::chunkWords * Codec::checkRegionChunk +
                   at % (Codec::chunkWords * (Codec::chunkCount - Codec::checkRegionChunk));
            break;
        default: // check words and signature
            word = Codec::checkWordsIndex + at % 7;
            break;
        }
        word += base;
        if (word * 4 >= file.bytes) {
            continue;
        }
        const uint32_t value = c.frames[word] ^ mask;
        changed.push_back(word);
        if (::pwrite(file.fd, &value, 4, off_t(word * 4)) != 4) {
            std::abort();
        }
    }

    {
        SdiFrameReader reader;
        Ticket ticket;
        ticket.clipName = file.path;
        ticket.frameNumber = frame;
        ticket.sourceId = 0;
        if (offset != 0) {
            auto bracket = std::make_shared<ExposureBracketingTicketSection>();
            bracket->frameOffset = offset;
            ticket.addSection(bracket);
        }
        const QString error = reader.loadFrame(ticket);
        if (error.isEmpty() != bool(reader.metadataCodec)) {
            std::abort();
        }
        if (error.isEmpty()) {
            // The decoded ticket is done with before the next read, as the pipeline's is when its frame
            // is out, so that the reader's next frame is not a copy of a frame still held.
            Ticket decoded = ticket;
            auto sdi = std::make_shared<SDITicketSection>();
            sdi->frame = reader.frameData;
            sdi->codec = reader.metadataCodec;
            decoded.addSection(sdi);
            sdi->decode(decoded, 5);
        }
        // The same frame again is not read twice; the other one is read on its own.
        reader.loadFrame(ticket);
        ticket.frameNumber = 1 - frame;
        reader.loadFrame(ticket);
    }

    for (const std::uint64_t word : changed) {
        c.restore(file, word * 4, word * 4 + 4);
    }
    return 0;
}
