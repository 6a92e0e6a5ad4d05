#pragma once

#include <array>
#include <atomic>
#include <cstdint>

struct SdiCameraBlock;
struct SdiDeviceBlock;

// The exposure a frame's device and camera blocks give, as the live provider reports it: from the
// camera block's exposure time (layouts from 1 on), or from its sensor timing bytes (layout 0), which
// are worked out again only when they change. update runs on the decoder thread alone; value may be
// read on any thread.
class MetadataExposure
{
public:
    // True when the blocks give a value other than the last one.
    bool update(const SdiDeviceBlock* device, const SdiCameraBlock* camera);
    // The exposure denominator (1/s) last given; 0 for none.
    int value() const { return current.load(); }

private:
    std::array<uint8_t, 4> sensorTiming{{0, 0, 0, 0}};
    std::atomic<int> current{0};
};
