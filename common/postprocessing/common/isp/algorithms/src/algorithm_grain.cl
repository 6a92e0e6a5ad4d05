// Film grain. The map is a stretch of one counter-based random sequence: the value at sequence
// index i depends on i alone, so a frame's offset picks a repeatable stretch.

// A 32-bit integer mix with full avalanche (each input bit flips about half the output bits).
uint grainHash(uint x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// A hash as a value in [-1, 1), from its top 24 bits so that the float holds it exactly.
float grainSigned(uint h)
{
    return (float)(h >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

// One map row per work item. Roughness 0 gives soft grain (the mean of two values, peaked at 0),
// 1 rough grain (uniform); the map holds amount times that.
kernel void generateGrainMap(write_only image2d_t map, int offset, float amount, float roughness)
{
    const uint y = get_global_id(0);
    const uint width = get_image_width(map);
    const float r = clamp(roughness, 0.0f, 1.0f);
    for (uint x = 0; x < width; ++x) {
        const uint h = grainHash((uint)offset + y * width + x);
        const float rough = grainSigned(h);
        const float soft = 0.5f * (rough + grainSigned(grainHash(h)));
        write_imagef(map, (int2)(x, y), (float4)(amount * mix(soft, rough, r), 0.0f, 0.0f, 0.0f));
    }
}

// The grain's weight over luma 0..1: (4 t (1 - t))^exponent, 1 at mid-grey, 0 at black and white,
// so shadows and highlights stay clean.
kernel void generateGrainResponseMap(write_only image1d_t response, float exponent)
{
    const int i = get_global_id(0);
    const int size = get_image_width(response);
    const float t = (float)i / (float)max(size - 1, 1);
    write_imagef(response, i, (float4)(pow(4.0f * t * (1.0f - t), exponent), 0.0f, 0.0f, 0.0f));
}

// Luma plus the map (stretched over the frame, linear filtering) times the response at that
// luma, held within 0..1; the other components pass unchanged.
void grain(float4 input, float4* output, read_only image2d_t map, read_only image1d_t response, int responseSize)
{
    const sampler_t linear = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float2 at = (float2)(((float)get_global_id(0) + 0.5f) / (float)get_global_size(0),
                               ((float)get_global_id(1) + 0.5f) / (float)get_global_size(1));
    const float noise = read_imagef(map, linear, at).x;
    const float luma = clamp(input.x, 0.0f, 1.0f);
    const float t = (luma * (float)(responseSize - 1) + 0.5f) / (float)responseSize;
    const float weight = read_imagef(response, linear, t).x;
    *output = (float4)(clamp(input.x + noise * weight, 0.0f, 1.0f), input.y, input.z, input.w);
}
