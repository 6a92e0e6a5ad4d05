// Keeps the pixel when its corner lies strictly inside the circle about (centerX, centerY) in
// normalised coordinates, otherwise writes zero in all four components.
void mask(float4 input, int2 dim, float4* output, float centerX, float centerY, float radius)
{
    const float u = (float)get_global_id(0) / (float)dim.x;
    const float v = (float)get_global_id(1) / (float)dim.y;
    const float d = hypot(u - centerX, v - centerY);
    *output = d < radius ? input : (float4)(0.0f);
}
