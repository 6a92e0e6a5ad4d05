#pragma once

#include "SdiMetadataCodec.h"
#include "SdiTestFrame.h"

#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

// Live camera frames as the camera streams them: a device block with the camera's clock and frame
// counter, camera blocks, and optionally audio-channel and motion blocks, encoded by the codec.
namespace LiveTest {

constexpr int64_t FrameTimeUs = 33333;

struct AudioChannel
{
    uint8_t channelByte = 0;
    uint32_t values[3] = {0, 0, 0};
    float gain = 1.0f;
};

struct FrameSpec
{
    uint32_t model = 2;
    uint32_t serial = 4711;
    uint32_t stream = 0;
    int64_t timeUs = 1700000000000000;
    uint32_t counter = 100;
    std::vector<int> cameras = {0, 1, 2, 3, 4, 5, 6, 7};
    // The camera's own coding, as its live frames carry it.
    int codingMode = 5;
    std::vector<AudioChannel> audio;
    bool motion = false;
    int16_t roll = 0;
    int16_t pitch = 0;
    bool withDevice = true;

    // The next frame of the camera: one frame time later, counter one up.
    FrameSpec next(int64_t timeStepUs = FrameTimeUs, uint32_t counterStep = 1) const
    {
        FrameSpec n = *this;
        n.timeUs += timeStepUs;
        n.counter += counterStep;
        return n;
    }
};

inline SdiMetadataBlock audioBlock(const AudioChannel& channel)
{
    SdiMetadataBlock block;
    block.setHeader(6, SdiMetadataBlock::TypeAudio, 0);
    block.setU8(9, channel.channelByte);
    for (int i = 0; i < 3; ++i) {
        block.setU32(12 + 4 * i, channel.values[i]);
    }
    block.setF32(24, channel.gain);
    return block;
}

inline SdiMetadataBlock motionBlock(int16_t roll, int16_t pitch)
{
    SdiMetadataBlock block;
    block.setHeader(9, SdiMetadataBlock::TypeMotion, 0);
    block.setI16(SdiMotionBlock::pitchOffset, pitch);
    block.setI16(SdiMotionBlock::rollOffset, roll);
    return block;
}

inline SdiDeviceBlock deviceBlock(const FrameSpec& spec)
{
    SdiDeviceBlock device = SdiDeviceBlock::create();
    device.setU32(4, spec.model);
    device.setU32(8, spec.serial);
    device.setU32(12, spec.stream);
    device.setI64(16, spec.timeUs);
    device.setU32(24, spec.counter);
    device.setI32(28, 5600);
    return device;
}

// The frame's record without camera parts; the test frame adds parts where they are needed. Each
// camera block carries its lens's orientation in the rig, as a camera's blocks do.
inline SdiTestFrame testFrame(const FrameSpec& spec)
{
    SdiTestFrame frame(spec.model, spec.serial);
    frame.deviceBlock() = deviceBlock(spec);
    for (int camera : spec.cameras) {
        const int index = frame.addCamera(spec.codingMode);
        // Camera ids need not follow the block order.
        frame.cameraBlock(index).setU32(8, uint32_t(camera));
        frame.cameraBlock(index).setNominalOrientation();
    }
    for (const AudioChannel& channel : spec.audio) {
        frame.addBlock(audioBlock(channel));
    }
    if (spec.motion) {
        frame.addBlock(motionBlock(spec.roll, spec.pitch));
    }
    return frame;
}

inline QByteArray frameBytes(const FrameSpec& spec)
{
    if (spec.withDevice) {
        return testFrame(spec).bytes();
    }
    SdiMetadata record;
    record.clear();
    for (int camera : spec.cameras) {
        SdiCameraBlock block = SdiCameraBlock::create(camera);
        block.setU8(14, uint8_t(spec.codingMode));
        record.appendBlock(block);
    }
    return SdiMetadataCodec::encodeFrame(record, {});
}

// Inverts `bits` bits of the frame's trailing 12-byte signature.
inline void flipSignatureBits(QByteArray& frame, int bits)
{
    const int start = frame.size() - 12;
    for (int bit = 0; bit < bits && bit < 96 && start >= 0; ++bit) {
        frame[start + bit / 8] = char(frame.at(start + bit / 8) ^ (1 << (bit % 8)));
    }
}

// Settings of this process alone, so that test processes run side by side point their back ends
// at their own loopback ports.
inline void usePrivateSettings()
{
    static QTemporaryDir folder;
    static const bool set = [] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        return true;
    }();
    (void)set;
}

} // namespace LiveTest
