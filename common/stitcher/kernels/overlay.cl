/* Editorial overlay and seam highlighting over an eye panorama. */

#define IXA_SEAM_LINE_COLOUR ((float4)(0.0f, 1.0f, 1.0f, 1.0f))

/* Alpha compositing ("over") of the overlay image, stretched over the whole panorama (bilinear),
 * onto the source. Then, when any of the eight seam angles is not 0, the seam band edges are drawn:
 * the panorama columns of the first six angles (yaw degrees) and the rows of the strip fractions
 * top.x, top.y, bottom.x, bottom.y of the height (skipped at 0 and 1), one pixel wide, in yellow. */
__kernel void overlayImage(__read_only image2d_t source, __read_only image2d_t overlay, float8 angles, float2 top,
                           float2 bottom, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(destination);
    const int height = get_image_height(destination);
    if (!ixaInside(g, width, height)) {
        return;
    }
    const float4 base = read_imagef(source, ixaNearest, g);
    const float2 at = ((float2)(g.x, g.y) + 0.5f) / (float2)(width, height);
    const float4 o = read_imagef(overlay, ixaLinearNormalized, at);
    const float alpha = clamp(o.w, 0.0f, 1.0f);
    float4 colour = (float4)(mix(base.xyz, o.xyz, alpha), base.w);
    float angle[8];
    vstore8(angles, 0, angle);
    int any = 0;
    for (int i = 0; i < 8; ++i) {
        any |= angle[i] != 0.0f;
    }
    if (any) {
        int line = 0;
        for (int i = 0; i < 6; ++i) {
            const int column = (int)floor((angle[i] + 180.0f) * (float)width / 360.0f);
            line |= g.x == (column % width + width) % width;
        }
        const float fractions[4] = {top.x, top.y, bottom.x, bottom.y};
        for (int i = 0; i < 4; ++i) {
            if (fractions[i] > 0.0f && fractions[i] < 1.0f) {
                line |= g.y == (int)floor(fractions[i] * (float)height);
            }
        }
        if (line) {
            colour = IXA_SEAM_LINE_COLOUR;
        }
    }
    write_imagef(destination, g, colour);
}
