// Subtracts the black level, a scalar plus a map stretched over the image so that the image's
// corner pixels take the map's corner texels, and scales to the white level; all in raw codes.
// The functions here are inlined where they are called: CPU devices otherwise make a call per
// work item, and nothing that depends only on the arguments can move out of the work-item loop.

// floor(v), exact for every float (signed zeros, NaN and infinities included), in plain
// arithmetic: the device library's floor is a branching call that costs more than the rest of
// the filter on CPU devices.
__attribute__((always_inline)) static float levelsFloor(float v)
{
    const float t = (float)(int)v;
    return fabs(v) < 0x1p23f ? copysign(t > v ? t - 1.0f : t, v) : v;
}

// The map at the normalised coordinate uv, filtered bilinearly with clamp-to-edge addressing the
// way a filtered read of a four-channel float image computes it (texel centres at (i + 0.5) /
// size, the four terms summed in the read's order); unfused, so that it gives the filtered read's
// bits. The map is a table buffer: a head of width, height, depth and channels, then the texels
// row after row; buffer loads cost a fraction of a sampled read on CPU devices.
__attribute__((always_inline)) static float4 levelsFiltered(global const float* map, float2 uv)
{
#pragma OPENCL FP_CONTRACT OFF
    const int width = (int)map[0];
    const int height = (int)map[1];
    // The head keeps the texels on 16-byte boundaries; vload4 is a call on CPU devices.
    global const float4* texels = (global const float4*)(map + 4);
    const float x = uv.x * (float)width - 0.5f;
    const float y = uv.y * (float)height - 0.5f;
    const float x0 = levelsFloor(x);
    const float y0 = levelsFloor(y);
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

__attribute__((always_inline)) void levels(float4 input, int2 inputDim, float4* output, float blackLevel,
                                           float whiteLevel, global const float* spatialBlackLevelMap,
                                           float referenceMax)
{
    const float2 mapSize = (float2)(spatialBlackLevelMap[0], spatialBlackLevelMap[1]);
    // One pixel wide or high: the whole image sits on the map's first texel centre.
    const float2 last = convert_float2(max(inputDim - 1, (int2)(1, 1)));
    const float2 position = (float2)((float)get_global_id(0), (float)get_global_id(1));
    const float2 uv = ((position / last) * (mapSize - 1.0f) + 0.5f) / mapSize;
    const float4 black = levelsFiltered(spatialBlackLevelMap, uv) + blackLevel;
    const float4 range = whiteLevel - black;
    const float4 lifted = input * referenceMax - black;
    // A white level on the black level leaves no range: the result is a step at the black level.
    const float4 step = select((float4)(0.0f), (float4)(1.0f), isgreater(lifted, (float4)(0.0f)));
    *output = clamp(select(lifted / range, step, isequal(range, (float4)(0.0f))), 0.0f, 1.0f);
}

// The eight-pixel form: every lane takes the one-pixel form's operations in its order (the same
// grouping, the same contractions, the settings-only terms worked out once), so each pixel gets
// the one-pixel form's bits; CPU devices run it in well under half the time.
// The texels of one row at the eight lanes' columns, one vector per channel.
__attribute__((always_inline)) static pixels8 levelsTexels8(global const float4* row, int8 i)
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

__attribute__((always_inline)) static pixels8 levelsFiltered8(global const float* map, float8 u, float v)
{
#pragma OPENCL FP_CONTRACT OFF
    const int width = (int)map[0];
    const int height = (int)map[1];
    global const float4* texels = (global const float4*)(map + 4);
    const float8 x = u * (float)width - 0.5f;
    const float y = v * (float)height - 0.5f;
    const float8 x0 = floor(x);
    const float y0 = levelsFloor(y);
    const float8 a = fmin(x - x0, 0x1.fffffep-1f);
    const float b = fmin(y - y0, 0x1.fffffep-1f);
    const float8 ma = 1.0f - a;
    const float mb = 1.0f - b;
    const int8 i0 = clamp(convert_int8(x0), 0, width - 1);
    const int8 i1 = clamp(convert_int8(x0 + 1.0f), 0, width - 1);
    const int r0 = clamp((int)y0, 0, height - 1) * width;
    const int r1 = clamp((int)(y0 + 1.0f), 0, height - 1) * width;
    const pixels8 t00 = levelsTexels8(texels + r0, i0);
    const pixels8 t01 = levelsTexels8(texels + r0, i1);
    const pixels8 t10 = levelsTexels8(texels + r1, i0);
    const pixels8 t11 = levelsTexels8(texels + r1, i1);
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

__attribute__((always_inline)) static float8 levelsChannel8(float8 input, float8 map, float blackLevel,
                                                            float whiteLevel, float referenceMax)
{
    const float8 black = map + blackLevel;
    const float8 range = whiteLevel - black;
    const float8 lifted = input * referenceMax - black;
    const float8 step = select((float8)(0.0f), (float8)(1.0f), isgreater(lifted, (float8)(0.0f)));
    return clamp(select(lifted / range, step, isequal(range, (float8)(0.0f))), 0.0f, 1.0f);
}

__attribute__((always_inline)) void levels8(pixels8 input, int2 inputDim, pixels8* output, float blackLevel,
                                            float whiteLevel, global const float* spatialBlackLevelMap,
                                            float referenceMax)
{
    const float2 mapSize = (float2)(spatialBlackLevelMap[0], spatialBlackLevelMap[1]);
    const float2 last = convert_float2(max(inputDim - 1, (int2)(1, 1)));
    // The lanes' columns: a work item's first pixel is at its id times eight.
    const float8 px = convert_float8((int)get_global_id(0) * 8 + (int8)(0, 1, 2, 3, 4, 5, 6, 7));
    const float py = (float)get_global_id(1);
    const float8 u = ((px / last.x) * (mapSize.x - 1.0f) + 0.5f) / mapSize.x;
    const float v = ((py / last.y) * (mapSize.y - 1.0f) + 0.5f) / mapSize.y;
    const pixels8 map = levelsFiltered8(spatialBlackLevelMap, u, v);
    output->x = levelsChannel8(input.x, map.x, blackLevel, whiteLevel, referenceMax);
    output->y = levelsChannel8(input.y, map.y, blackLevel, whiteLevel, referenceMax);
    output->z = levelsChannel8(input.z, map.z, blackLevel, whiteLevel, referenceMax);
    output->w = levelsChannel8(input.w, map.w, blackLevel, whiteLevel, referenceMax);
}
