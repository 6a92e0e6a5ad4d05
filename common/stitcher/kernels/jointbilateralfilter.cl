/* Joint (cross) bilateral filter of a flow, guided by an image of the same size. The window
 * is 11 x 11 samples, stepX and stepY pixels apart; each sample is weighted by its offset
 * (distance table, 121 entries row by row from (-5, -5)) and by how much the guide differs
 * from the centre (bilateral table, tableResolution entries per unit of the largest channel
 * difference on a 0..255 scale, clamped at tableRange). The centre weighs 1, so the sum of
 * weights never vanishes. Half-float flows are read and written as float.
 *
 * Each work item filters a run of IXA_BILATERAL_RUN neighbouring pixels of a row (the host's
 * Kernels::bilateralRun), so the global size is the destination's width divided by the run,
 * rounded up; pixels past the destination are left alone. */

#define IXA_BILATERAL_RADIUS 5
#define IXA_BILATERAL_RUN 8
/* Pixels of the group's tiles (each of the seven planes below). */
#define IXA_BILATERAL_TILE 4096
/* The tiles' planes: the guide's three channels, then the flow's four. */
#define IXA_BILATERAL_PLANES 7

/* The window's pixels of the whole work group, read once into local memory as one plane per
 * channel: the windows of neighbouring pixels overlap almost entirely, and a plane per channel
 * lets a run of pixels be loaded and weighed as one vector (a CPU device does not vectorise the
 * window loop across work items, and interleaved channels would need shuffles). Sampler-less
 * reads with the nearest sampler's edge clamp done here. Every work item calls this (it holds a
 * barrier); it returns the tile's width, or 0 (tiles untouched) when the group's windows do not
 * fit. */
inline int ixaBilateralTiles(__read_only image2d_t flow, __read_only image2d_t guide,
                             __local float (*planes)[IXA_BILATERAL_TILE], int2 corner, int2 reach)
{
    const int tileWidth = (int)get_local_size(0) * IXA_BILATERAL_RUN + 2 * reach.x;
    const int tileHeight = (int)get_local_size(1) + 2 * reach.y;
    if (tileWidth * tileHeight > IXA_BILATERAL_TILE) {
        return 0;
    }
    const int2 lastGuide = (int2)(get_image_width(guide) - 1, get_image_height(guide) - 1);
    const int2 lastFlow = (int2)(get_image_width(flow) - 1, get_image_height(flow) - 1);
    const int items = (int)(get_local_size(0) * get_local_size(1));
    for (int i = (int)(get_local_id(1) * get_local_size(0) + get_local_id(0)); i < tileWidth * tileHeight; i += items) {
        const int2 q = corner - reach + (int2)(i % tileWidth, i / tileWidth);
        const float4 g = read_imagef(guide, clamp(q, (int2)(0), lastGuide));
        const float4 f = read_imagef(flow, clamp(q, (int2)(0), lastFlow));
        planes[0][i] = g.x;
        planes[1][i] = g.y;
        planes[2][i] = g.z;
        planes[3][i] = f.x;
        planes[4][i] = f.y;
        planes[5][i] = f.z;
        planes[6][i] = f.w;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    return tileWidth;
}

/* fabs, fmax, fmin and min of a run written out with the same results (NaN operands give way to
 * numbers, as in fmax and fmin): the builtins' calls would keep the loop scalar. */
inline float8 ixaRunDifference(float8 sample, float8 centre)
{
    return as_float8(as_uint8(sample - centre) & (uint8)(0x7fffffffu)) * 255.0f;
}

inline float8 ixaRunMax(float8 a, float8 b)
{
    return select(b, a, (a >= b) | isnan(b));
}

/* One tap's weights of a run: the distance weight times the bilateral weights of its guide values. */
inline float8 ixaRunWeights(float spatial, float8 r, float8 g, float8 b, __global const float* bilateralWeights,
                            int tableResolution, float tableRange, int last)
{
    const float8 largest = ixaRunMax(ixaRunMax(r, g), b);
    const float8 range = (float8)(tableRange);
    const float8 difference = select(range, largest, (largest <= range) | isnan(range));
    const int8 scaled = convert_int8(difference * (float)tableResolution);
    const int8 i = select((int8)(last), scaled, scaled < (int8)(last));
    const float8 table =
        (float8)(bilateralWeights[i.s0], bilateralWeights[i.s1], bilateralWeights[i.s2], bilateralWeights[i.s3],
                 bilateralWeights[i.s4], bilateralWeights[i.s5], bilateralWeights[i.s6], bilateralWeights[i.s7]);
    return spatial * table;
}

/* One pixel's window read from the images, for groups whose windows do not fit the tiles. */
inline float4 ixaBilateralPixel(__read_only image2d_t flow, __read_only image2d_t guide, int2 g,
                                __global const float* bilateralWeights, __global const float* distanceWeights,
                                int stepX, int stepY, int tableResolution, float tableRange, int last, float* total)
{
    const int side = 2 * IXA_BILATERAL_RADIUS + 1;
    const int2 lastGuide = (int2)(get_image_width(guide) - 1, get_image_height(guide) - 1);
    const int2 lastFlow = (int2)(get_image_width(flow) - 1, get_image_height(flow) - 1);
    const float4 centre = read_imagef(guide, clamp(g, (int2)(0), lastGuide));
    float4 sum = (float4)(0.0f);
    float weights = 0.0f;
    for (int k = -IXA_BILATERAL_RADIUS; k <= IXA_BILATERAL_RADIUS; ++k) {
        for (int l = -IXA_BILATERAL_RADIUS; l <= IXA_BILATERAL_RADIUS; ++l) {
            const float spatial = distanceWeights[(k + IXA_BILATERAL_RADIUS) * side + l + IXA_BILATERAL_RADIUS];
            if (spatial == 0.0f) {
                continue;
            }
            const int2 q = g + (int2)(l * stepX, k * stepY);
            const float4 d = fabs(read_imagef(guide, clamp(q, (int2)(0), lastGuide)) - centre) * 255.0f;
            const float difference = fmin(fmax(fmax(d.x, d.y), d.z), tableRange);
            const float w = spatial * bilateralWeights[min((int)(difference * (float)tableResolution), last)];
            sum += w * read_imagef(flow, clamp(q, (int2)(0), lastFlow));
            weights += w;
        }
    }
    *total = weights;
    return sum;
}

__kernel void jointBilateralFilter(__read_only image2d_t flow, __read_only image2d_t guide,
                                   __write_only image2d_t destination, __global const float* bilateralWeights,
                                   __global const float* distanceWeights, int stepX, int stepY, int tableResolution,
                                   float tableRange)
{
    __local float planes[IXA_BILATERAL_PLANES][IXA_BILATERAL_TILE];
    const int2 reach = (int2)(IXA_BILATERAL_RADIUS * abs(stepX), IXA_BILATERAL_RADIUS * abs(stepY));
    /* A launch over a window starts at its global offset (in runs across). */
    const int2 corner = (int2)((int)(get_group_id(0) * get_local_size(0) + get_global_offset(0)) * IXA_BILATERAL_RUN,
                               (int)(get_group_id(1) * get_local_size(1) + get_global_offset(1)));
    const int tileWidth = ixaBilateralTiles(flow, guide, planes, corner, reach);
    const int run = (int)get_local_id(0) * IXA_BILATERAL_RUN;
    const int row = (int)get_local_id(1);
    const int last = (int)(tableRange * (float)tableResolution);
    const int side = 2 * IXA_BILATERAL_RADIUS + 1;
    float8 sums[4] = {(float8)(0.0f), (float8)(0.0f), (float8)(0.0f), (float8)(0.0f)};
    float8 totals = (float8)(0.0f);
    if (tileWidth != 0) {
        /* This run's first centre in the tiles. */
        const int here = (row + reach.y) * tileWidth + run + reach.x;
        const float8 r = vload8(0, &planes[0][here]);
        const float8 g = vload8(0, &planes[1][here]);
        const float8 b = vload8(0, &planes[2][here]);
        /* Taps in the window's row order, as every pixel has always summed them. */
        for (int t = 0; t < side * side; ++t) {
            const float spatial = distanceWeights[t];
            if (spatial == 0.0f) {
                continue;
            }
            const int at = here + (t / side - IXA_BILATERAL_RADIUS) * stepY * tileWidth +
                           (t % side - IXA_BILATERAL_RADIUS) * stepX;
            const float8 w = ixaRunWeights(
                spatial, ixaRunDifference(vload8(0, &planes[0][at]), r), ixaRunDifference(vload8(0, &planes[1][at]), g),
                ixaRunDifference(vload8(0, &planes[2][at]), b), bilateralWeights, tableResolution, tableRange, last);
            for (int c = 0; c < 4; ++c) {
                sums[c] += w * vload8(0, &planes[3 + c][at]);
            }
            totals += w;
        }
    }
    float run4[4][IXA_BILATERAL_RUN];
    float runTotals[IXA_BILATERAL_RUN];
    for (int c = 0; c < 4; ++c) {
        vstore8(sums[c], 0, run4[c]);
    }
    vstore8(totals, 0, runTotals);
    for (int j = 0; j < IXA_BILATERAL_RUN; ++j) {
        const int2 d = corner + (int2)(run + j, row);
        if (!ixaInside(d, get_image_width(destination), get_image_height(destination))) {
            continue;
        }
        float4 sum = (float4)(run4[0][j], run4[1][j], run4[2][j], run4[3][j]);
        float total = runTotals[j];
        if (tileWidth == 0) {
            sum = ixaBilateralPixel(flow, guide, d, bilateralWeights, distanceWeights, stepX, stepY, tableResolution,
                                    tableRange, last, &total);
        }
        write_imagef(destination, d, sum / fmax(total, 1e-20f));
    }
}
