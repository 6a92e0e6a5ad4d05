// Subtracts the black level, a scalar plus a map stretched over the image so that the image's
// corner pixels take the map's corner texels, and scales to the white level; all in raw codes.
// The functions here are inlined where they are called: CPU devices otherwise make a call per
// work item, and nothing that depends only on the arguments can move out of the work-item loop.

__attribute__((always_inline)) void levels(float4 input, int2 inputDim, float4* output, float blackLevel,
                                           float whiteLevel, global const float* spatialBlackLevelMap,
                                           float referenceMax)
{
    const float2 mapSize = (float2)(spatialBlackLevelMap[0], spatialBlackLevelMap[1]);
    // One pixel wide or high: the whole image sits on the map's first texel centre.
    const float2 last = convert_float2(max(inputDim - 1, (int2)(1, 1)));
    const float2 position = (float2)((float)get_global_id(0), (float)get_global_id(1));
    const float2 uv = ((position / last) * (mapSize - 1.0f) + 0.5f) / mapSize;
    const float4 black = mapFiltered(spatialBlackLevelMap, uv) + blackLevel;
    const float4 range = whiteLevel - black;
    const float4 lifted = input * referenceMax - black;
    // A white level on the black level leaves no range: the result is a step at the black level.
    const float4 step = select((float4)(0.0f), (float4)(1.0f), isgreater(lifted, (float4)(0.0f)));
    *output = clamp(select(lifted / range, step, isequal(range, (float4)(0.0f))), 0.0f, 1.0f);
}

// The eight-pixel form: every lane takes the one-pixel form's operations in its order (the same
// grouping, the same contractions, the settings-only terms worked out once), so each pixel gets
// the one-pixel form's bits; CPU devices run it in well under half the time.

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
    const pixels8 map = mapFiltered8(spatialBlackLevelMap, u, v);
    output->x = levelsChannel8(input.x, map.x, blackLevel, whiteLevel, referenceMax);
    output->y = levelsChannel8(input.y, map.y, blackLevel, whiteLevel, referenceMax);
    output->z = levelsChannel8(input.z, map.z, blackLevel, whiteLevel, referenceMax);
    output->w = levelsChannel8(input.w, map.w, blackLevel, whiteLevel, referenceMax);
}
