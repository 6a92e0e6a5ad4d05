/*
 * Multiplies an image by an interpolated map of gains and softens the highlights this would clip.
 * Each pixel is handled as four cells, R, G, G, B. The gain is split into a common part, the
 * smallest of the four, and relative parts that carry the colour correction. Luminance then
 * follows the full gain in the dark, no common gain at the top, and a straight line between, with
 * its limits from gainMapBlend.
 */
#include "ReferenceGainMap.h"

#include <algorithm>

namespace IxaIspReference {

void gainMapBlend(double s, double& d, double& e)
{
    // d falls from 1 at s = 0 to 0.6 at 0.75 and 0.5 at 1; e stays 1 up to 0.75, then falls to
    // 0.75.
    d = s < 0.75 ? 1.0 + s / 0.75 * (0.6 - 1.0) : 0.6 - (s - 0.75) / (1.0 - 0.75) * (0.6 - 0.5);
    e = clamp(1.0 + (s - 0.75) / (1.0 - 0.75) * (0.75 - 1.0), 0.0, 1.0);
}

Image gainMap(const Image& input, const GainMapSettings& settings)
{
    Image unit(1, 1, 4);
    setPixel(unit, 0, 0, {1.0, 1.0, 1.0, 1.0});
    const Image& map = settings.map.values.empty() ? unit : settings.map;
    // Green's weight is halved because it fills two cells; the four sum to 1.
    const Pixel weights = {1.0 - 0.7151522 - 0.114, 0.7151522 * 0.5, 0.7151522 * 0.5, 0.114};
    const auto luminance = [&weights](const Pixel& p) {
        return p[0] * weights[0] + p[1] * weights[1] + p[2] * weights[2] + p[3] * weights[3];
    };
    double d = 1.0;
    double e = 1.0;
    gainMapBlend(settings.recoveryStrength, d, e);
    const double mw = map.width;
    const double mh = map.height;
    Image out(input.width, input.height, 4);
    for (uint32_t y = 0; y < input.height; ++y) {
        for (uint32_t x = 0; x < input.width; ++x) {
            const double nx = double(x) / std::max<double>(input.width - 1.0, 1.0);
            const double ny = double(y) / std::max<double>(input.height - 1.0, 1.0);
            // The image's edge pixels land on the centres of the map's edge texels: for 17 texels,
            // 0.5 / 17 and 16.5 / 17.
            const double u = (nx * (mw - 1.0) + 0.5) / mw + settings.offsetX;
            const double v = (ny * (mh - 1.0) + 0.5) / mh + settings.offsetY;
            const Pixel gain = samplePixel(map, u, v);
            const Pixel in = pixelAt(input, x, y);
            const Pixel cell = settings.rgbInput ? Pixel{in[0], in[1], in[1], in[2]} : in;
            const double lumaGain = std::min(std::min(gain[0], gain[1]), std::min(gain[2], gain[3]));
            // Kept unchanged when the smallest gain is not positive, which also avoids dividing by
            // it.
            Pixel result = cell;
            if (lumaGain > 0.0) {
                Pixel c;
                Pixel f;
                for (int i = 0; i < 4; ++i) {
                    c[i] = clamp(cell[i] * gain[i] / lumaGain, 0.0, 1.0);
                    f[i] = c[i] * lumaGain;
                }
                const double lc = luminance(c);
                const double lf = luminance(f);
                const double r = 1.0 / lumaGain;
                const double span = e - r * d;
                // The line joins lf = d to lc = e. For d = 0.6, e = 1 and lumaGain = 2, lc = 0.5
                // gives 0.4 / 0.7 x (-0.5) + 1 = 0.714 instead of 1.
                double l = span != 0.0 ? (e - d) / span * (lc - e) + e : lf;
                if (lf < d) {
                    l = lf;
                }
                // Checked last, so it wins when both conditions hold.
                if (lc > e) {
                    l = lc;
                }
                for (int i = 0; i < 4; ++i) {
                    // One factor for all cells keeps their ratios; black has no ratio to scale by.
                    result[i] = lc > 0.0 ? c[i] * (l / lc) : c[i];
                }
            }
            if (settings.rgbInput) {
                result = {result[0], result[1], result[3], 1.0};
            }
            setPixel(out, x, y, clamp(result, 0.0, 1.0));
        }
    }
    return out;
}

} // namespace IxaIspReference
