// A live camera frame as the camera sends it (a device block, camera blocks whose parts are real
// code-streams), damaged, then taken down the live road: the signature test of the sources, the
// metadata decode of the frame decoder, the ticket section's decode of one camera's parts, and each
// part through the decode layer in the engine's order into its plane.
//
// The first byte picks the camera (bit 0) and the plane layout (bit 1: three planes or four); each
// further four bytes are one damage (kind, 16-bit offset, xor mask):
//   0-4  bits of the frame as sent: the metadata chunks, the parts' chunks, the check region, the
//        check words and signature, the header words (the error correction has its say);
//   5    a byte of the metadata record, coded again correctly with its check values, as a camera
//        that writes wrong metadata sends it;
//   6    a byte of one part's code-stream as the section hands it on, as damage that got past the
//        error correction reaches the decoder.
// The frame is made once; every input restores only the words the last one changed, and the parts
// are small (32 x 32 samples, two chunks each), so that an input costs about a millisecond.
#include "FuzzQtSupport.h"
#include "J2KTicketSection.h"
#include "J2kPartDecoding.h"
#include "J2kTestCodestream.h"
#include "SDITicketSection.h"
#include "SdiMetadataCodec.h"
#include "Ticket.h"

#include <QSharedPointer>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using Codec = SdiMetadataCodec;

constexpr int Cameras = 2;
constexpr int PlaneSide = 32;
constexpr int FirstPartChunk = 4;
// Rows 0-19: the rows decodeFrame compacts in place.
constexpr int HeaderRowWords = Codec::headerRows * Codec::rowWords;
constexpr int MetadataBytesPerChunk = Codec::chunkSymbols * 9 / 8;
constexpr int LastChunk = Codec::chunkCount - 1;

// The frame word that carries payload word k of the frame as sent (rows 0-19 begin with their
// header words).
int sentWord(int k)
{
    const int rowPayload = Codec::rowWords - Codec::headerWordsPerRow;
    const int headerPayload = Codec::headerRows * rowPayload;
    return k < headerPayload ? k / rowPayload * Codec::rowWords + Codec::headerWordsPerRow + k % rowPayload
                             : HeaderRowWords + (k - headerPayload);
}

int chunkWord(int chunk, int word = 0)
{
    return sentWord(Codec::chunkWords * chunk + word);
}

// A metadata symbol: nine data bits, and bit 9 the inverse of bit 8.
uint16_t legalised(uint32_t nineBits)
{
    nineBits &= 0x1FF;
    return uint16_t(nineBits | ((~nineBits >> 8) & 1) << 9);
}

struct LiveFrame
{
    std::vector<QByteArray> streams;
    SdiMetadata record;
    std::vector<uint32_t> pristine;
    std::vector<uint32_t> work;
    int partChunks = 0; // chunks of all parts together
    // The symbols of the check region's first chunk (the metadata chunks' check values come first)
    // and of its last (whose own check values travel in the check words).
    uint16_t firstChecks[Codec::chunkSymbols];
    uint16_t lastChecks[Codec::chunkSymbols];

    LiveFrame()
        : pristine(Codec::frameWords)
    {
        record.clear();
        record.blockStart[0] = 1;
        SdiDeviceBlock device = SdiDeviceBlock::create();
        device.setU32(4, 2);    // camera type
        device.setU32(8, 4711); // serial
        device.setI64(16, 1700000000000000);
        device.setU32(24, 100); // frame counter
        record.appendBlock(device);
        std::vector<SdiCodedPart> parts;
        int next = FirstPartChunk;
        for (int camera = 0; camera < Cameras; ++camera) {
            SdiCameraBlock block = SdiCameraBlock::create(camera);
            block.setU8(14, 0); // the parts are code-streams, not J2I records
            for (int letter = 0; letter < 4; ++letter) {
                streams.push_back(j2ktest::encode(j2ktest::testPlane(PlaneSide, PlaneSide, 4 * camera + letter)));
                const QByteArray& bytes = streams.back();
                const int chunks =
                    Codec::chunksForBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
                block.setLocation(letter, next, chunks);
                parts.push_back(
                    {next, chunks, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())});
                next += chunks;
            }
            record.appendBlock(block);
        }
        partChunks = next - FirstPartChunk;
        if (Codec::encodeFrame(pristine.data(), Codec::frameBytes, record, parts) != 0) {
            std::abort();
        }
        int errors = 0;
        if (Codec::decodeChunk(&pristine[size_t(chunkWord(Codec::checkRegionChunk))], {0, 0}, firstChecks, errors) !=
                0 ||
            Codec::decodeChunk(&pristine[size_t(chunkWord(LastChunk))], {0, 0}, lastChecks, errors) != 0) {
            std::abort();
        }
        work = pristine;
        // Coding the record again as it was must give the frame as it was.
        writeMetadata(record);
        if (work != pristine) {
            std::abort();
        }
    }

    // Codes the record's area into the metadata chunks, and the check values that follow from them
    // into the check region's first and last chunks and the check words.
    void writeMetadata(const SdiMetadata& written)
    {
        const auto* area = reinterpret_cast<const uint8_t*>(written.area());
        uint16_t symbols[Codec::chunkSymbols];
        uint32_t chunk[Codec::chunkWords];
        uint16_t checks[Codec::chunkSymbols];
        std::copy(std::begin(firstChecks), std::end(firstChecks), checks);
        for (int c = 0; c < Codec::metadataChunkCount; ++c) {
            uint32_t bits = 0;
            int held = 0;
            int s = 0;
            for (int b = 0; b < MetadataBytesPerChunk; ++b) {
                bits = bits << 8 | area[MetadataBytesPerChunk * c + b];
                held += 8;
                if (held >= 9) {
                    symbols[s++] = legalised(bits >> (held - 9));
                    held -= 9;
                }
                bits &= (1u << held) - 1;
            }
            Codec::encodeChunk(symbols, chunk);
            for (int w = 0; w < Codec::chunkWords; ++w) {
                work[size_t(chunkWord(c, w))] = chunk[w];
            }
            Codec::checkPairSymbols(Codec::checkValues(symbols), checks + 4 * c);
        }
        Codec::encodeChunk(checks, chunk);
        std::copy(std::begin(chunk), std::end(chunk), work.begin() + chunkWord(Codec::checkRegionChunk));
        uint16_t last[Codec::chunkSymbols];
        std::copy(std::begin(lastChecks), std::end(lastChecks), last);
        const int firstPair = 4 * Codec::checkRegionChunk - Codec::chunkSymbols * (LastChunk - Codec::checkRegionChunk);
        Codec::checkPairSymbols(Codec::checkValues(checks), last + firstPair);
        Codec::encodeChunk(last, chunk);
        std::copy(std::begin(chunk), std::end(chunk), work.begin() + chunkWord(LastChunk));
        Codec::encodeCheckWords(Codec::checkValues(last), &work[Codec::checkWordsIndex]);
    }

    void restore(const std::vector<std::pair<int, int>>& ranges)
    {
        for (const auto& r : ranges) {
            std::copy(pristine.begin() + r.first, pristine.begin() + r.second, work.begin() + r.first);
        }
    }
};

LiveFrame& liveFrame()
{
    static LiveFrame* frame = new LiveFrame;
    return *frame;
}

// Where one damage of the frame's bits lands on the frame as sent.
int damagedWord(const LiveFrame& frame, int region, int offset)
{
    switch (region) {
    case 0: // the metadata chunks
        return sentWord(offset % (Codec::metadataChunkCount * Codec::chunkWords));
    case 1: // the parts' chunks
        return sentWord(Codec::chunkWords * FirstPartChunk + offset % (Codec::chunkWords * frame.partChunks));
    case 2: // the check region
        return sentWord(Codec::chunkWords * Codec::checkRegionChunk +
                        offset % (Codec::chunkWords * (Codec::chunkCount - Codec::checkRegionChunk)));
    case 3: // check words and signature
        return Codec::checkWordsIndex + offset % 7;
    default: // header words of rows 0-19
        return offset % Codec::headerRows * Codec::rowWords + offset % Codec::headerWordsPerRow;
    }
}

struct StreamDamage
{
    int part;
    int offset;
    uint8_t mask;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startFuzzApplication("live_frame_fuzz");
    dropQtMessages();
    liveFrame();
    J2kPartDecoding::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    LiveFrame& frame = liveFrame();
    const int camera = data[0] & 1;
    const int layout = data[0] & 2 ? 7 : 5;
    std::vector<std::pair<int, int>> touched{{0, HeaderRowWords}};
    SdiMetadata written = frame.record;
    bool rewritten = false;
    std::vector<StreamDamage> streamDamage;
    for (size_t i = 1; i + 4 <= size; i += 4) {
        const int kind = data[i] % 7;
        const int shift = data[i] / 7 % 23;
        const int offset = data[i + 1] | data[i + 2] << 8;
        const uint8_t mask = data[i + 3];
        if (kind == 5) {
            reinterpret_cast<uint8_t*>(written.area())[offset % SdiMetadata::areaBytes] ^= mask;
            rewritten = true;
        } else if (kind == 6) {
            streamDamage.push_back({shift % 4, offset, mask});
        } else {
            const int word = damagedWord(frame, kind, offset);
            frame.work[size_t(word)] ^= uint32_t(mask) << shift;
            touched.push_back({word, word + 1});
        }
    }
    if (rewritten) {
        frame.writeMetadata(written);
        touched.push_back({chunkWord(Codec::checkRegionChunk), chunkWord(Codec::checkRegionChunk + 1)});
        touched.push_back({chunkWord(LastChunk), chunkWord(LastChunk) + Codec::chunkWords});
        touched.push_back({Codec::checkWordsIndex, Codec::checkWordsIndex + 4});
    }

    // The sources drop a frame whose signature fails before the decoder sees it.
    if (!Codec::signatureMismatch(frame.work.data(), Codec::frameBytes)) {
        auto codec = QSharedPointer<Codec>::create();
        const int result =
            codec->decodeFrame(frame.work.data(), Codec::frameBytes, Codec::frameWidth, Codec::frameHeight);
        if (result == Codec::Ok || result == Codec::Corrected) {
            SDITicketSection section;
            section.codec = codec;
            section.frame =
                QByteArray::fromRawData(reinterpret_cast<const char*>(frame.work.data()), int(Codec::frameBytes));
            Ticket ticket;
            ticket.sourceId = camera;
            if (section.decode(ticket, layout).isEmpty() && !ticket.incomplete) {
                const auto parts = ticket.get<J2KTicketSection>();
                if (!parts || parts->partCount != (layout == 7 ? 3 : 4)) {
                    std::abort();
                }
                for (const StreamDamage& damage : streamDamage) {
                    QByteArray& bytes = *parts->parts[size_t(damage.part)];
                    const int64_t length = parts->partSizes[size_t(damage.part)];
                    if (length > 0 && length <= bytes.size()) {
                        bytes[int(damage.offset % length)] = char(bytes.at(int(damage.offset % length)) ^ damage.mask);
                    }
                }
                for (int p = 0; p < parts->partCount; ++p) {
                    const QByteArray& bytes = *parts->parts[size_t(p)];
                    const int64_t length = parts->partSizes[size_t(p)];
                    // The engine takes a part only within its buffer.
                    if (length < 0 || length > bytes.size()) {
                        std::abort();
                    }
                    J2kPartDecoding::instance().decode(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                       size_t(length), PlaneSide, PlaneSide, 0);
                }
            }
        }
    }
    frame.restore(touched);
    return 0;
}
