/*
 * Reads a decoded metadata record in two separate walks: one picks out the device, camera and
 * motion blocks, the other fills the audio channel records. The device block is compared with the
 * previous one to decide whether the frame continues the stream, starts a new pts generation or is
 * dropped as a repetition. Calls must follow frame order, since the last device words, roll and
 * pitch carry over between them.
 */
#include "FrameMetadataReader.h"

#include "SdiMetadata.h"

#include <cstring>

namespace {

uint8_t audioLayoutOf(uint32_t cameraType)
{
    if (cameraType == 0 || cameraType == 1) {
        return AudioChannelMetadata::MicrophoneArrayMk0;
    }
    if (cameraType == 2) {
        return AudioChannelMetadata::MicrophoneArrayMk1;
    }
    return 0;
}

} // namespace

FrameMetadataReader::Blocks FrameMetadataReader::readMetadataBlocks(const SdiMetadata& metadata)
{
    Blocks blocks;
    for (int i = 0; i < int(metadata.blockCount); ++i) {
        const SdiMetadataBlock* block = metadata.block(i);
        if (!block) {
            continue;
        }
        switch (block->type()) {
        case SdiMetadataBlock::TypeDevice:
            blocks.device = block;
            break;
        case SdiMetadataBlock::TypeCamera:
            blocks.cameras.insert(block->u8(8), static_cast<const SdiCameraBlock*>(block));
            break;
        case SdiMetadataBlock::TypeMotion: {
            const auto* motion = static_cast<const SdiMotionBlock*>(block);
            const short roll = motion->roll();
            const short pitch = motion->pitch();
            // Both start at 0, so a first block with zero roll and pitch is no change.
            if (roll != lastRoll || pitch != lastPitch) {
                lastRoll = roll;
                lastPitch = pitch;
                blocks.motionChanged = true;
            }
            break;
        }
        default:
            break;
        }
    }
    return blocks;
}

FrameMetadataReader::Verdict FrameMetadataReader::acceptDeviceBlock(const SdiMetadataBlock& block,
                                                                    bool generationRequested, bool discontinuity)
{
    DeviceWords d;
    for (int w = 0; w < 7; ++w) {
        // Word 0 is read at offset 4 and the frame counter, word 5, at offset 24.
        d.words[std::size_t(w)] = block.u32(4 + 4 * w);
    }
    const DeviceWords& p = previousDevice;
    Verdict verdict;
    verdict.identityChanged = d.words[0] != p.words[0] || d.words[1] != p.words[1];
    verdict.streamChanged = d.words[2] != p.words[2];
    const bool identical = d.words[0] == p.words[0] && d.words[1] == p.words[1] && d.words[2] == p.words[2] &&
                           d.cameraTime() == p.cameraTime() && d.words[5] == p.words[5];
    // Unsigned differences make a backward step huge: counter 10 then 9 gives 4294967295 and
    // starts a generation, while 4294967295 then 1 gives 2 and goes on. A step of 5 still
    // continues, 6 does not.
    const quint32 counterStep = d.words[5] - p.words[5];
    const quint64 timeStep = d.cameraTime() - p.cameraTime();
    verdict.newGeneration = generationRequested || verdict.identityChanged || (identical && !repeated) ||
                            verdict.streamChanged || counterStep > MaxFrameCounterStep ||
                            timeStep > MaxCameraTimeStepUs || discontinuity;
    verdict.cameraTimeUs = d.cameraTime();
    // p refers to previousDevice, so this must come after the last use of p.
    previousDevice = d;
    // Of three equal blocks in a row, the first is accepted as new, the second is accepted with a
    // new generation, and the third is dropped unless something else starts a generation.
    if (identical) {
        // A camera that keeps sending one frame is shown once more, not on every repetition.
        verdict.accepted = !repeated || verdict.newGeneration;
        repeated = true;
    } else {
        repeated = false;
    }
    return verdict;
}

std::unique_ptr<AudioChannelMetadata[]> FrameMetadataReader::audioMetadata(const SdiMetadata& metadata, int channels)
{
    if (channels <= 0) {
        return nullptr;
    }
    std::unique_ptr<AudioChannelMetadata[]> records(new AudioChannelMetadata[std::size_t(channels)]);
    for (int c = 0; c < channels; ++c) {
        records[std::size_t(c)].kind = 2;
    }
    const SdiMetadataBlock* device = nullptr;
    int next = 0;
    for (int i = 0; i < int(metadata.blockCount); ++i) {
        const SdiMetadataBlock* block = metadata.block(i);
        if (!block) {
            continue;
        }
        if (block->type() == SdiMetadataBlock::TypeDevice && !device) {
            device = block;
        } else if (block->type() == SdiMetadataBlock::TypeAudio && next < channels) {
            const auto* audio = static_cast<const SdiAudioBlock*>(block);
            AudioChannelMetadata& record = records[std::size_t(next)];
            record.channel = uint8_t(next);
            record.flag = audio->channelByte();
            for (int v = 0; v < 3; ++v) {
                record.values[v] = audio->value(v);
            }
            const uint32_t gainBits = audio->value(3);
            // The fourth value holds the bit pattern of a float; copying the bytes avoids both a
            // numeric conversion and an aliasing violation.
            std::memcpy(&record.gain, &gainBits, sizeof(float));
            ++next;
        }
    }
    const uint8_t layout = device ? audioLayoutOf(device->u32(4)) : 0;
    // Done after the walk because the device block may follow the audio blocks. With 8 channels
    // and 4 audio blocks, only records 0 to 3 get the layout.
    for (int j = 0; j < next; ++j) {
        records[std::size_t(j)].format = layout;
    }
    return records;
}
