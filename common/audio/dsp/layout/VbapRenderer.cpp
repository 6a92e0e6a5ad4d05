/*
 * Allocates and frees the buffers of the VBAP processor's state, sized once from the counts given
 * and zeroed.
 */
#include "VbapRenderer.h"

inline namespace audio_dsp {

// The result is cleared first, so it stays null for a refused count.
void vbap_renderer_create(vbap_renderer** out, int inputs, int outputs, int speakerCount, int blockSize)
{
    *out = nullptr;
    if (inputs < 1 || outputs < 1 || speakerCount < 1 || blockSize < 1) {
        return;
    }
    // Held by a unique_ptr until the end, so that an allocation that throws halfway frees what was
    // already made.
    auto r = std::make_unique<vbap_renderer>();
    const size_t in = static_cast<size_t>(inputs), outCount = static_cast<size_t>(outputs),
                 block = static_cast<size_t>(blockSize), speakers = static_cast<size_t>(speakerCount);
    r->speakerAzimuthsDeg.assign(speakers, 0.0f);
    r->speakerElevationsDeg.assign(speakers, 0.0f);
    r->distanceSwitch.assign(in, 0);
    r->inputPointers.assign(in, nullptr);
    r->inputBlocks.assign(in, std::vector<float>(block, 0.0f));
    r->outputBlocks.assign(outCount, std::vector<float>(block, 0.0f));
    r->currentGains.assign(in, std::vector<float>(outCount, 0.0f));
    // One row of targets and steps serves every input in turn, while currentGains keeps a row for
    // each.
    r->targetGains.assign(outCount, 0.0f);
    r->gainSteps.assign(outCount, 0.0f);
    r->inputGains.assign(in, 0.0f);
    r->smoothing = 0.0f;
    r->inputs = inputs;
    r->outputs = outputs;
    r->speakerCount = speakerCount;
    *out = r.release();
}

void vbap_renderer_free(vbap_renderer* renderer)
{
    delete renderer;
}

} // namespace audio_dsp
