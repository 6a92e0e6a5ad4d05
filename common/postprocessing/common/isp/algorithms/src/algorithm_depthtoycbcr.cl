// Depth in centimetres to a limited-range grey level that grows with the logarithm of the
// distance: 16/255 at the near plane or nearer, 235/255 at the far plane or farther.
constant float rangeMin = 50.0f;
constant float rangeMax = 20000.0f;
constant float spread = (235.0f - 16.0f) / 255.0f;
constant float Coffset = 128.0f / 255.0f;

void depthToYCbCr(float4 input, float4* output)
{
    const float depth = clamp(input.x, rangeMin, rangeMax);
    const float e = log2(depth / rangeMin) / log2(rangeMax / rangeMin);
    const float y = 16.0f / 255.0f + min(e * spread, 235.0f / 255.0f);
    *output = (float4)(y, Coffset, Coffset, 1.0f);
}
