// The tone curve, the black-level map and the gain map as they were when they read their tables
// through a linear sampler, before the tables became buffers: the reference forms of
// TableBufferReadsTest. Below them, one pair of launch kernels per function that runs each form
// over a buffer of input pixels, one work item per pixel.

// Per-channel tone curve: row 0 of the lookup holds red, row 1 green, row 2 blue; a single row
// serves all three, the rows below it clamping to it.
void gammaSampled(float4 input, float4* output, read_only image2d_t lookup)
{
    const sampler_t curve = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float w = (float)get_image_width(lookup);
    const float h = (float)get_image_height(lookup);
    // Input 0 reads the centre of the first texel, input 1 the centre of the last.
    const float lutScale = (w - 1.0f) / w;
    const float lutOffset = 0.5f / w;
    const float r = read_imagef(lookup, curve, (float2)(input.x * lutScale + lutOffset, 0.5f / h)).x;
    const float g = read_imagef(lookup, curve, (float2)(input.y * lutScale + lutOffset, 1.5f / h)).x;
    const float b = read_imagef(lookup, curve, (float2)(input.z * lutScale + lutOffset, 2.5f / h)).x;
    *output = clamp((float4)(r, g, b, 1.0f), 0.0f, 1.0f);
}

// Subtracts the black level, a scalar plus a map stretched over the image so that the image's
// corner pixels take the map's corner texels, and scales to the white level; all in raw codes.
void levelsSampled(float4 input, int2 inputDim, float4* output, float blackLevel, float whiteLevel,
                   read_only image2d_t spatialBlackLevelMap, float referenceMax)
{
    const sampler_t map = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float2 mapSize = convert_float2(get_image_dim(spatialBlackLevelMap));
    // One pixel wide or high: the whole image sits on the map's first texel centre.
    const float2 last = convert_float2(max(inputDim - 1, (int2)(1, 1)));
    const float2 position = (float2)((float)get_global_id(0), (float)get_global_id(1));
    const float2 uv = ((position / last) * (mapSize - 1.0f) + 0.5f) / mapSize;
    const float4 black = read_imagef(spatialBlackLevelMap, map, uv) + blackLevel;
    const float4 range = whiteLevel - black;
    const float4 lifted = input * referenceMax - black;
    // A white level on the black level leaves no range: the result is a step at the black level.
    const float4 step = select((float4)(0.0f), (float4)(1.0f), isgreater(lifted, (float4)(0.0f)));
    *output = clamp(select(lifted / range, step, isequal(range, (float4)(0.0f))), 0.0f, 1.0f);
}

// Lens shading: per-channel gains from a small map, the luminance part held back in the
// highlights by the recovery strength so that bright areas do not clip.
void gainMapSampled(float4 input, int2 dim, float4* output, read_only image2d_t map, int rgbInput, float offsetX,
                    float offsetY, float recoveryStrength)
{
    const sampler_t gains = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float4 lumaWeights = (float4)(1.0f - 0.7151522f - 0.114f, 0.7151522f * 0.5f, 0.7151522f * 0.5f, 0.114f);
    const float minStart1 = 0.6f;
    const float minStart2 = 0.5f;
    const float minEnd = 0.75f;
    const float limit = 0.75f;

    // A size of 1 would divide by zero: its one pixel maps to the map's first texel centre.
    const float mw = (float)get_image_width(map);
    const float mh = (float)get_image_height(map);
    const float x = (float)get_global_id(0) / (float)max(dim.x - 1, 1);
    const float y = (float)get_global_id(1) / (float)max(dim.y - 1, 1);
    const float u = (x * (mw - 1.0f) + 0.5f) / mw + offsetX;
    const float v = (y * (mh - 1.0f) + 0.5f) / mh + offsetY;
    const float4 gain = read_imagef(map, gains, (float2)(u, v));

    const float4 cell = rgbInput ? (float4)(input.x, input.y, input.y, input.z) : input;
    const float lumaGain = fmin(fmin(gain.x, gain.y), fmin(gain.z, gain.w));
    float4 result = cell;
    // Gains are at least 1 by design; a map without a positive gain leaves the pixel uncorrected.
    if (lumaGain > 0.0f) {
        const float4 c = clamp(cell * (gain / lumaGain), 0.0f, 1.0f);
        const float4 f = c * lumaGain;
        const float lc = dot(c, lumaWeights);
        const float lf = dot(f, lumaWeights);
        const float s = recoveryStrength;
        const float r = 1.0f / lumaGain;
        const float d = s < limit ? 1.0f + s / limit * (minStart1 - 1.0f)
                                  : minStart1 - (s - limit) / (1.0f - limit) * (minStart1 - minStart2);
        const float e = clamp(1.0f + (s - limit) / (1.0f - limit) * (minEnd - 1.0f), 0.0f, 1.0f);
        // The blend line degenerates at strength 0 with a gain of exactly 1: the full gain then.
        const float span = e - r * d;
        float l = span != 0.0f ? (e - d) / span * (lc - e) + e : lf;
        if (lf < d) {
            l = lf;
        }
        if (lc > e) {
            l = lc;
        }
        // A black pixel stays black.
        result = lc > 0.0f ? c * (l / lc) : c;
    }
    if (rgbInput) {
        result = (float4)(result.x, result.y, result.w, 1.0f);
    }
    *output = clamp(result, 0.0f, 1.0f);
}

static size_t tableRunPixel(void)
{
    return get_global_id(1) * get_global_size(0) + get_global_id(0);
}

static int2 tableRunSize(void)
{
    return (int2)((int)get_global_size(0), (int)get_global_size(1));
}

kernel void gammaSampledRun(global const float4* in, global float4* out, read_only image2d_t lookup)
{
    float4 r;
    gammaSampled(in[tableRunPixel()], &r, lookup);
    out[tableRunPixel()] = r;
}

kernel void gammaBufferRun(global const float4* in, global float4* out, global const float* restrict lookup)
{
    float4 r;
    gamma(in[tableRunPixel()], &r, lookup);
    out[tableRunPixel()] = r;
}

kernel void levelsSampledRun(global const float4* in, global float4* out, read_only image2d_t map, float black,
                             float white, float referenceMax)
{
    float4 r;
    levelsSampled(in[tableRunPixel()], tableRunSize(), &r, black, white, map, referenceMax);
    out[tableRunPixel()] = r;
}

kernel void levelsBufferRun(global const float4* in, global float4* out, global const float* restrict map, float black,
                            float white, float referenceMax)
{
    float4 r;
    levels(in[tableRunPixel()], tableRunSize(), &r, black, white, map, referenceMax);
    out[tableRunPixel()] = r;
}

kernel void gainMapSampledRun(global const float4* in, global float4* out, read_only image2d_t map, int rgbInput,
                              float offsetX, float offsetY, float recoveryStrength)
{
    float4 r;
    gainMapSampled(in[tableRunPixel()], tableRunSize(), &r, map, rgbInput, offsetX, offsetY, recoveryStrength);
    out[tableRunPixel()] = r;
}

kernel void gainMapBufferRun(global const float4* in, global float4* out, global const float* restrict map,
                             int rgbInput, float offsetX, float offsetY, float recoveryStrength)
{
    float4 r;
    gainMap(in[tableRunPixel()], tableRunSize(), &r, map, rgbInput, offsetX, offsetY, recoveryStrength);
    out[tableRunPixel()] = r;
}
