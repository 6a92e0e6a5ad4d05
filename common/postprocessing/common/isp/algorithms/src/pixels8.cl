// Eight pixels of a row, one vector per channel, lane i the pixel i to the right of the first: the
// pins of a kernel that works through eight pixels a work item. This file goes into a program
// once, ahead of every function file with an eight-pixel form, with the table sampling those files
// share (the black-level map and the gain map are filtered alike, and the tone curve reads its
// eight pixels through the same taps).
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

// The map at the normalised coordinate uv, filtered bilinearly with clamp-to-edge addressing the
// way a filtered read of a four-channel float image computes it (texel centres at (i + 0.5) /
// size, the four terms summed in the read's order); unfused, so that it gives the filtered read's
// bits. The map is a table buffer: a head of width, height, depth and channels, then the texels
// row after row; buffer loads cost a fraction of a sampled read on CPU devices.
__attribute__((always_inline)) static float4 mapFiltered(global const float* map, float2 uv)
{
#pragma OPENCL FP_CONTRACT OFF
    const int width = (int)map[0];
    const int height = (int)map[1];
    // The head keeps the texels on 16-byte boundaries; vload4 is a call on CPU devices.
    global const float4* texels = (global const float4*)(map + 4);
    const float x = uv.x * (float)width - 0.5f;
    const float y = uv.y * (float)height - 0.5f;
    const float x0 = mapFloor(x);
    const float y0 = mapFloor(y);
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

// Where the bilinear filter of a width x height table reads for eight pixels of a row (u their
// normalised columns, v their row), with the one-pixel filters' operations in their order: the
// columns each lane blends, the offsets of the two rows, and the four weights.
typedef struct
{
    int8 i0;
    int8 i1;
    int r0;
    int r1;
    float8 w00;
    float8 w01;
    float8 w10;
    float8 w11;
} mapTaps8;

__attribute__((always_inline)) static mapTaps8 mapTapsAt8(int width, int height, float8 u, float v)
{
#pragma OPENCL FP_CONTRACT OFF
    const float8 x = u * (float)width - 0.5f;
    const float y = v * (float)height - 0.5f;
    const float8 x0 = floor(x);
    const float y0 = mapFloor(y);
    const float8 a = fmin(x - x0, 0x1.fffffep-1f);
    const float b = fmin(y - y0, 0x1.fffffep-1f);
    const float8 ma = 1.0f - a;
    const float mb = 1.0f - b;
    mapTaps8 taps;
    taps.i0 = clamp(convert_int8(x0), 0, width - 1);
    taps.i1 = clamp(convert_int8(x0 + 1.0f), 0, width - 1);
    taps.r0 = clamp((int)y0, 0, height - 1) * width;
    taps.r1 = clamp((int)(y0 + 1.0f), 0, height - 1) * width;
    taps.w00 = ma * mb;
    taps.w01 = a * mb;
    taps.w10 = ma * b;
    taps.w11 = a * b;
    return taps;
}

// A map table filtered at eight pixels of a row, lane by lane as the one-pixel filter does.
__attribute__((always_inline)) static pixels8 mapFiltered8(global const float* map, float8 u, float v)
{
#pragma OPENCL FP_CONTRACT OFF
    global const float4* texels = (global const float4*)(map + 4);
    const mapTaps8 taps = mapTapsAt8((int)map[0], (int)map[1], u, v);
    const pixels8 t00 = mapTexels8(texels + taps.r0, taps.i0);
    const pixels8 t01 = mapTexels8(texels + taps.r0, taps.i1);
    const pixels8 t10 = mapTexels8(texels + taps.r1, taps.i0);
    const pixels8 t11 = mapTexels8(texels + taps.r1, taps.i1);
    pixels8 f;
    f.x = 0.0f + taps.w00 * t00.x + taps.w01 * t01.x + taps.w10 * t10.x + taps.w11 * t11.x;
    f.y = 0.0f + taps.w00 * t00.y + taps.w01 * t01.y + taps.w10 * t10.y + taps.w11 * t11.y;
    f.z = 0.0f + taps.w00 * t00.z + taps.w01 * t01.z + taps.w10 * t10.z + taps.w11 * t11.z;
    f.w = 0.0f + taps.w00 * t00.w + taps.w01 * t01.w + taps.w10 * t10.w + taps.w11 * t11.w;
    return f;
}
