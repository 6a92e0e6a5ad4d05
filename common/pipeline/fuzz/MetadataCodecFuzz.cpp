// Feeds arbitrary bytes to the frame codec. A frame is 5.5 MB, so most inputs are mapped onto a
// valid encoded frame: the first byte picks a mode, the rest either damage chosen words of the
// frame (metadata chunks, check region, check words, signature, part chunks) or become the
// metadata record's area, whose block lengths and part locations then steer the reads. The mode
// byte's upper bits also pick the camera (one of eight) and the plane layout whose parts are read:
// reading every part of every camera made each input cost a hundred chunk decodes.
#include "SdiMetadataCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Codec = SdiMetadataCodec;

struct Fixture
{
    std::vector<uint32_t> pristine;
    std::vector<uint32_t> work;
    SdiMetadata record;
    std::vector<uint8_t> partBytes;

    Fixture()
        : pristine(Codec::frameWords)
        , work(Codec::frameWords)
        , partBytes(3000)
    {
        for (std::size_t i = 0; i < partBytes.size(); ++i)
            partBytes[i] = uint8_t(i * 131 + (i >> 3));
        const int chunks = Codec::chunksForBytes(partBytes.data(), partBytes.size());
        record.blockStart[0] = 1;
        record.appendBlock(SdiDeviceBlock::create());
        std::vector<SdiCodedPart> parts;
        int next = 4;
        for (int camera = 0; camera < 8; ++camera) {
            SdiCameraBlock block = SdiCameraBlock::create(camera);
            for (int letter = 0; letter < 4; ++letter) {
                block.setLocation(letter, next, chunks);
                parts.push_back({next, chunks, partBytes.data(), partBytes.size()});
                next += chunks;
            }
            record.appendBlock(block);
        }
        Codec::encodeFrame(pristine.data(), Codec::frameBytes, record, parts);
        work = pristine;
        opened = pristine;
        openedCodec.decodeFrame(opened.data(), Codec::frameBytes, 1920, 1080);
    }

    // A frame opened once, for reads steered by fuzzed records.
    std::vector<uint32_t> opened;
    Codec openedCodec;

    // Restores what decoding and the mutations of one input may have changed.
    void restore(const std::vector<std::pair<int, int>>& ranges)
    {
        for (const auto& r : ranges)
            std::copy(pristine.begin() + r.first, pristine.begin() + r.second, work.begin() + r.first);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void readParts(Codec& codec, const SdiMetadata& record, uint8_t pick)
{
    const int layout = pick & 1 ? 7 : 5;
    int cameras = 0;
    for (int i = 0; i < int(record.blockCount) + 1; ++i) {
        const SdiMetadataBlock* block = record.block(i);
        if (!block || block->type() != SdiMetadataBlock::TypeCamera)
            continue;
        const auto& camera = *static_cast<const SdiCameraBlock*>(block);
        int key = 0;
        float matrix[9];
        for (int m = 0; m < 13; ++m)
            SdiMetadata::colorMatrix(camera, m, key, matrix);
        if (cameras++ % 8 != (pick >> 1) % 8)
            continue;
        for (int part = 0; part < 4; ++part) {
            const auto location = SdiMetadata::partLocation(camera, layout, part);
            // keep long runs cheap; runs outside the data are refused before any decoding
            const int count = location.first + location.second <= Codec::dataChunkCount ? std::min(location.second, 2)
                                                                                        : location.second;
            std::vector<uint16_t> out(std::size_t(std::min(count, 2)) * Codec::maxChunkBytes / 2 + 1);
            codec.readSubFrame(out.data(), int(out.size() * 2), location.first, count);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Fixture& f = fixture();
    const uint8_t mode = data[0] % 4;
    const uint8_t pick = data[0] >> 2;
    ++data;
    --size;

    if (mode == 0) {
        // Any buffer as a frame: wrong sizes must be refused without reading it.
        std::vector<uint32_t> buffer((size + 3) / 4 + 1);
        std::memcpy(buffer.data(), data, size);
        Codec::signatureMismatch(buffer.data(), size);
        Codec codec;
        codec.decodeFrame(buffer.data(), size, 1920, 1080);
        Codec other;
        other.openMetadataOnly(buffer.data(), size, 1920, 1080);
        uint16_t out[8];
        codec.readSubFrame(out, int(sizeof(out)), 4, 1);
        return 0;
    }

    std::vector<std::pair<int, int>> touched = {
        {0, 25600}, {Codec::headerWords + Codec::chunkWords * Codec::checkRegionChunk, Codec::frameWords}};
    if (mode == 1 || mode == 2) {
        // Damage: each 4-byte record is (region, word offset, xor mask) on the frame as sent.
        for (size_t i = 0; i + 4 <= size; i += 4) {
            const int region = data[i] % 5;
            const int offset = data[i + 1] | data[i + 2] << 8;
            const uint32_t mask = uint32_t(data[i + 3]) << (data[i] / 5 % 23);
            int word = 0;
            switch (region) {
            case 0: // metadata chunks: rows 0 and 1
                word = offset % (2 * Codec::rowWords);
                break;
            case 1: // check region
                word = Codec::headerWords + Codec::chunkWords * Codec::checkRegionChunk +
                       offset % (Codec::chunkWords * (Codec::chunkCount - Codec::checkRegionChunk));
                break;
            case 2: // check words and signature
                word = Codec::checkWordsIndex + offset % 7;
                break;
            case 3: // the first parts' chunks
                word = Codec::headerWords + Codec::chunkWords * 4 + offset % (Codec::chunkWords * 40);
                touched.push_back({word, word + 1});
                break;
            default: // header words
                word = (offset % 20) * Codec::rowWords + offset % 16;
                break;
            }
            f.work[std::size_t(word)] ^= mask;
        }
        Codec codec;
        const int result = mode == 1 ? codec.decodeFrame(f.work.data(), Codec::frameBytes, 1920, 1080)
                                     : codec.openMetadataOnly(f.work.data(), Codec::frameBytes, 1920, 1080);
        if (result == 0 || result == -2 || result == -3 || result == -5)
            readParts(codec, codec.metadata(), pick);
        codec.correctedErrorCount();
        f.restore(touched);
        return 0;
    }

    // The record's area from the input: the directory walk, the block fields and the part
    // locations come straight from fuzz data and steer reads of an opened frame.
    SdiMetadata record = f.record;
    std::memcpy(record.area(), data, std::min<size_t>(size, SdiMetadata::areaBytes));
    if (size > 0 && data[0] & 1)
        record.magic = SdiMetadata::magicValue;
    if (record.parseDirectory() != 0)
        return 0;
    for (int i = 0; i < SdiMetadata::maxBlocks + 2; ++i)
        if (const SdiMetadataBlock* b = record.block(i))
            (void)(b->u32(4 * (i + 1)) + b->i64(b->byteSize() - 8));
    record.checkCameraBlocks();
    readParts(f.openedCodec, record, pick);
    return 0;
}
