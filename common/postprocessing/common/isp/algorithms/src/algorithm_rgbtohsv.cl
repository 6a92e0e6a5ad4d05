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

// The eight-pixel form: every lane takes the one-pixel form's operations in its order (the same
// grouping, the same contractions, the settings-only terms worked out once), so each pixel gets
// the one-pixel form's bits; CPU devices run it in well under half the time.
__attribute__((always_inline)) void rgbToHsv8(pixels8 input, pixels8* output)
{
    const float8 r = input.x;
    const float8 g = input.y;
    const float8 b = input.z;
    const float8 cmax = fmax(fmax(r, g), b);
    const float8 cmin = fmin(fmin(r, g), b);
    const float8 delta = cmax - cmin;
    const int8 red = r >= cmax;
    const int8 green = g >= cmax;
    const float8 numerator = select(select(r - g, b - r, green), g - b, red);
    const float8 ratio = numerator / delta;
    float8 h = select(select((float8)(4.0f), (float8)(2.0f), green) + ratio, ratio, red);
    h *= 60.0f;
    h = select(h, h + 360.0f, h < 0.0f);
    h = select(h, (float8)(0.0f), delta < 0.0001f);
    output->x = h;
    output->y = select(delta / cmax, (float8)(0.0f), cmax < 0.0001f);
    output->z = cmax;
    output->w = 0.0f;
}
