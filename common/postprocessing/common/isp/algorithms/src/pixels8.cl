// Eight pixels of a row, one vector per channel, lane i the pixel i to the right of the first: the
// pins of a kernel that works through eight pixels a work item. This file goes into a program
// once, ahead of every function file with an eight-pixel form, with the map sampling those files
// share (the black-level map and the gain map are filtered alike).
typedef struct
{
    float8 x;
    float8 y;
    float8 z;
    float8 w;
} pixels8;

// floor(v), exact for every float (signed zeros, NaN and infinities included), in plain
// arithmetic: the device library's floor is a branching call that costs more than the rest of
// the filter on CPU devices.
__attribute__((always_inline)) static float mapFloor(float v)
{
    const float t = (float)(int)v;
    return fabs(v) < 0x1p23f ? copysign(t > v ? t - 1.0f : t, v) : v;
}

// The texels of one row at the eight lanes' columns, one vector per channel.
__attribute__((always_inline)) static pixels8 mapTexels8(global const float4* row, int8 i)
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

// A map table filtered at eight pixels of a row (u their normalised columns, v their row) with
// the one-pixel filters' operations in their order, lane by lane.
__attribute__((always_inline)) static pixels8 mapFiltered8(global const float* map, float8 u, float v)
{
#pragma OPENCL FP_CONTRACT OFF
    const int width = (int)map[0];
    const int height = (int)map[1];
    global const float4* texels = (global const float4*)(map + 4);
    const float8 x = u * (float)width - 0.5f;
    const float y = v * (float)height - 0.5f;
    const float8 x0 = floor(x);
    const float y0 = mapFloor(y);
    const float8 a = fmin(x - x0, 0x1.fffffep-1f);
    const float b = fmin(y - y0, 0x1.fffffep-1f);
    const float8 ma = 1.0f - a;
    const float mb = 1.0f - b;
    const int8 i0 = clamp(convert_int8(x0), 0, width - 1);
    const int8 i1 = clamp(convert_int8(x0 + 1.0f), 0, width - 1);
    const int r0 = clamp((int)y0, 0, height - 1) * width;
    const int r1 = clamp((int)(y0 + 1.0f), 0, height - 1) * width;
    const pixels8 t00 = mapTexels8(texels + r0, i0);
    const pixels8 t01 = mapTexels8(texels + r0, i1);
    const pixels8 t10 = mapTexels8(texels + r1, i0);
    const pixels8 t11 = mapTexels8(texels + r1, i1);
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
