#pragma once

#include "AudioChannelMetadata.h"

#include <QMap>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <memory>

struct SdiCameraBlock;
struct SdiMetadata;
struct SdiMetadataBlock;

// What the frame decoder reads of each frame's decoded metadata record, and what it remembers of it
// from one frame to the next: the walk over the blocks (the device block, the cameras, the motion),
// whether a device block goes on with the stream or starts a new pts generation or repeats the last
// frame, and the audio channels' records for the audio buffer. The frame decoder turns the answers
// into its signals, pts generations and tickets. Plain state of the decoder thread.
class FrameMetadataReader
{
public:
    // Five frames at 30 frames per second; beyond this the camera's clock has jumped.
    static constexpr quint64 MaxCameraTimeStepUs = 166665;
    static constexpr quint32 MaxFrameCounterStep = 5;

    using CameraBlocks = QMap<int, const SdiCameraBlock*>;

    struct Blocks
    {
        // The last device block of the record; null when it has none.
        const SdiMetadataBlock* device = nullptr;
        // By camera index; a later block of an index replaces an earlier one.
        CameraBlocks cameras;
        // A motion block's roll or pitch differs from the last ones (roll() and pitch()).
        bool motionChanged = false;
    };
    // Walks all blocks in directory order.
    Blocks readMetadataBlocks(const SdiMetadata& metadata);
    short roll() const { return lastRoll; }
    short pitch() const { return lastPitch; }

    struct Verdict
    {
        // False for a repetition after the first one: the frame is dropped.
        bool accepted = true;
        // Camera type or serial number differ from the last device block's.
        bool identityChanged = false;
        // Payload word 2 differs.
        bool streamChanged = false;
        // The frame starts a new pts generation (and carries the discontinuity flag).
        bool newGeneration = false;
        quint64 cameraTimeUs = 0;
    };
    // Compares the device block with the last one and remembers it; generationRequested and
    // discontinuity as the decoder holds them for this frame.
    Verdict acceptDeviceBlock(const SdiMetadataBlock& device, bool generationRequested, bool discontinuity);
    // The last accepted frame carried the same device block as the one before.
    bool repeatedFrame() const { return repeated; }

    // One record per channel of the audio buffer, filled from the record's audio channel blocks in
    // directory order (further blocks ignored), laid out for the device block's camera type.
    static std::unique_ptr<AudioChannelMetadata[]> audioMetadata(const SdiMetadata& metadata, int channels);

private:
    // The fields of a device block that are compared: payload words 0 to 6.
    struct DeviceWords
    {
        std::array<uint32_t, 7> words{};
        quint64 cameraTime() const { return quint64(words[3]) | (quint64(words[4]) << 32); }
    };

    DeviceWords previousDevice;
    bool repeated = false;
    short lastRoll = 0;
    short lastPitch = 0;
};
