// Every output pixel takes the fill colour with alpha 1.
kernel void solidColor(write_only image2d_t output, float red, float green, float blue)
{
    write_imagef(output, (int2)(get_global_id(0), get_global_id(1)), (float4)(red, green, blue, 1.0f));
}
