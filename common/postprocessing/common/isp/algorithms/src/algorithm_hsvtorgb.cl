// Hue in degrees, saturation and value back to RGB in 0..1.
// Each channel picks its value of the hue's sector with selects instead of a switch: the sector
// changes from pixel to pixel, and on CPU devices the jumps cost more than the selects.
__attribute__((always_inline)) void hsvToRgb(float4 input, float4* output)
{
    float h = input.x;
    const float s = input.y;
    const float v = input.z;
    h = h < 0.0f ? h + 360.0f : h;
    h = h >= 360.0f ? h - 360.0f : h;
    const float hh = h / 60.0f;
    const int i = (int)hh;
    const float f = hh - (float)i;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    // Sectors 0..5 give (v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q); any other
    // sector takes the last.
    const float red = i == 1 ? q : (i == 2 || i == 3) ? p : i == 4 ? t : v;
    const float green = i == 0 ? t : (i == 1 || i == 2) ? v : i == 3 ? q : p;
    const float blue = (i == 0 || i == 1) ? p : i == 2 ? t : (i == 3 || i == 4) ? v : q;
    *output = clamp((float4)(red, green, blue, 1.0f), 0.0f, 1.0f);
}
