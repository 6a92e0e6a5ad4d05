// Lens shading: per-channel gains from a small map, the luminance part held back in the
// highlights by the recovery strength so that bright areas do not clip.
// The functions here are inlined where they are called: CPU devices otherwise make a call per
// work item, and nothing that depends only on the arguments can move out of the work-item loop.

__attribute__((always_inline)) void gainMap(float4 input, int2 dim, float4* output, global const float* map,
                                            int rgbInput, float offsetX, float offsetY, float recoveryStrength)
{
    const float4 lumaWeights = (float4)(1.0f - 0.7151522f - 0.114f, 0.7151522f * 0.5f, 0.7151522f * 0.5f, 0.114f);
    const float minStart1 = 0.6f;
    const float minStart2 = 0.5f;
    const float minEnd = 0.75f;
    const float limit = 0.75f;

    // A size of 1 would divide by zero: its one pixel maps to the map's first texel centre.
    const float mw = map[0];
    const float mh = map[1];
    const float x = (float)get_global_id(0) / (float)max(dim.x - 1, 1);
    const float y = (float)get_global_id(1) / (float)max(dim.y - 1, 1);
    const float u = (x * (mw - 1.0f) + 0.5f) / mw + offsetX;
    const float v = (y * (mh - 1.0f) + 0.5f) / mh + offsetY;
    const float4 gain = mapFiltered(map, (float2)(u, v));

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

// The eight-pixel form: every lane takes the one-pixel form's operations in its order (the same
// grouping, the same contractions, the settings-only terms worked out once), so each pixel gets
// the one-pixel form's bits; CPU devices run it in well under half the time.

// dot(v, w) lane by lane as the device library forms it: the two pairs summed apart, unfused.
__attribute__((always_inline)) static float8 gainMapDot8(pixels8 v, float4 w)
{
#pragma OPENCL FP_CONTRACT OFF
    return (v.x * w.x + v.y * w.y) + (v.z * w.z + v.w * w.w);
}

__attribute__((always_inline)) void gainMap8(pixels8 input, int2 dim, pixels8* output, global const float* map,
                                             int rgbInput, float offsetX, float offsetY, float recoveryStrength)
{
    const float4 lumaWeights = (float4)(1.0f - 0.7151522f - 0.114f, 0.7151522f * 0.5f, 0.7151522f * 0.5f, 0.114f);
    const float minStart1 = 0.6f;
    const float minStart2 = 0.5f;
    const float minEnd = 0.75f;
    const float limit = 0.75f;

    const float mw = map[0];
    const float mh = map[1];
    // The lanes' columns: a work item's first pixel is at its id times eight.
    const float8 px = convert_float8((int)get_global_id(0) * 8 + (int8)(0, 1, 2, 3, 4, 5, 6, 7));
    const float8 x = px / (float)max(dim.x - 1, 1);
    const float y = (float)get_global_id(1) / (float)max(dim.y - 1, 1);
    const float8 u = (x * (mw - 1.0f) + 0.5f) / mw + offsetX;
    const float v = (y * (mh - 1.0f) + 0.5f) / mh + offsetY;
    const pixels8 gain = mapFiltered8(map, u, v);

    pixels8 cell = input;
    if (rgbInput) {
        cell.z = input.y;
        cell.w = input.z;
    }
    const float8 lumaGain = fmin(fmin(gain.x, gain.y), fmin(gain.z, gain.w));
    pixels8 c;
    c.x = clamp(cell.x * (gain.x / lumaGain), 0.0f, 1.0f);
    c.y = clamp(cell.y * (gain.y / lumaGain), 0.0f, 1.0f);
    c.z = clamp(cell.z * (gain.z / lumaGain), 0.0f, 1.0f);
    c.w = clamp(cell.w * (gain.w / lumaGain), 0.0f, 1.0f);
    pixels8 f;
    f.x = c.x * lumaGain;
    f.y = c.y * lumaGain;
    f.z = c.z * lumaGain;
    f.w = c.w * lumaGain;
    const float8 lc = gainMapDot8(c, lumaWeights);
    const float8 lf = gainMapDot8(f, lumaWeights);
    const float s = recoveryStrength;
    const float8 r = 1.0f / lumaGain;
    const float d = s < limit ? 1.0f + s / limit * (minStart1 - 1.0f)
                              : minStart1 - (s - limit) / (1.0f - limit) * (minStart1 - minStart2);
    const float e = clamp(1.0f + (s - limit) / (1.0f - limit) * (minEnd - 1.0f), 0.0f, 1.0f);
    const float8 span = e - r * d;
    float8 l = select(lf, (e - d) / span * (lc - e) + e, span != 0.0f);
    l = select(l, lf, lf < d);
    l = select(l, lc, lc > e);
    const int8 gained = lumaGain > 0.0f;
    const int8 lit = lc > 0.0f;
    const float8 scale = l / lc;
    pixels8 result;
    result.x = select(cell.x, select(c.x, c.x * scale, lit), gained);
    result.y = select(cell.y, select(c.y, c.y * scale, lit), gained);
    result.z = select(cell.z, select(c.z, c.z * scale, lit), gained);
    result.w = select(cell.w, select(c.w, c.w * scale, lit), gained);
    if (rgbInput) {
        result.z = result.w;
        result.w = 1.0f;
    }
    output->x = clamp(result.x, 0.0f, 1.0f);
    output->y = clamp(result.y, 0.0f, 1.0f);
    output->z = clamp(result.z, 0.0f, 1.0f);
    output->w = clamp(result.w, 0.0f, 1.0f);
}
