/*
 * Collects metadata blocks and code-stream parts, encodes them into one frame and opens that frame
 * through the codec into a ticket section. Each part gets its own run of chunks, which is recorded
 * both in the camera block and in runs, so that the metadata and the coded data agree. Cameras
 * must be added before their parts are set. Encoding leaves the collected state unchanged, so one
 * object can be opened several times, each time with fresh bytes.
 */
#include "SdiTestFrame.h"

#include "SdiMetadataCodec.h"

#include <algorithm>
#include <gtest/gtest.h>

SdiTestFrame::SdiTestFrame(uint32_t modelCode, uint32_t serial)
    : device(SdiDeviceBlock::create())
{
    device.setU32(4, modelCode);
    device.setU32(8, serial);
}

int SdiTestFrame::addCamera(int codingMode)
{
    // Taken before the push, so the sensor index, the returned index and the position in cameras
    // agree, starting at 0.
    const int index = int(cameras.size());
    SdiCameraBlock block = SdiCameraBlock::create(index);
    block.setU8(14, uint8_t(codingMode));
    cameras.push_back(block);
    return index;
}

// Setting the same location again replaces its part but takes new chunks. If the first run was 4
// to 6, the second starts at 7 or later, and 4 to 6 are not handed out again.
void SdiTestFrame::setPart(int camera, Location location, const QByteArray& bytes, int chunkCount)
{
    const int needed = SdiMetadataCodec::chunksForBytes(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                        std::size_t(bytes.size()));
    // A part that needs 3 chunks gets 3 when 1 is asked for, and 5 when 5 are asked for.
    const int count = std::max(needed, chunkCount);
    parts[{camera, location}] = bytes;
    runs[{camera, location}] = {nextChunk, count};
    cameras.at(std::size_t(camera)).setLocation(location, nextChunk, count);
    nextChunk += count;
}

// Dropping the part and its run keeps encode from writing data for this location. The numbers go
// to the camera block as given and nextChunk does not move, so a test can name chunks that belong
// to another part.
void SdiTestFrame::setLocation(int camera, Location location, int firstChunk, int chunkCount)
{
    parts.erase({camera, location});
    runs.erase({camera, location});
    cameras.at(std::size_t(camera)).setLocation(location, firstChunk, chunkCount);
}

QByteArray SdiTestFrame::encode() const
{
    SdiMetadata record;
    record.clear();
    EXPECT_TRUE(record.appendBlock(device));
    for (const SdiCameraBlock& block : cameras) {
        EXPECT_TRUE(record.appendBlock(block));
    }
    for (const SdiMetadataBlock& block : extraBlocks) {
        EXPECT_TRUE(record.appendBlock(block));
    }
    std::vector<SdiCodedPart> coded;
    // parts and runs are filled and erased together, so runs.at finds every key.
    for (const auto& entry : parts) {
        SdiCodedPart part;
        part.firstChunk = runs.at(entry.first).first;
        part.chunkCount = runs.at(entry.first).second;
        // Only a pointer is stored; the bytes stay owned by parts, which does not change while the
        // frame is encoded.
        part.data = reinterpret_cast<const uint8_t*>(entry.second.constData());
        part.size = std::size_t(entry.second.size());
        coded.push_back(part);
    }
    QByteArray bytes = SdiMetadataCodec::encodeFrame(record, coded);
    // A wrong size is reported but the bytes are still returned; open turns an empty result into
    // null.
    EXPECT_EQ(std::size_t(bytes.size()), SdiMetadataCodec::frameBytes);
    return bytes;
}

std::shared_ptr<SDITicketSection> SdiTestFrame::open(const std::function<void(uint32_t*)>& damage) const
{
    QByteArray bytes = encode();
    if (bytes.isEmpty()) {
        return nullptr;
    }
    auto codec = QSharedPointer<SdiMetadataCodec>::create();
    // The codec keeps pointers into the bytes: they must not be shared (and so detach) until it has
    // opened them.
    uint32_t* words = reinterpret_cast<uint32_t*>(bytes.data());
    const int result = codec->decodeFrame(words, std::size_t(bytes.size()), SdiMetadataCodec::frameWidth,
                                          SdiMetadataCodec::frameHeight);
    EXPECT_EQ(result, 0);
    if (result != 0) {
        return nullptr;
    }
    // Runs after a successful decode, so the decoder has not seen the changes, and it writes to
    // the very words the codec points into.
    if (damage) {
        damage(words);
    }
    auto section = std::make_shared<SDITicketSection>();
    // Assigning a QByteArray shares its buffer, so the codec's pointers stay valid once the local
    // is gone.
    section->frame = bytes;
    section->codec = codec;
    return section;
}

std::shared_ptr<SDITicketSection> SdiTestFrame::openMetadataOnly() const
{
    QByteArray bytes = encode();
    auto codec = QSharedPointer<SdiMetadataCodec>::create();
    const int result = codec->openMetadataOnly(reinterpret_cast<uint32_t*>(bytes.data()), std::size_t(bytes.size()),
                                               SdiMetadataCodec::frameWidth, SdiMetadataCodec::frameHeight);
    // Unlike in open, a failed result is reported and the section is still returned.
    EXPECT_EQ(result, 0);
    auto section = std::make_shared<SDITicketSection>();
    section->frame = bytes;
    section->codec = codec;
    return section;
}

// A xorshift generator started from seed makes the bytes repeatable: the same seed and size give
// the same stream.
QByteArray SdiTestFrame::codeStream(int seed, int size)
{
    static const char marker[] = {char(0xFF), char(0x4F), char(0xFF), char(0x51)};
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t state = 2463534242u + uint32_t(seed) * 7919u;
    for (int i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The pattern repeats every 256 bytes: 0-63 varied, 64-127 0x00, 128-191 varied, 192-255
        // 0xFF.
        const int phase = (i / 64) % 4;
        // Runs of 0x00 and 0xFF, then varied bytes.
        bytes[i] = phase == 1 ? char(0x00) : phase == 3 ? char(0xFF) : char(state & 0xFF);
    }
    // Overwrites the first bytes last; a size below 4 gets only as much of the marker as fits.
    for (int i = 0; i < 4 && i < size; ++i) {
        bytes[i] = marker[i];
    }
    return bytes;
}
