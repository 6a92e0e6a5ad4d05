// Full-range Rec. 601 luma and chroma from RGB; chroma centred on 0.5, luma and chroma kept in
// separate images so that the chroma can be subsampled and filtered on its own.
void rgbToYuv(float4 input, float4* outputY, float4* outputUV)
{
    const float y = 0.299f * input.x + 0.587f * input.y + 0.114f * input.z;
    const float u = -0.168736f * input.x - 0.331264f * input.y + 0.5f * input.z + 0.5f;
    const float v = 0.5f * input.x - 0.418668f * input.y - 0.081312f * input.z + 0.5f;
    *outputY = (float4)(clamp(y, 0.0f, 1.0f), 0.0f, 0.0f, 0.0f);
    *outputUV = (float4)(clamp(u, 0.0f, 1.0f), clamp(v, 0.0f, 1.0f), 0.0f, 0.0f);
}
