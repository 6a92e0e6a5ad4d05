// The frame decoder's reading of a decoded metadata record, over a few frames of one stream: the walk
// over the blocks, acceptDeviceBlock, the exposure update from the device block and the camera of the
// lowest index, and the audio channels' records with the frame's samples (or silence) into the live
// provider's audio buffer, which is then drained as the player drains it.
//
// Bytes 0-2: flags (bit 0 a new generation is requested, bit 1 the source reports a discontinuity,
// bit 2 the frames carry audio, bits 3-4 one to four frames, bit 5 the record keeps its magic), the
// camera clock's step from frame to frame in milliseconds, and the frame counter's step. The rest is
// the record's area as the frame carries it (magic word, then the blocks); the device block of each
// further frame has its clock and counter advanced by the steps, the way a camera's next frame does.
#include "AudioSourceBuffer.h"
#include "FrameMetadataReader.h"
#include "FuzzQtSupport.h"
#include "MetadataExposure.h"
#include "SdiMetadata.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int Channels = 8;
constexpr int SamplesPerChannel = 1600;

// The live provider's buffer: 8 channels, 48 kHz, 6 s, faded in at the start.
AudioSourceBuffer& audioBuffer()
{
    static AudioSourceBuffer* buffer = [] {
        auto* b = new AudioSourceBuffer;
        if (!b->initialize(Channels, 48000, 6000, true)) {
            std::abort();
        }
        return b;
    }();
    return *buffer;
}

// A frame's samples as the capture card delivers them: 1600 sample frames of 8 channels.
const std::vector<qint32>& frameSamples()
{
    static const std::vector<qint32> samples = [] {
        std::vector<qint32> s(size_t(Channels) * SamplesPerChannel);
        for (size_t i = 0; i < s.size(); ++i) {
            s[i] = qint32(uint32_t(i * 2654435761u) >> 8) - (1 << 23);
        }
        return s;
    }();
    return samples;
}

// The player's side: takes everything written, so that each input starts from an empty buffer.
void drain(AudioSourceBuffer& buffer)
{
    static std::vector<float> out(size_t(Channels) * SamplesPerChannel * 4);
    quint64 read = 0;
    do {
        read = 0;
        buffer.read(out.data(), out.size(), &read, 0);
    } while (read > 0);
}

// The device block of the record, to advance as the camera's next frame does.
SdiMetadataBlock* deviceBlockOf(SdiMetadata& record)
{
    SdiMetadataBlock* device = nullptr;
    for (int i = 0; i < int(record.blockCount); ++i) {
        SdiMetadataBlock* block = record.block(i);
        if (block && block->type() == SdiMetadataBlock::TypeDevice) {
            device = block;
        }
    }
    return device;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    startFuzzApplication("frame_decoder_metadata_fuzz");
    dropQtMessages();
    audioBuffer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const uint8_t flags = data[0];
    const quint64 timeStepUs = quint64(data[1]) * 1000;
    const quint32 counterStep = data[2];
    SdiMetadata record;
    record.clear();
    std::memcpy(record.area(), data + 3, std::min<size_t>(size - 3, SdiMetadata::areaBytes));
    if (flags & 0x20) {
        record.magic = SdiMetadata::magicValue;
    }
    if (record.parseDirectory() != 0) {
        return 0;
    }

    FrameMetadataReader reader;
    MetadataExposure exposure;
    AudioSourceBuffer& buffer = audioBuffer();
    bool generationRequested = flags & 1;
    const int frames = 1 + (flags >> 3 & 3);
    for (int frame = 0; frame < frames; ++frame) {
        if (frame > 0) {
            if (SdiMetadataBlock* device = deviceBlockOf(record)) {
                // The camera's clock counts on round its 64 bits, as the decoder reads it.
                device->setI64(16, qint64(quint64(device->i64(16)) + timeStepUs));
                device->setU32(24, device->u32(24) + counterStep);
            }
        }
        const FrameMetadataReader::Blocks blocks = reader.readMetadataBlocks(record);
        if (!blocks.device) {
            continue;
        }
        const FrameMetadataReader::Verdict verdict =
            reader.acceptDeviceBlock(*blocks.device, generationRequested, frame == 0 && (flags & 2));
        generationRequested = false;
        if (!verdict.accepted) {
            if (verdict.newGeneration) {
                std::abort(); // a frame that starts a generation is always shown
            }
            continue;
        }
        if (!blocks.cameras.isEmpty()) {
            exposure.update(static_cast<const SdiDeviceBlock*>(blocks.device), blocks.cameras.first());
        }
        // The decoder hands over the channels' records when the device identity changed.
        std::unique_ptr<AudioChannelMetadata[]> records;
        if (verdict.identityChanged) {
            records = FrameMetadataReader::audioMetadata(record, buffer.channelCount());
        }
        if (!(flags & 4)) {
            if (records) {
                buffer.addMetadata(records.release());
            }
            buffer.writeSilence(quint64(Channels) * SamplesPerChannel, 0);
        } else if (buffer.writeInt32(frameSamples().data(), frameSamples().size(), records.get(), frame == 0, 0)) {
            records.release();
        }
    }
    drain(buffer);
    return 0;
}
