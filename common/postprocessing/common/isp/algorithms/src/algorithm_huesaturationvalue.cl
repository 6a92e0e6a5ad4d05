// Shifts the hue (degrees) and scales saturation and value of an HSV pixel.
__attribute__((always_inline)) void hueSaturationValue(float4 input, float4* output, float hue, float saturation,
                                                       float value)
{
    float h = input.x + hue;
    // One correction each way: exactly 360 stays 360, which the way back reads as 0.
    h = h < 0.0f ? h + 360.0f : h;
    h = h > 360.0f ? h - 360.0f : h;
    const float s = clamp(input.y * saturation, 0.0f, 1.0f);
    const float v = clamp(input.z * value, 0.0f, 1.0f);
    *output = (float4)(h, s, v, 0.0f);
}
