/* Finishing a synthesised seam view from the two warp buffers (warp.cl). */

/* The warped colour of one buffer pixel and its splat weight. */
inline float4 ixaWarped(__global const float* buffer, int index, float* weight)
{
    __global const float* pixel = buffer + 5 * index;
    *weight = pixel[3];
    return pixel[3] > 0.0f ? (float4)(pixel[0], pixel[1], pixel[2], pixel[3]) / pixel[3] : (float4)(0.0f);
}

/* Mixes the two warps by the mask's blend position: (1 - blend) * A + blend * B where both
 * reached the pixel with at least `threshold` of splat weight; the one that did where only one
 * did; a hole (alpha 0) where neither did. Pixels outside the mask are 0.
 * The bad-pixel image (first channel) holds how much each pixel may lend to the hole filling of
 * its neighbours: maximum where both warps agree to have it, fallback where only one had it,
 * 0 at holes and outside the mask. With highlight set, holes are drawn red and one-sided pixels
 * tinted, to show where the flow failed. `reserved` is unused. Work items past the view skip. */
__kernel void interpolatedFisheyeImage(__global const float* warpA, __global const float* warpB,
                                       __read_only image2d_t mask, __write_only image2d_t view,
                                       __write_only image2d_t badPixels, float reserved, float highlight,
                                       float fallback, float maximum, float threshold)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(view);
    if (!ixaInside(g, width, get_image_height(view))) {
        return;
    }
    const float4 m = read_imagef(mask, ixaNearest, g);
    float4 colour = (float4)(0.0f);
    float lend = 0.0f;
    if (m.y > 0.0f) {
        const int index = g.y * width + g.x;
        float wA = 0.0f;
        float wB = 0.0f;
        const float4 a = ixaWarped(warpA, index, &wA);
        const float4 b = ixaWarped(warpB, index, &wB);
        const int hasA = wA >= threshold && wA > 0.0f;
        const int hasB = wB >= threshold && wB > 0.0f;
        const float t = clamp(m.x, 0.0f, 1.0f);
        if (hasA && hasB) {
            colour = (1.0f - t) * a + t * b;
            lend = maximum;
        } else if (hasA || hasB) {
            colour = hasA ? a : b;
            lend = fallback;
            if (highlight != 0.0f) {
                colour.z = 0.5f * (colour.z + 1.0f);
            }
        } else if (highlight != 0.0f) {
            colour = (float4)(0.0f, 0.0f, 1.0f, 0.0f);
        }
        colour.w = lend > 0.0f ? 1.0f : 0.0f;
    }
    write_imagef(view, g, colour);
    write_imagef(badPixels, g, (float4)(lend, lend, lend, 1.0f));
    (void)reserved;
}

/* Hole-edge filter: a pixel no warp reached (alpha 0) takes the mean of the reached pixels of
 * its 3 x 3 neighbourhood, closing the one-pixel cracks a forward warp leaves along stretched
 * edges; reached pixels pass unchanged, so the view stays sharp. */
__kernel void edgeFilter(__read_only image2d_t source, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    /* Sampler-less reads with the edge clamp done here: the same pixels at less cost a read. */
    const int2 last = (int2)(get_image_width(source) - 1, get_image_height(source) - 1);
    const float4 centre = read_imagef(source, clamp(g, (int2)(0), last));
    if (centre.w > 0.0f) {
        write_imagef(destination, g, centre);
        return;
    }
    float4 sum = (float4)(0.0f);
    float count = 0.0f;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const float4 c = read_imagef(source, clamp(g + (int2)(i, j), (int2)(0), last));
            if (c.w > 0.0f) {
                sum += c;
                count += 1.0f;
            }
        }
    }
    write_imagef(destination, g, count > 0.0f ? sum / count : centre);
}

/* The source where the interpolation mask marks the pixel inside (second channel), 0 elsewhere. */
__kernel void maskImageWithInterpolationMask(__read_only image2d_t source, __read_only image2d_t mask,
                                             __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float inside = read_imagef(mask, ixaNearest, g).y;
    write_imagef(destination, g, inside > 0.0f ? read_imagef(source, ixaNearest, g) : (float4)(0.0f));
}
