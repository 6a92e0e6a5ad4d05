/* Joint (cross) bilateral filter of a flow, guided by an image of the same size. The window
 * is 11 x 11 samples, stepX and stepY pixels apart; each sample is weighted by its offset
 * (distance table, 121 entries row by row from (-5, -5)) and by how much the guide differs
 * from the centre (bilateral table, tableResolution entries per unit of the largest channel
 * difference on a 0..255 scale, clamped at tableRange). The centre weighs 1, so the sum of
 * weights never vanishes. Half-float flows are read and written as float. */

#define IXA_BILATERAL_RADIUS 5

__kernel void jointBilateralFilter(__read_only image2d_t flow, __read_only image2d_t guide,
                                   __write_only image2d_t destination, __global const float* bilateralWeights,
                                   __global const float* distanceWeights, int stepX, int stepY, int tableResolution,
                                   float tableRange)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float4 centre = read_imagef(guide, ixaNearest, g);
    const int last = (int)(tableRange * (float)tableResolution);
    const int side = 2 * IXA_BILATERAL_RADIUS + 1;
    float4 sum = (float4)(0.0f);
    float total = 0.0f;
    for (int k = -IXA_BILATERAL_RADIUS; k <= IXA_BILATERAL_RADIUS; ++k) {
        for (int l = -IXA_BILATERAL_RADIUS; l <= IXA_BILATERAL_RADIUS; ++l) {
            const float spatial = distanceWeights[(k + IXA_BILATERAL_RADIUS) * side + l + IXA_BILATERAL_RADIUS];
            if (spatial == 0.0f) {
                continue;
            }
            const int2 q = g + (int2)(l * stepX, k * stepY);
            const float4 d = fabs(read_imagef(guide, ixaNearest, q) - centre) * 255.0f;
            const float difference = fmin(fmax(fmax(d.x, d.y), d.z), tableRange);
            const int index = min((int)(difference * (float)tableResolution), last);
            const float w = spatial * bilateralWeights[index];
            sum += w * read_imagef(flow, ixaNearest, q);
            total += w;
        }
    }
    write_imagef(destination, g, sum / fmax(total, 1e-20f));
}
