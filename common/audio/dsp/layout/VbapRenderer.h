#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Generic names of the library get a linkage of their own (see core/Spectrum.h).
inline namespace audio_dsp {

// The state of the VBAP processor: loudspeaker directions, per-input buffers and the per-input,
// per-output gains that the processor ramps towards the VBAP table's gains block by block. The
// processor fills and uses every field; owned by it and used on its audio thread only.
struct vbap_renderer
{
    std::vector<float> speakerAzimuthsDeg, speakerElevationsDeg; // speakerCount each, set by the owner
    std::vector<uint8_t> distanceSwitch;                         // per input: gain / max(0.25, distance)
    std::vector<const float*> inputPointers;                     // per input
    std::vector<std::vector<float>> inputBlocks;                 // per input, blockSize
    std::vector<std::vector<float>> outputBlocks;                // per output, blockSize
    std::vector<std::vector<float>> currentGains;                // per input, outputs
    std::vector<float> targetGains;                              // outputs
    std::vector<float> gainSteps;                                // outputs, per-sample increments
    std::vector<float> inputGains;                               // per input
    float smoothing;
    int32_t inputs;
    int32_t outputs;
    int32_t speakerCount;
};

// Every array zeroed; null for a count below 1 or a block size below 1.
void vbap_renderer_create(vbap_renderer** out, int inputs, int outputs, int speakerCount, int blockSize);
void vbap_renderer_free(vbap_renderer* renderer);

struct VbapRendererDeleter
{
    void operator()(vbap_renderer* renderer) const { vbap_renderer_free(renderer); }
};
using VbapRendererPtr = std::unique_ptr<vbap_renderer, VbapRendererDeleter>;

} // namespace audio_dsp
