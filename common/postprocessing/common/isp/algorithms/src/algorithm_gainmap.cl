// Lens shading: per-channel gains from a small map, the luminance part held back in the
// highlights by the recovery strength so that bright areas do not clip.
// The functions here are inlined where they are called: CPU devices otherwise make a call per
// work item, and nothing that depends only on the arguments can move out of the work-item loop.

// floor(v), exact for every float (signed zeros, NaN and infinities included), in plain
// arithmetic: the device library's floor is a branching call that costs more than the rest of
// the filter on CPU devices.
__attribute__((always_inline)) static float gainMapFloor(float v)
{
    const float t = (float)(int)v;
    return fabs(v) < 0x1p23f ? copysign(t > v ? t - 1.0f : t, v) : v;
}

// The map at the normalised coordinate uv, filtered bilinearly with clamp-to-edge addressing the
// way a filtered read of a four-channel float image computes it (texel centres at (i + 0.5) /
// size, the four terms summed in the read's order); unfused, so that it gives the filtered read's
// bits. The map is a table buffer: a head of width, height, depth and channels, then the texels
// row after row; buffer loads cost a fraction of a sampled read on CPU devices.
__attribute__((always_inline)) static float4 gainMapFiltered(global const float* map, float2 uv)
{
#pragma OPENCL FP_CONTRACT OFF
    const int width = (int)map[0];
    const int height = (int)map[1];
    // The head keeps the texels on 16-byte boundaries; vload4 is a call on CPU devices.
    global const float4* texels = (global const float4*)(map + 4);
    const float x = uv.x * (float)width - 0.5f;
    const float y = uv.y * (float)height - 0.5f;
    const float x0 = gainMapFloor(x);
    const float y0 = gainMapFloor(y);
    const float a = fmin(x - x0, 0x1.fffffep-1f);
    const float b = fmin(y - y0, 0x1.fffffep-1f);
    const float ma = 1.0f - a;
    const float mb = 1.0f - b;
    const int i0 = clamp((int)x0, 0, width - 1);
    const int i1 = clamp((int)(x0 + 1.0f), 0, width - 1);
    const int r0 = clamp((int)y0, 0, height - 1) * width;
    const int r1 = clamp((int)(y0 + 1.0f), 0, height - 1) * width;
    return (float4)(0.0f) + ma * mb * texels[r0 + i0] + a * mb * texels[r0 + i1] + ma * b * texels[r1 + i0] +
           a * b * texels[r1 + i1];
}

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
    const float4 gain = gainMapFiltered(map, (float2)(u, v));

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
