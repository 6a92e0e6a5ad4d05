// Lens shading: per-channel gains from a small map, the luminance part held back in the
// highlights by the recovery strength so that bright areas do not clip.
void gainMap(float4 input, int2 dim, float4* output, read_only image2d_t map, int rgbInput, float offsetX,
             float offsetY, float recoveryStrength)
{
    const sampler_t gains = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float4 lumaWeights = (float4)(1.0f - 0.7151522f - 0.114f, 0.7151522f * 0.5f, 0.7151522f * 0.5f, 0.114f);
    const float minStart1 = 0.6f;
    const float minStart2 = 0.5f;
    const float minEnd = 0.75f;
    const float limit = 0.75f;

    // A size of 1 would divide by zero: its one pixel maps to the map's first texel centre.
    const float mw = (float)get_image_width(map);
    const float mh = (float)get_image_height(map);
    const float x = (float)get_global_id(0) / (float)max(dim.x - 1, 1);
    const float y = (float)get_global_id(1) / (float)max(dim.y - 1, 1);
    const float u = (x * (mw - 1.0f) + 0.5f) / mw + offsetX;
    const float v = (y * (mh - 1.0f) + 0.5f) / mh + offsetY;
    const float4 gain = read_imagef(map, gains, (float2)(u, v));

    const float4 cell = rgbInput ? (float4)(input.x, input.y, input.y, input.z) : input;
    const float lumaGain = fmin(fmin(gain.x, gain.y), fmin(gain.z, gain.w));
    float4 result = cell;
    // Gains are at least 1 by design; a map without a positive gain leaves the pixel uncorrected.
    if (lumaGain > 0.0f) {
        const float4 c = clamp(cell * (gain / lumaGain), 0.0f, 1.0f);
        const float4 f = c * lumaGain;
        const float lc = dot(c, lumaWeights);
        const float lf = dot(f, lumaWeights);
        const float s = recoveryStrength;
        const float r = 1.0f / lumaGain;
        const float d = s < limit ? 1.0f + s / limit * (minStart1 - 1.0f)
                                  : minStart1 - (s - limit) / (1.0f - limit) * (minStart1 - minStart2);
        const float e = clamp(1.0f + (s - limit) / (1.0f - limit) * (minEnd - 1.0f), 0.0f, 1.0f);
        // The blend line degenerates at strength 0 with a gain of exactly 1: the full gain then.
        const float span = e - r * d;
        float l = span != 0.0f ? (e - d) / span * (lc - e) + e : lf;
        if (lf < d) {
            l = lf;
        }
        if (lc > e) {
            l = lc;
        }
        // A black pixel stays black.
        result = lc > 0.0f ? c * (l / lc) : c;
    }
    if (rgbInput) {
        result = (float4)(result.x, result.y, result.w, 1.0f);
    }
    *output = clamp(result, 0.0f, 1.0f);
}
