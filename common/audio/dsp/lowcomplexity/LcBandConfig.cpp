/*
 * Turns a list of band upper edges in Hz into contiguous, inclusive ranges over the 133 hybrid
 * bins. Bin centres come first, because the band search compares them with the edges, and each
 * band then starts where the previous one ended. The edges are expected in ascending order.
 */
#include "LcBandConfig.h"

#include <cstddef>
#include <new>

void lc_band_config_create(lc_band_config** out, int inputs, int blockSize, int bands, const float* upperEdges,
                           float sampleRate)
{
    *out = nullptr;
    if (blockSize <= 0 || blockSize % kLcSpacHop != 0 || bands < 1 || inputs < 0) {
        return;
    }
    auto* c = new (std::nothrow) lc_band_config{};
    if (!c) {
        return;
    }
    try {
        c->hop = kLcSpacHop;
        c->bins = kLcSpacBins;
        c->blockSize = blockSize;
        c->subBlocks = blockSize / kLcSpacHop;
        c->inputs = inputs;
        c->bands = bands;
        c->sampleRate = sampleRate;
        c->binCentre.resize(kLcSpacBins);
        c->binCentre[0] = 0.0f;
        // The eight halves of the four split bins, then the un-split bins 5 ... 128.
        for (int i = 1; i <= 8; ++i) {
            // At 48000 Hz, bin 1 lies at 0.75 x 187.5 = 140.6 Hz and bin 2 at 234.4 Hz.
            c->binCentre[static_cast<size_t>(i)] = (0.5f * static_cast<float>(i) + 0.25f) / 128.0f * sampleRate / 2.0f;
        }
        for (int i = 9; i < kLcSpacBins; ++i) {
            c->binCentre[static_cast<size_t>(i)] = static_cast<float>(i - 4) / 128.0f * sampleRate / 2.0f;
        }
        c->start.resize(static_cast<size_t>(bands));
        c->end.resize(static_cast<size_t>(bands));
        c->centre.resize(static_cast<size_t>(bands));
        for (int b = 0; b < bands; ++b) {
            int end = b == 0 ? 0 : c->end[static_cast<size_t>(b - 1)];
            // Ends on the last bin centred below the edge. At 48000 Hz, edges 400 and 420 both
            // give bin 3, so the second band gets start 4, end 3 and is empty.
            for (int i = 0; i < kLcSpacBins; ++i) {
                if (c->binCentre[static_cast<size_t>(i)] < upperEdges[b]) {
                    end = i;
                }
            }
            // The last band runs to bin 132 whatever its edge.
            c->end[static_cast<size_t>(b)] = b == bands - 1 ? kLcSpacBins - 1 : end;
            c->start[static_cast<size_t>(b)] = b == 0 ? 0 : c->end[static_cast<size_t>(b - 1)] + 1;
            c->centre[static_cast<size_t>(b)] = b == 0 ? 0.0f : 0.5f * (upperEdges[b - 1] + upperEdges[b]);
        }
    } catch (const std::bad_alloc&) {
        delete c;
        return;
    }
    *out = c;
}

void lc_band_config_free(lc_band_config* config)
{
    delete config;
}
