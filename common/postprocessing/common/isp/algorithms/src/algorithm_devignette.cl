// Devignetting with the lens's radial fall-off about an adjustable centre: the falloff
// 1 - 0.01095 r - 0.53076 r^2, held within 0.25..1, with r the distance from the centre in
// normalised image coordinates over half the image (so r = 1 at the middle of an edge).
void devignette(float4 input, int2 dim, float4* output, float centerX, float centerY)
{
    const float x = (float)get_global_id(0) / (float)max(dim.x - 1, 1);
    const float y = (float)get_global_id(1) / (float)max(dim.y - 1, 1);
    const float r = 2.0f * hypot(x - centerX, y - centerY);
    const float falloff = clamp(1.0f - 0.01095f * r - 0.53076f * r * r, 0.25f, 1.0f);
    *output = clamp(input / falloff, 0.0f, 1.0f);
}
