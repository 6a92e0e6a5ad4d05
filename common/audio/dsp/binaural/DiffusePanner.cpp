/*
 * Builds a set of diffuse channel spectra as a weighted sum of all sources, where each weight
 * depends on the angle between source and channel. Channel directions are stored once as unit
 * vectors, so the block path needs a dot product instead of trigonometry. Directions must be set
 * before processing to have any effect: a channel left at its initial zero vector takes half of
 * each source's diffuse gain from every side.
 */
#include "DiffusePanner.h"

#include <algorithm>
#include <cmath>
#include <memory>

void diffuse_panner_create(DiffusePanner** out, int fftSize, int channelCount)
{
    auto panner = std::make_unique<DiffusePanner>();
    panner->channelCount = channelCount;
    panner->fftSize = fftSize;
    panner->x.assign(static_cast<size_t>(channelCount), 0.0f);
    panner->y.assign(static_cast<size_t>(channelCount), 0.0f);
    panner->z.assign(static_cast<size_t>(channelCount), 0.0f);
    *out = panner.release();
}

void diffuse_panner_set_directions(DiffusePanner* panner, const int32_t* speakerIndex, int count,
                                   const float* speakerAzimuths, const float* speakerElevations)
{
    // Channels past count keep their earlier direction, and entries past channelCount are ignored.
    for (int c = 0; c < count && c < panner->channelCount; ++c) {
        const int k = speakerIndex[c];
        const double az = speakerAzimuths[k], el = speakerElevations[k];
        // Azimuth 0 and elevation 0 give (1, 0, 0); azimuth 90 degrees gives (0, 1, 0).
        panner->x[static_cast<size_t>(c)] = static_cast<float>(std::cos(az) * std::cos(el));
        panner->y[static_cast<size_t>(c)] = static_cast<float>(std::sin(az) * std::cos(el));
        panner->z[static_cast<size_t>(c)] = static_cast<float>(std::sin(el));
    }
}

void diffuse_panner_process(DiffusePanner* panner, const Spectrum* sourceSpectra, int sourceCount,
                            Spectrum* diffuseSpectra, const float* sourceX, const float* sourceY, const float* sourceZ,
                            const float* diffuseGains, const float* bandGains, const int32_t* bandEdges, int bandCount)
{
    const int bins = panner->fftSize / 2 + 1;
    for (int c = 0; c < panner->channelCount; ++c) {
        // The loops below accumulate, so the last block's content has to be cleared first.
        std::fill(diffuseSpectra[c].re, diffuseSpectra[c].re + bins, 0.0f);
        std::fill(diffuseSpectra[c].im, diffuseSpectra[c].im + bins, 0.0f);
    }
    for (int i = 0; i < sourceCount; ++i) {
        for (int c = 0; c < panner->channelCount; ++c) {
            const size_t ci = static_cast<size_t>(c);
            const float dot = sourceX[i] * panner->x[ci] + sourceY[i] * panner->y[ci] + sourceZ[i] * panner->z[ci];
            // With unit vectors the factor runs from 1 for the same direction through 0.5 at right
            // angles to 0 for the opposite one.
            const float w = static_cast<float>((static_cast<double>(dot) * 0.5 + 0.5) * diffuseGains[i]);
            // k runs on across the bands, since an edge is the last bin inside its band: edges 1,
            // 2, 3 give bins 0-1, 2 and 3. Edges must ascend, and bins above the last edge stay
            // zero.
            int k = 0;
            for (int m = 0; m < bandCount; ++m) {
                const float weight = w * bandGains[m];
                const int last = std::min(bandEdges[m], bins - 1);
                for (; k <= last; ++k) {
                    diffuseSpectra[c].re[k] += weight * sourceSpectra[i].re[k];
                    diffuseSpectra[c].im[k] += weight * sourceSpectra[i].im[k];
                }
            }
        }
    }
}

void diffuse_panner_free(DiffusePanner* panner)
{
    delete panner;
}
