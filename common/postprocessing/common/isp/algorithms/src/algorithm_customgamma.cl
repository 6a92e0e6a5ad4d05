// A power curve through a lookup that is filled on the device whenever the exponent changes.
// The file is compiled under two names (the lookup kernel and the function), so it guards itself.
#ifndef IXAISP_ALGORITHM_CUSTOMGAMMA_CL
#define IXAISP_ALGORITHM_CUSTOMGAMMA_CL

// Texel i holds (i / (size - 1)) ^ invGamma, one work item per texel.
kernel void calculateCustomGammaLookup(write_only image1d_t lookup, int size, float invGamma)
{
    const int i = get_global_id(0);
    if (i >= size) {
        return;
    }
    const float x = (float)i / (float)max(size - 1, 1);
    write_imagef(lookup, i, (float4)(pow(x, invGamma), 0.0f, 0.0f, 0.0f));
}

// Each colour channel through the lookup, read like the tone curve: input 0 at the centre of the
// first texel, input 1 at the centre of the last, linear between; alpha 1.
void customGamma(float4 input, float4* output, read_only image1d_t lookup, int size)
{
    const sampler_t curve = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float w = (float)size;
    const float scale = (w - 1.0f) / w;
    const float offset = 0.5f / w;
    const float r = read_imagef(lookup, curve, input.x * scale + offset).x;
    const float g = read_imagef(lookup, curve, input.y * scale + offset).x;
    const float b = read_imagef(lookup, curve, input.z * scale + offset).x;
    *output = clamp((float4)(r, g, b, 1.0f), 0.0f, 1.0f);
}

#endif
