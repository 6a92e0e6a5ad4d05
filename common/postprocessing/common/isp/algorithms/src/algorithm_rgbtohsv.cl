// RGB to hue in degrees, saturation and value; values above 1 are kept.
// Written with selects instead of branches: the hue's sector changes from pixel to pixel, and on CPU
// devices the branches it took cost more than working out every candidate.
__attribute__((always_inline)) void rgbToHsv(float4 input, float4* output)
{
    const float r = input.x;
    const float g = input.y;
    const float b = input.z;
    const float cmax = fmax(fmax(r, g), b);
    const float cmin = fmin(fmin(r, g), b);
    const float delta = cmax - cmin;
    // Ties go to red first, then green.
    const bool red = r >= cmax;
    const bool green = g >= cmax;
    const float numerator = red ? g - b : (green ? b - r : r - g);
    const float ratio = numerator / delta;
    // Red adds no offset at all, so that a hue of -0 stays -0.
    float h = red ? ratio : (green ? 2.0f : 4.0f) + ratio;
    h *= 60.0f;
    h = h < 0.0f ? h + 360.0f : h;
    h = delta < 0.0001f ? 0.0f : h;
    const float s = cmax < 0.0001f ? 0.0f : delta / cmax;
    *output = (float4)(h, s, cmax, 0.0f);
}
