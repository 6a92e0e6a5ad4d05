// RGB to hue in degrees, saturation and value; values above 1 are kept.
void rgbToHsv(float4 input, float4* output)
{
    const float r = input.x;
    const float g = input.y;
    const float b = input.z;
    const float cmax = fmax(fmax(r, g), b);
    const float cmin = fmin(fmin(r, g), b);
    const float delta = cmax - cmin;
    float h = 0.0f;
    if (!(delta < 0.0001f)) {
        // Ties go to red first, then green.
        if (r >= cmax) {
            h = (g - b) / delta;
        } else if (g >= cmax) {
            h = 2.0f + (b - r) / delta;
        } else {
            h = 4.0f + (r - g) / delta;
        }
        h *= 60.0f;
        if (h < 0.0f) {
            h += 360.0f;
        }
    }
    const float s = cmax < 0.0001f ? 0.0f : delta / cmax;
    *output = (float4)(h, s, cmax, 0.0f);
}
