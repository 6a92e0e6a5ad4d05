// RGB from full-range Rec. 601 luma and chroma. The file may be filed under either function's
// name, so it guards itself against a second inclusion in one program.
#ifndef IXAISP_ALGORITHM_YUVTORGB
#define IXAISP_ALGORITHM_YUVTORGB

static float4 yuvToRgbPixel(float y, float2 chroma)
{
    const float u = chroma.x - 0.5f;
    const float v = chroma.y - 0.5f;
    const float r = y + 1.4020f * v;
    const float g = y - 0.3441f * u - 0.7141f * v;
    const float b = y + 1.7720f * u;
    return (float4)(clamp(r, 0.0f, 1.0f), clamp(g, 0.0f, 1.0f), clamp(b, 0.0f, 1.0f), 1.0f);
}

// The chroma image may be smaller than the work size: the first and last work items of a row meet
// the centres of the first and last chroma texels and the ones between interpolate linearly. A
// work size of one column or row reads the first chroma texel.
void yuvToRgbSubsampled(float4 inputY, read_only image2d_t inputUV, float4* output)
{
    const sampler_t chromaSampler = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float2 last = (float2)(max((int)get_global_size(0) - 1, 1), max((int)get_global_size(1) - 1, 1));
    const int2 chromaSize = get_image_dim(inputUV);
    const float2 size = (float2)(chromaSize.x, chromaSize.y);
    const float2 position = (float2)(get_global_id(0), get_global_id(1));
    const float2 uv = (position / last * (size - 1.0f) + 0.5f) / size;
    *output = yuvToRgbPixel(inputY.x, read_imagef(inputUV, chromaSampler, uv).xy);
}

void yuvToRgb(float4 inputY, float4 inputUV, float4* output)
{
    *output = yuvToRgbPixel(inputY.x, inputUV.xy);
}

#endif
