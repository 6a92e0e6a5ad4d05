/* Joint (cross) bilateral filter of a flow, guided by an image of the same size. The window
 * is 11 x 11 samples, stepX and stepY pixels apart; each sample is weighted by its offset
 * (distance table, 121 entries row by row from (-5, -5)) and by how much the guide differs
 * from the centre (bilateral table, tableResolution entries per unit of the largest channel
 * difference on a 0..255 scale, clamped at tableRange). The centre weighs 1, so the sum of
 * weights never vanishes. Half-float flows are read and written as float. */

#define IXA_BILATERAL_RADIUS 5
/* Pixels of each of the two tiles of a work group (guide and flow). */
#define IXA_BILATERAL_TILE 4096

/* The window's pixels of the whole work group, guide and flow, read once into local memory: the
 * windows of neighbouring pixels overlap almost entirely, and the 242 image reads a pixel made
 * were most of the filter's cost on a CPU device. Sampler-less reads with the nearest sampler's
 * edge clamp done here. Every work item calls this (it holds a barrier); it returns the tile's
 * width, or 0 (tiles untouched) when the group's windows do not fit. */
inline int ixaBilateralTiles(__read_only image2d_t flow, __read_only image2d_t guide, __local float4* flowTile,
                             __local float4* guideTile, int2 reach)
{
    const int lx = (int)get_local_size(0);
    const int ly = (int)get_local_size(1);
    const int tileWidth = lx + 2 * reach.x;
    const int tileHeight = ly + 2 * reach.y;
    if (tileWidth * tileHeight > IXA_BILATERAL_TILE) {
        return 0;
    }
    const int2 lastGuide = (int2)(get_image_width(guide) - 1, get_image_height(guide) - 1);
    const int2 lastFlow = (int2)(get_image_width(flow) - 1, get_image_height(flow) - 1);
    const int2 corner = (int2)((int)get_group_id(0) * lx, (int)get_group_id(1) * ly) - reach;
    const int items = lx * ly;
    for (int i = (int)get_local_id(1) * lx + (int)get_local_id(0); i < tileWidth * tileHeight; i += items) {
        const int2 q = corner + (int2)(i % tileWidth, i / tileWidth);
        guideTile[i] = read_imagef(guide, clamp(q, (int2)(0), lastGuide));
        flowTile[i] = read_imagef(flow, clamp(q, (int2)(0), lastFlow));
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    return tileWidth;
}

/* One window tap's weight: its distance weight times the bilateral weight of its guide value. */
inline float ixaBilateralWeight(float spatial, float4 sample, float4 centre, __global const float* bilateralWeights,
                                int tableResolution, float tableRange, int last)
{
    const float4 d = fabs(sample - centre) * 255.0f;
    const float difference = fmin(fmax(fmax(d.x, d.y), d.z), tableRange);
    const int index = min((int)(difference * (float)tableResolution), last);
    return spatial * bilateralWeights[index];
}

__kernel void jointBilateralFilter(__read_only image2d_t flow, __read_only image2d_t guide,
                                   __write_only image2d_t destination, __global const float* bilateralWeights,
                                   __global const float* distanceWeights, int stepX, int stepY, int tableResolution,
                                   float tableRange)
{
    __local float4 flowTile[IXA_BILATERAL_TILE];
    __local float4 guideTile[IXA_BILATERAL_TILE];
    const int2 reach = (int2)(IXA_BILATERAL_RADIUS * abs(stepX), IXA_BILATERAL_RADIUS * abs(stepY));
    const int tileWidth = ixaBilateralTiles(flow, guide, flowTile, guideTile, reach);
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const int last = (int)(tableRange * (float)tableResolution);
    const int side = 2 * IXA_BILATERAL_RADIUS + 1;
    float4 sum = (float4)(0.0f);
    float total = 0.0f;
    /* Two loops of the same sums: the tiled one has no image calls in it, which on a CPU device
     * keeps the window's 121 taps in one straight run of arithmetic. */
    if (tileWidth != 0) {
        /* This work item's centre in the tiles. */
        const int here = ((int)get_local_id(1) + reach.y) * tileWidth + (int)get_local_id(0) + reach.x;
        const float4 centre = guideTile[here];
        for (int k = -IXA_BILATERAL_RADIUS; k <= IXA_BILATERAL_RADIUS; ++k) {
            for (int l = -IXA_BILATERAL_RADIUS; l <= IXA_BILATERAL_RADIUS; ++l) {
                const float spatial = distanceWeights[(k + IXA_BILATERAL_RADIUS) * side + l + IXA_BILATERAL_RADIUS];
                if (spatial == 0.0f) {
                    continue;
                }
                const int at = here + k * stepY * tileWidth + l * stepX;
                const float w = ixaBilateralWeight(spatial, guideTile[at], centre, bilateralWeights, tableResolution,
                                                   tableRange, last);
                sum += w * flowTile[at];
                total += w;
            }
        }
    } else {
        /* Sampler-less reads with the edge clamp done here. */
        const int2 lastGuide = (int2)(get_image_width(guide) - 1, get_image_height(guide) - 1);
        const int2 lastFlow = (int2)(get_image_width(flow) - 1, get_image_height(flow) - 1);
        const float4 centre = read_imagef(guide, clamp(g, (int2)(0), lastGuide));
        for (int k = -IXA_BILATERAL_RADIUS; k <= IXA_BILATERAL_RADIUS; ++k) {
            for (int l = -IXA_BILATERAL_RADIUS; l <= IXA_BILATERAL_RADIUS; ++l) {
                const float spatial = distanceWeights[(k + IXA_BILATERAL_RADIUS) * side + l + IXA_BILATERAL_RADIUS];
                if (spatial == 0.0f) {
                    continue;
                }
                const int2 q = g + (int2)(l * stepX, k * stepY);
                const float w = ixaBilateralWeight(spatial, read_imagef(guide, clamp(q, (int2)(0), lastGuide)), centre,
                                                   bilateralWeights, tableResolution, tableRange, last);
                sum += w * read_imagef(flow, clamp(q, (int2)(0), lastFlow));
                total += w;
            }
        }
    }
    write_imagef(destination, g, sum / fmax(total, 1e-20f));
}
