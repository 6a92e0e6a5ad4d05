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
