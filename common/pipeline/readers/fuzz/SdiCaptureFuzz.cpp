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

#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Codec = SdiMetadataCodec;
constexpr int FrameCount = 2;
constexpr std::uint64_t FrameBytes = Codec::frameBytes;

// Two frames of one device with one camera, each of its four parts carrying 6000 made-up bytes.
struct Capture
{
    std::vector<uint32_t> frames;
    std::string path = "/tmp/sdi_capture_fuzz_" + std::to_string(getpid()) + ".ixaraw";
    int fd = -1;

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
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        restore(0, frames.size() * 4);
    }
    ~Capture()
    {
        ::close(fd);
        ::unlink(path.c_str());
    }
    // Puts back the file's bytes from..to as the capture has them.
    void restore(std::uint64_t from, std::uint64_t to) const
    {
        if (::pwrite(fd, reinterpret_cast<const char*>(frames.data()) + from, to - from, off_t(from)) < 0) {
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
    const std::uint64_t fileBytes = FrameCount * FrameBytes;
    // The whole capture, one frame and a half, one frame, or a frame cut inside its head.
    const std::uint64_t ends[] = {fileBytes, FrameBytes + FrameBytes / 2, FrameBytes, 4000};
    const std::uint64_t end = ends[control >> 5 & 3];

    std::vector<std::pair<std::uint64_t, uint32_t>> changed;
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
        const uint32_t value = c.frames[word] ^ mask;
        changed.emplace_back(word, value);
        if (::pwrite(c.fd, &value, 4, off_t(word * 4)) != 4) {
            std::abort();
        }
    }
    if (end < fileBytes && ::ftruncate(c.fd, off_t(end)) != 0) {
        std::abort();
    }

    {
        SdiFrameReader reader;
        Ticket ticket;
        ticket.clipName = c.path;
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
            auto sdi = std::make_shared<SDITicketSection>();
            sdi->frame = reader.frameData;
            sdi->codec = reader.metadataCodec;
            ticket.addSection(sdi);
            sdi->decode(ticket, 5);
        }
        // The same frame again is not read twice; the other one is read on its own.
        reader.loadFrame(ticket);
        ticket.frameNumber = 1 - frame;
        reader.loadFrame(ticket);
    }

    for (const auto& word : changed) {
        c.restore(word.first * 4, word.first * 4 + 4);
    }
    if (end < fileBytes) {
        c.restore(end, fileBytes);
    }
    return 0;
}
