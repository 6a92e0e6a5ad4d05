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

// The eight-pixel form: every lane takes the one-pixel form's operations in its order (the same
// grouping, the same contractions, the settings-only terms worked out once), so each pixel gets
// the one-pixel form's bits; CPU devices run it in well under half the time.
// The texels of one row at the eight lanes' columns, one vector per channel.
__attribute__((always_inline)) static pixels8 gainMapTexels8(global const float4* row, int8 i)
{
    // A map much narrower than the image puts the eight lanes on one texel or on two neighbours
    // (as the preview's 64 x 64 gain map over 1024 pixels does): two loads and a pick per lane give
    // the texels eight loads would, at a fraction of the cost of loading lane by lane.
    const int8 step = i - i.s0;
    if (all((step == 0) | (step == 1))) {
        const float4 p = row[i.s0];
        const float4 q = any(step == 1) ? row[i.s0 + 1] : p;
        const int8 second = step == 1;
        pixels8 t;
        t.x = select((float8)(p.x), (float8)(q.x), second);
        t.y = select((float8)(p.y), (float8)(q.y), second);
        t.z = select((float8)(p.z), (float8)(q.z), second);
        t.w = select((float8)(p.w), (float8)(q.w), second);
        return t;
    }
    const float4 p0 = row[i.s0];
    const float4 p1 = row[i.s1];
    const float4 p2 = row[i.s2];
    const float4 p3 = row[i.s3];
    const float4 p4 = row[i.s4];
    const float4 p5 = row[i.s5];
    const float4 p6 = row[i.s6];
    const float4 p7 = row[i.s7];
    pixels8 t;
    t.x = (float8)(p0.x, p1.x, p2.x, p3.x, p4.x, p5.x, p6.x, p7.x);
    t.y = (float8)(p0.y, p1.y, p2.y, p3.y, p4.y, p5.y, p6.y, p7.y);
    t.z = (float8)(p0.z, p1.z, p2.z, p3.z, p4.z, p5.z, p6.z, p7.z);
    t.w = (float8)(p0.w, p1.w, p2.w, p3.w, p4.w, p5.w, p6.w, p7.w);
    return t;
}

__attribute__((always_inline)) static pixels8 gainMapFiltered8(global const float* map, float8 u, float v)
{
#pragma OPENCL FP_CONTRACT OFF
    const int width = (int)map[0];
    const int height = (int)map[1];
    global const float4* texels = (global const float4*)(map + 4);
    const float8 x = u * (float)width - 0.5f;
    const float y = v * (float)height - 0.5f;
    const float8 x0 = floor(x);
    const float y0 = gainMapFloor(y);
    const float8 a = fmin(x - x0, 0x1.fffffep-1f);
    const float b = fmin(y - y0, 0x1.fffffep-1f);
    const float8 ma = 1.0f - a;
    const float mb = 1.0f - b;
    const int8 i0 = clamp(convert_int8(x0), 0, width - 1);
    const int8 i1 = clamp(convert_int8(x0 + 1.0f), 0, width - 1);
    const int r0 = clamp((int)y0, 0, height - 1) * width;
    const int r1 = clamp((int)(y0 + 1.0f), 0, height - 1) * width;
    const pixels8 t00 = gainMapTexels8(texels + r0, i0);
    const pixels8 t01 = gainMapTexels8(texels + r0, i1);
    const pixels8 t10 = gainMapTexels8(texels + r1, i0);
    const pixels8 t11 = gainMapTexels8(texels + r1, i1);
    const float8 w00 = ma * mb;
    const float8 w01 = a * mb;
    const float8 w10 = ma * b;
    const float8 w11 = a * b;
    pixels8 f;
    f.x = 0.0f + w00 * t00.x + w01 * t01.x + w10 * t10.x + w11 * t11.x;
    f.y = 0.0f + w00 * t00.y + w01 * t01.y + w10 * t10.y + w11 * t11.y;
    f.z = 0.0f + w00 * t00.z + w01 * t01.z + w10 * t10.z + w11 * t11.z;
    f.w = 0.0f + w00 * t00.w + w01 * t01.w + w10 * t10.w + w11 * t11.w;
    return f;
}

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
    const pixels8 gain = gainMapFiltered8(map, u, v);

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
