// Per-channel tone curve: row 0 of the lookup holds red, row 1 green, row 2 blue; a single row
// serves all three, the rows below it clamping to it.
void gamma(float4 input, float4* output, read_only image2d_t lookup)
{
    const sampler_t curve = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float w = (float)get_image_width(lookup);
    const float h = (float)get_image_height(lookup);
    // Input 0 reads the centre of the first texel, input 1 the centre of the last.
    const float lutScale = (w - 1.0f) / w;
    const float lutOffset = 0.5f / w;
    const float r = read_imagef(lookup, curve, (float2)(input.x * lutScale + lutOffset, 0.5f / h)).x;
    const float g = read_imagef(lookup, curve, (float2)(input.y * lutScale + lutOffset, 1.5f / h)).x;
    const float b = read_imagef(lookup, curve, (float2)(input.z * lutScale + lutOffset, 2.5f / h)).x;
    *output = clamp((float4)(r, g, b, 1.0f), 0.0f, 1.0f);
}
