// Undoes the camera's encoding curve: each channel looks its linear value up in the table, whose
// first and last entries sit at the encoded values 0 and 1.
void inverseEncodingMapping(float4 input, float4* output, read_only image1d_t lookup, int lutSize)
{
    const sampler_t table = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float size = (float)lutSize;
    const float4 t = (input * (size - 1.0f) + 0.5f) / size;
    const float4 linear = (float4)(read_imagef(lookup, table, t.x).x, read_imagef(lookup, table, t.y).x,
                                   read_imagef(lookup, table, t.z).x, read_imagef(lookup, table, t.w).x);
    *output = clamp(linear, 0.0f, 1.0f);
}
