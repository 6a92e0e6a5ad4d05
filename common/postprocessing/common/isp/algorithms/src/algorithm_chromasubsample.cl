// Each output pixel is the mean of the U and V of a 2 x 2 block of the input.
kernel void chromaSubsample(read_only image2d_t input, write_only image2d_t output)
{
    const sampler_t blocks = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int2 at = (int2)(2 * x, 2 * y);
    const float2 sum = read_imagef(input, blocks, at).xy + read_imagef(input, blocks, at + (int2)(1, 0)).xy +
                       read_imagef(input, blocks, at + (int2)(0, 1)).xy + read_imagef(input, blocks, at + (int2)(1, 1)).xy;
    const float2 uv = sum * 0.25f;
    write_imagef(output, (int2)(x, y), (float4)(uv.x, uv.y, 0.0f, 0.0f));
}
