// Per-column gain and offset in two segments split at a border; border and offsets are raw codes,
// scaled to the normalised range by invReferenceMax.
void fixedPatternNoise(float4 input, float4* output, read_only image2d_t data, float invReferenceMax)
{
    // The rows are read without a sampler (cheaper on CPU devices), the column and rows taken to
    // the data's edge as a clamp-to-edge read would.
    const int x = min((int)get_global_id(0), get_image_width(data) - 1);
    const int last = get_image_height(data) - 1;
    const float4 gainLow = read_imagef(data, (int2)(x, 0));
    const float4 offsetLow = read_imagef(data, (int2)(x, min(1, last)));
    const float4 border = read_imagef(data, (int2)(x, min(2, last))) * invReferenceMax;
    const float4 gainHigh = read_imagef(data, (int2)(x, min(3, last)));
    const float4 offsetHigh = read_imagef(data, (int2)(x, min(4, last)));
    const float4 low = input * gainLow + offsetLow * invReferenceMax;
    const float4 high = input * gainHigh + offsetHigh * invReferenceMax;
    // A value on the border belongs to the low segment.
    *output = clamp(select(low, high, isgreater(input, border)), 0.0f, 1.0f);
}
