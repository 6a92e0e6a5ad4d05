// Hue in degrees, saturation and value back to RGB in 0..1.
void hsvToRgb(float4 input, float4* output)
{
    float h = input.x;
    const float s = input.y;
    const float v = input.z;
    if (h < 0.0f) {
        h += 360.0f;
    }
    if (h >= 360.0f) {
        h -= 360.0f;
    }
    const float hh = h / 60.0f;
    const int i = (int)hh;
    const float f = hh - (float)i;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    float4 rgb;
    switch (i) {
    case 0:
        rgb = (float4)(v, t, p, 1.0f);
        break;
    case 1:
        rgb = (float4)(q, v, p, 1.0f);
        break;
    case 2:
        rgb = (float4)(p, v, t, 1.0f);
        break;
    case 3:
        rgb = (float4)(p, q, v, 1.0f);
        break;
    case 4:
        rgb = (float4)(t, p, v, 1.0f);
        break;
    default:
        rgb = (float4)(v, p, q, 1.0f);
        break;
    }
    *output = clamp(rgb, 0.0f, 1.0f);
}
