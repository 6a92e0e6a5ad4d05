// Subtracts the black level, a scalar plus a map stretched over the image so that the image's
// corner pixels take the map's corner texels, and scales to the white level; all in raw codes.
void levels(float4 input, int2 inputDim, float4* output, float blackLevel, float whiteLevel,
            read_only image2d_t spatialBlackLevelMap, float referenceMax)
{
    const sampler_t map = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float2 mapSize = convert_float2(get_image_dim(spatialBlackLevelMap));
    // One pixel wide or high: the whole image sits on the map's first texel centre.
    const float2 last = convert_float2(max(inputDim - 1, (int2)(1, 1)));
    const float2 position = (float2)((float)get_global_id(0), (float)get_global_id(1));
    const float2 uv = ((position / last) * (mapSize - 1.0f) + 0.5f) / mapSize;
    const float4 black = read_imagef(spatialBlackLevelMap, map, uv) + blackLevel;
    const float4 range = whiteLevel - black;
    const float4 lifted = input * referenceMax - black;
    // A white level on the black level leaves no range: the result is a step at the black level.
    const float4 step = select((float4)(0.0f), (float4)(1.0f), isgreater(lifted, (float4)(0.0f)));
    *output = clamp(select(lifted / range, step, isequal(range, (float4)(0.0f))), 0.0f, 1.0f);
}
