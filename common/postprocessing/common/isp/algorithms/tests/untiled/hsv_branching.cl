// The HSV round trip as it was when each function branched on the hue's sector: the reference
// forms of HsvSelectsTest. Below them, one launch kernel per function and form that runs it over a
// buffer of input pixels, one work item per pixel.

// RGB to hue in degrees, saturation and value; values above 1 are kept.
void rgbToHsvBranching(float4 input, float4* output)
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

// Shifts the hue (degrees) and scales saturation and value of an HSV pixel.
void hueSaturationValueBranching(float4 input, float4* output, float hue, float saturation, float value)
{
    float h = input.x + hue;
    // One correction each way: exactly 360 stays 360, which the way back reads as 0.
    if (h < 0.0f) {
        h += 360.0f;
    }
    if (h > 360.0f) {
        h -= 360.0f;
    }
    const float s = clamp(input.y * saturation, 0.0f, 1.0f);
    const float v = clamp(input.z * value, 0.0f, 1.0f);
    *output = (float4)(h, s, v, 0.0f);
}

// Hue in degrees, saturation and value back to RGB in 0..1.
void hsvToRgbBranching(float4 input, float4* output)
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

int hsvRunPixel(void)
{
    return (int)(get_global_id(1) * get_global_size(0) + get_global_id(0));
}

kernel void rgbToHsvBranchingRun(global const float4* in, global float4* out, float hue, float saturation, float value)
{
    float4 r;
    rgbToHsvBranching(in[hsvRunPixel()], &r);
    out[hsvRunPixel()] = r;
}

kernel void rgbToHsvRun(global const float4* in, global float4* out, float hue, float saturation, float value)
{
    float4 r;
    rgbToHsv(in[hsvRunPixel()], &r);
    out[hsvRunPixel()] = r;
}

kernel void hueSaturationValueBranchingRun(global const float4* in, global float4* out, float hue, float saturation,
                                           float value)
{
    float4 r;
    hueSaturationValueBranching(in[hsvRunPixel()], &r, hue, saturation, value);
    out[hsvRunPixel()] = r;
}

kernel void hueSaturationValueRun(global const float4* in, global float4* out, float hue, float saturation,
                                  float value)
{
    float4 r;
    hueSaturationValue(in[hsvRunPixel()], &r, hue, saturation, value);
    out[hsvRunPixel()] = r;
}

kernel void hsvToRgbBranchingRun(global const float4* in, global float4* out, float hue, float saturation, float value)
{
    float4 r;
    hsvToRgbBranching(in[hsvRunPixel()], &r);
    out[hsvRunPixel()] = r;
}

kernel void hsvToRgbRun(global const float4* in, global float4* out, float hue, float saturation, float value)
{
    float4 r;
    hsvToRgb(in[hsvRunPixel()], &r);
    out[hsvRunPixel()] = r;
}

// The whole round trip of the preview, adjustment included, in each form.
kernel void roundTripBranchingRun(global const float4* in, global float4* out, float hue, float saturation,
                                  float value)
{
    float4 a;
    float4 b;
    float4 r;
    rgbToHsvBranching(in[hsvRunPixel()], &a);
    hueSaturationValueBranching(a, &b, hue, saturation, value);
    hsvToRgbBranching(b, &r);
    out[hsvRunPixel()] = r;
}

kernel void roundTripRun(global const float4* in, global float4* out, float hue, float saturation, float value)
{
    float4 a;
    float4 b;
    float4 r;
    rgbToHsv(in[hsvRunPixel()], &a);
    hueSaturationValue(a, &b, hue, saturation, value);
    hsvToRgb(b, &r);
    out[hsvRunPixel()] = r;
}
