// A colour through a three-dimensional table: red along the width, green along the height, blue
// along the depth. The corners of the cube sit at the centres of its corner texels and the table
// is read trilinearly between them, so a cube of N texels per side maps 0 and 1 exactly.
void colorCube(float4 input, float4* output, read_only image3d_t data)
{
    const sampler_t cube = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float4 size =
        (float4)((float)get_image_width(data), (float)get_image_height(data), (float)get_image_depth(data), 1.0f);
    const float4 rgb = clamp((float4)(input.x, input.y, input.z, 0.0f), 0.0f, 1.0f);
    const float4 at = (rgb * (size - 1.0f) + 0.5f) / size;
    const float4 mapped = read_imagef(data, cube, at);
    *output = clamp((float4)(mapped.x, mapped.y, mapped.z, 1.0f), 0.0f, 1.0f);
}
