// Per-column gain and offset in two segments split at a border; border and offsets are raw codes,
// scaled to the normalised range by invReferenceMax.
void fixedPatternNoise(float4 input, float4* output, read_only image2d_t data, float invReferenceMax)
{
    const sampler_t rows = CLK_NORMALIZED_COORDS_FALSE | CLK_FILTER_NEAREST | CLK_ADDRESS_CLAMP_TO_EDGE;
    const int x = (int)get_global_id(0);
    const float4 gainLow = read_imagef(data, rows, (int2)(x, 0));
    const float4 offsetLow = read_imagef(data, rows, (int2)(x, 1));
    const float4 border = read_imagef(data, rows, (int2)(x, 2)) * invReferenceMax;
    const float4 gainHigh = read_imagef(data, rows, (int2)(x, 3));
    const float4 offsetHigh = read_imagef(data, rows, (int2)(x, 4));
    const float4 low = input * gainLow + offsetLow * invReferenceMax;
    const float4 high = input * gainHigh + offsetHigh * invReferenceMax;
    // A value on the border belongs to the low segment.
    *output = clamp(select(low, high, isgreater(input, border)), 0.0f, 1.0f);
}
